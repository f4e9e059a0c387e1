// Reading a large File from several workers at once, for the worker that holds the module: the
// browser reads one File at some 0.8 GB/s a reader (25 ms for 20 MB, about as long as decoding it),
// and four readers of its quarters side by side at more than twice that.
"use strict";

const READERS = 4;
// A file smaller than this is read in one piece where it is asked for: a reader's round trip
// costs more than it saves.
const SMALLEST_SHARED = 2 << 20;
// Every read of a piece has a cost of its own (1 MiB pieces read at half the speed of whole
// quarters), and the pieces read but not yet copied are memory beside the file's: a quarter of
// the file, at least 1 MiB and at most 8 MiB, so that at most READERS pieces wait.
const SMALLEST_PIECE = 1 << 20;
const LARGEST_PIECE = 8 << 20;

// The [start, end) pieces that a file of size bytes is read in, in order.
function piecesOf(size) {
  if (size < SMALLEST_SHARED) return [[0, size]];
  const piece = Math.min(LARGEST_PIECE, Math.max(SMALLEST_PIECE, Math.ceil(size / READERS)));
  const pieces = [];
  for (let start = 0; start < size; start += piece) pieces.push([start, Math.min(size, start + piece)]);
  return pieces;
}

// A reader: each { blob, start, end } is answered with { bytes } (handed over) or { error }.
const READER_SOURCE = `"use strict";
self.onmessage = ({ data: { blob, start, end } }) => {
  try {
    const bytes = new FileReaderSync().readAsArrayBuffer(blob.slice(start, end));
    self.postMessage({ bytes }, [bytes]);
  } catch (error) {
    self.postMessage({ error: String(error && error.message ? error.message : error) });
  }
};`;

// readBlob(blob, write) for the bindings: the pieces of a large blob read by READERS workers of its
// own, each piece written as it comes; a small one, or all where a worker cannot start workers,
// read here. Reads one blob at a time, as the worker asks for them.
function BlobReaders() {
  let workers = null;  // started for the first large file; false where none can be
  function started() {
    if (workers === null) {
      try {
        const url = URL.createObjectURL(new Blob([READER_SOURCE], { type: "text/javascript" }));
        const pool = [];
        for (let i = 0; i < READERS; i++) pool.push(new Worker(url));
        workers = pool;
      } catch (error) {
        workers = false;  // a worker that may not start workers reads every file itself
      }
    }
    return workers || null;
  }

  function readHere(blob, write) {
    const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(blob));
    write(0, bytes);
    return Promise.resolve(bytes.length);
  }

  return function readBlob(blob, write) {
    const pieces = piecesOf(blob.size);
    const pool = pieces.length > 1 && typeof Worker !== "undefined" ? started() : null;
    if (pool === null) return readHere(blob, write);
    return new Promise((resolve, reject) => {
      let next = 0;
      let busy = 0;
      let read = 0;
      let failure = null;
      // Each reader takes the next piece when it is done with one. A failure stops handing out
      // pieces, and is told once every reader is idle: none of them writes into the block after.
      const give = (worker) => {
        if (failure !== null || next === pieces.length) {
          if (busy === 0) (failure === null ? resolve(read) : reject(failure));
          return;
        }
        const [start, end] = pieces[next++];
        busy++;
        worker.onmessage = ({ data }) => {
          busy--;
          try {
            if (data.error !== undefined) throw new Error(data.error);
            if (failure === null) {
              // A piece shorter than asked: the file was cut short while it was read.
              if (data.bytes.byteLength !== end - start) throw new Error("the file changed while it was read");
              write(start, new Uint8Array(data.bytes));
              read += data.bytes.byteLength;
            }
          } catch (error) {
            if (failure === null) failure = error;
          }
          give(worker);
        };
        worker.onerror = (event) => {
          event.preventDefault();
          worker.onmessage({ data: { error: "a reader failed: " + event.message } });
        };
        worker.postMessage({ blob, start, end });
      };
      pool.forEach(give);
    });
  };
}

if (typeof module === "object" && module && module.exports) module.exports = { piecesOf, BlobReaders };
