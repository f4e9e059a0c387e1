// The installed package through require(): every corpus file's renderings are the native
// bmpreport's bytes, inspect() gives them all and the picture from one analysis, and the
// interface answers misuse with a rejection, never a wrong record.
"use strict";

const assert = require("assert");
const test = require("node:test");
const { corpusFiles, bmpreport, pictureHashes, read } = require("./native.cjs");

const FORMATS = ["text", "json", "csv", "check"];
const names = corpusFiles();

test("load() resolves to one interface of the package's version, and leaves node's process alone", async () => {
  const { load } = require("quorlinbmpstats");
  const api = await load();
  assert.strictEqual(await load(), api);
  assert.deepStrictEqual(Object.keys(api).sort(), ["analyze", "decode", "inspect", "version"]);
  const { version } = require("quorlinbmpstats/package.json");
  assert.ok(api.version.startsWith(version + "."), api.version + " is of the package " + version);
  // The module must not take over the embedding program's handling of errors: a process of its
  // own, since node's test runner has handlers of its own.
  const counts = require("child_process").execFileSync(process.execPath, ["-e", `
    require("quorlinbmpstats").load().then(() => console.log(["uncaughtException",
      "unhandledRejection"].map((e) => process.listenerCount(e)).join(" ")));`], { encoding: "utf8" });
  assert.strictEqual(counts, "0 0\n");
});

test("every corpus file: analyze() writes each format as the native bmpreport does", async () => {
  const api = await require("quorlinbmpstats").load();
  assert.ok(names.length > 0, "the corpus has files");
  for (const name of names) {
    const bytes = read(name);
    for (const format of FORMATS) {
      assert.strictEqual(await api.analyze(name, bytes, format), bmpreport(format, name),
                         name + " as " + format);
    }
  }
  assert.strictEqual(await api.analyze(names[0], read(names[0])), bmpreport("text", names[0]),
                     "the text report when no format is given");
});

test("every corpus file: inspect() gives every rendering, the verdict and the decoded picture", async (t) => {
  const api = await require("quorlinbmpstats").load();
  const pictures = [];
  for (const name of names) {
    const bytes = read(name);
    const inspection = await api.inspect(name, bytes);
    for (const format of FORMATS) {
      assert.strictEqual(inspection[format], bmpreport(format, name), name + ": " + format);
    }
    const record = JSON.parse(inspection.json);
    // The record's severity, null where there is none to judge.
    assert.strictEqual(inspection.verdict, record.severity === null ? "failed" : record.severity, name);
    assert.deepStrictEqual(inspection.codes, record.anomalies || [], name);
    // decode() gives the same picture, or says why there is none.
    const decoded = await api.decode(name, bytes).catch((error) => error);
    if (inspection.picture) {
      assert.deepStrictEqual(decoded, inspection.picture, name + ": decode() and inspect()");
      if (record.decoded.rgba_xxh128) pictures.push([name, record.decoded.rgba_xxh128, inspection.picture]);
    } else {
      assert.ok(decoded instanceof Error && decoded.message === inspection.pictureProblem,
                name + ": no picture, " + inspection.pictureProblem);
    }
  }
  const hashes = pictureHashes(pictures.map(([, , picture]) => picture), "pictures");
  assert.ok(pictures.length > 0, "some corpus pictures have a hash");
  pictures.forEach(([name, expected], i) => assert.strictEqual(hashes[i], expected, name + ": rgba_xxh128"));
  t.diagnostic(pictures.length + " pictures held to their records' rgba_xxh128");
});

test("the bytes may come in any view of memory", async () => {
  const api = await require("quorlinbmpstats").load();
  const name = names.find((n) => n.endsWith("pal8.bmp")) || names[0];
  const bytes = read(name);
  const expected = bmpreport("json", name);
  // Inside a larger buffer, not at its start: only the view's own bytes are the file.
  const inside = Buffer.alloc(bytes.length + 100, 0x42);
  bytes.copy(inside, 50);
  const views = {
    "Buffer": bytes,
    "a view at an offset": inside.subarray(50, 50 + bytes.length),
    "ArrayBuffer": bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length),
    "DataView": new DataView(inside.buffer, inside.byteOffset + 50, bytes.length),
    "array of numbers": Array.from(bytes),
  };
  for (const [kind, view] of Object.entries(views)) {
    assert.strictEqual(await api.analyze(name, view, "json"), expected, kind);
  }
});

test("misuse is a rejection", async () => {
  const api = await require("quorlinbmpstats").load();
  const cases = [
    ["an unknown format", () => api.analyze("x.bmp", new Uint8Array(2), "yaml"), TypeError],
    ["a name with a NUL", () => api.analyze("x\0.bmp", new Uint8Array(2), "json"), TypeError],
    ["a name that is no string", () => api.inspect(7, new Uint8Array(2)), TypeError],
    ["bytes that are a string", () => api.decode("x.bmp", "BM"), TypeError],
    ["no picture", () => api.decode("x.bmp", new Uint8Array([66, 77])), /no decoded picture/],
  ];
  for (const [what, call, expected] of cases) await assert.rejects(call(), expected, what);
  // A name opens nothing: it is the record's path as given.
  const json = await api.analyze("../../etc/passwd", new Uint8Array([66, 77]), "json");
  assert.strictEqual(JSON.parse(json).path, "../../etc/passwd");
});
