// What the npm package's records are held to: the native bmpreport's output for every corpus file,
// run from the corpus folder so that its paths are the names given to the package, and XXH3-128
// through the system's libxxhash (Python's ctypes), as the JSON's rgba_xxh128 spells it.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");

const corpus = process.env.QBS_CORPUS_DIR;
const native = process.env.QBS_NATIVE_BMPREPORT;

function corpusFiles() {
  const names = [];
  const walk = (relative) => {
    for (const entry of fs.readdirSync(path.join(corpus, relative), { withFileTypes: true })
      .sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const name = relative ? relative + "/" + entry.name : entry.name;
      if (entry.isDirectory()) walk(name);
      else if (entry.isFile()) names.push(name);
    }
  };
  walk("");
  return names;
}

const ARGUMENTS = { text: [], json: ["--format", "json"], csv: ["--format", "csv"], check: ["--check"] };

// The standard output of `bmpreport ARGUMENTS NAME`, whatever its exit status.
function bmpreport(format, name) {
  const run = childProcess.spawnSync(native, ARGUMENTS[format].concat([name]),
                                     { cwd: corpus, encoding: "utf8", maxBuffer: 1 << 26 });
  if (run.error) throw run.error;
  return run.stdout;
}

const XXH128_SCRIPT = `
import ctypes, ctypes.util, sys
name = ctypes.util.find_library("xxhash")
if not name:
    sys.exit("no libxxhash on this machine (Debian's libxxhash0)")
class Hash128(ctypes.Structure):
    _fields_ = [("low", ctypes.c_uint64), ("high", ctypes.c_uint64)]
function = ctypes.CDLL(name).XXH3_128bits
function.restype = Hash128
function.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    value = function(data, len(data))
    print("%016x%016x" % (value.high, value.low))
`;

// The XXH3-128 of each picture, its rows bottom first as the record hashes them.
function pictureHashes(pictures, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const dumps = pictures.map((picture, i) => {
    const row = picture.width * 4;
    const flipped = Buffer.alloc(picture.rgba.length);
    for (let y = 0; y < picture.height; y++) {
      flipped.set(picture.rgba.subarray(y * row, (y + 1) * row), (picture.height - 1 - y) * row);
    }
    const dump = path.join(folder, i + ".rgba");
    fs.writeFileSync(dump, flipped);
    return dump;
  });
  if (dumps.length === 0) return [];
  return childProcess.execFileSync(process.env.QBS_PYTHON, ["-c", XXH128_SCRIPT].concat(dumps),
                                   { encoding: "utf8" }).split("\n").filter((line) => line !== "");
}

module.exports = { corpus, corpusFiles, bmpreport, pictureHashes,
                   read: (name) => fs.readFileSync(path.join(corpus, name)) };
