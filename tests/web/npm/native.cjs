// What the npm package's records are held to: the native bmpreport's output for every corpus file,
// run from the corpus folder so that its paths are the names given to the package, and the hashes
// of pictures (corpus.cjs, beside the page's test).
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const { corpusFiles, writePicture, xxh128OfFiles } = require("./corpus.cjs");

const corpus = process.env.QBS_CORPUS_DIR;
const native = process.env.QBS_NATIVE_BMPREPORT;

const ARGUMENTS = { text: [], json: ["--format", "json"], csv: ["--format", "csv"], check: ["--check"] };

// The standard output of `bmpreport ARGUMENTS NAME`, whatever its exit status.
function bmpreport(format, name) {
  const run = childProcess.spawnSync(native, ARGUMENTS[format].concat([name]),
                                     { cwd: corpus, encoding: "utf8", maxBuffer: 1 << 26 });
  if (run.error) throw run.error;
  return run.stdout;
}

// The XXH3-128 of each picture, its rows bottom first as the record hashes them.
function pictureHashes(pictures, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const dumps = pictures.map((picture, i) => {
    const dump = path.join(folder, i + ".rgba");
    writePicture(dump, picture);
    return dump;
  });
  return xxh128OfFiles(process.env.QBS_PYTHON, dumps);
}

module.exports = { corpus, corpusFiles: () => corpusFiles(corpus), bmpreport, pictureHashes,
                   read: (name) => fs.readFileSync(path.join(corpus, name)) };
