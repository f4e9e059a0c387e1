// The installed package through import: the ES module entry is the CommonJS one (one module, one
// interface), and its TypeScript declarations name what the interface holds.
import assert from "assert";
import fs from "fs";
import { createRequire } from "module";
import path from "path";
import test from "node:test";
import quorlinbmpstats, { load } from "quorlinbmpstats";

const require = createRequire(import.meta.url);
const { corpusFiles, bmpreport, read } = require("./native.cjs");

test("import and require give the same interface, with native records", async () => {
  assert.strictEqual(load, quorlinbmpstats.load);
  const api = await load();
  assert.strictEqual(await require("quorlinbmpstats").load(), api);
  const name = corpusFiles()[0];
  assert.strictEqual(await api.analyze(name, read(name), "json"), bmpreport("json", name));
});

test("the declarations name every member of the interface", async () => {
  const api = await load();
  const folder = path.dirname(require.resolve("quorlinbmpstats/package.json"));
  const declarations = fs.readFileSync(path.join(folder, "index.d.ts"), "utf8");
  const body = declarations.match(/export interface QuorlinBMPStats \{([^}]*)\}/)[1];
  const declared = [...body.matchAll(/^\s*(?:readonly\s+)?(\w+)\s*[(:]/gm)].map((m) => m[1]).sort();
  assert.deepStrictEqual(declared, Object.keys(api).sort());
  const { types, exports } = JSON.parse(fs.readFileSync(path.join(folder, "package.json"), "utf8"));
  assert.strictEqual(types, "index.d.ts");
  assert.strictEqual(exports["."].types, "./index.d.ts");
});
