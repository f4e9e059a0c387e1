// What the page's browser test and the npm package's test share: the corpus's files, and the
// XXH3-128 of decoded pictures as the records' rgba_xxh128 spells it, by the system's libxxhash
// (Debian's libxxhash0, which libxxhash-dev brings) through Python's ctypes.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");

// Every file below folder, by its path from there, each folder's entries in byte order.
function corpusFiles(folder) {
  const names = [];
  const walk = (relative) => {
    for (const entry of fs.readdirSync(path.join(folder, relative), { withFileTypes: true })
      .sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const name = relative ? relative + "/" + entry.name : entry.name;
      if (entry.isDirectory()) walk(name);
      else if (entry.isFile()) names.push(name);
    }
  };
  walk("");
  return names;
}

// A picture { width, height, rgba }, top row first, written to file as the hash takes it: bottom
// row first.
function writePicture(file, { width, height, rgba }) {
  const row = width * 4;
  const flipped = Buffer.alloc(rgba.length);
  for (let y = 0; y < height; y++) flipped.set(rgba.subarray(y * row, (y + 1) * row), (height - 1 - y) * row);
  fs.writeFileSync(file, flipped);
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

// XXH3-128 of each file, as 32 hex digits (the high 64 bits first).
function xxh128OfFiles(python, files) {
  if (files.length === 0) return [];
  return childProcess.execFileSync(python, ["-c", XXH128_SCRIPT].concat(files), { encoding: "utf8" })
    .split("\n").filter((line) => line.length > 0);
}

module.exports = { corpusFiles, writePicture, xxh128OfFiles };
