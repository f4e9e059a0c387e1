// The JavaScript example of docs/api.md, as the doc has it, run against the installed package:
// its check lines are the native bmpreport's, its sizes the records' pictures.
"use strict";

const assert = require("assert");
const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const test = require("node:test");
const { corpus, bmpreport } = require("./native.cjs");

// The first js block of the JavaScript section.
function example() {
  const doc = fs.readFileSync(process.env.QBS_API_DOC, "utf8");
  const section = doc.split("\n## JavaScript")[1].split("\n## ")[0];
  return section.match(/```js\n([\s\S]*?)```/)[1];
}

test("the example of docs/api.md runs, with native check lines", () => {
  fs.writeFileSync("checks.js", example());
  const names = ["g/pal8.bmp", "g/rgb24.bmp", "b/badplanes.bmp", "q/pal1huffmsb.bmp", "x/ba-bm.bmp"]
    .filter((name) => fs.existsSync(path.join(corpus, name)));
  const out = childProcess.execFileSync(process.execPath, [path.resolve("checks.js")].concat(names),
                                        { cwd: corpus, encoding: "utf8" }).split("\n");
  names.forEach((name, i) => {
    assert.strictEqual(out[2 * i] + "\n", bmpreport("check", name), name);
    const record = JSON.parse(bmpreport("json", name));
    const size = record.decoded && record.decoded.rgba_xxh128
      ? `  ${record.header.width} x ${Math.abs(record.header.height)} pixels` : null;
    if (size) assert.strictEqual(out[2 * i + 1], size, name);
    else assert.match(out[2 * i + 1], /^ {2}the bitmap has no decoded picture/, name);
  });
});
