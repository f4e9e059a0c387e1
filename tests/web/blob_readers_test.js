// web/blob-readers.js under node, with stand-ins for the browser's workers and FileReaderSync: the
// pieces a file is read in, their bytes put where they belong whatever order they come in, and a
// failed or short piece told only once no reader can write any more.
// Usage: node --test blob_readers_test.js
"use strict";

const assert = require("node:assert");
const path = require("node:path");
const test = require("node:test");

const { piecesOf, BlobReaders } = require(path.join(__dirname, "..", "..", "web", "blob-readers.js"));

const MiB = 1 << 20;

// A blob of size bytes, byte i being i * 7 & 255, sliced as a File is.
function blobOf(size) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 7) & 255;
  const sliced = (data) => ({ size: data.length, data, slice: (start, end) => sliced(data.subarray(start, end)) });
  return sliced(bytes);
}

globalThis.FileReaderSync = class {
  readAsArrayBuffer(blob) { return blob.data.slice().buffer; }
};

// Workers that answer as the readers do, each after a delay of its own so that pieces come back
// out of order; answer(message) may change what a reader answers.
function fakeWorkers(answer) {
  const started = [];
  globalThis.Worker = class {
    constructor() {
      this.delay = (started.length * 3) % 5;
      this.asked = 0;
      this.answered = 0;
      started.push(this);
    }
    postMessage(message) {
      this.asked++;
      const reply = answer ? answer(message) : null;
      setTimeout(() => {
        this.answered++;
        this.onmessage({ data: reply || { bytes: new FileReaderSync().readAsArrayBuffer(
          message.blob.slice(message.start, message.end)) } });
      }, this.delay);
    }
  };
  return started;
}

// What readBlob wrote, with every write's offset; after tells whether it had resolved or rejected
// before the write; underWay, how many pieces were still being read when it did.
function reading(size, answer) {
  const workers = fakeWorkers(answer);
  const into = new Uint8Array(size);
  const writes = [];
  const result = { into, writes, workers, underWay: null };
  result.promise = BlobReaders()(blobOf(size), (at, bytes) => {
    writes.push({ at, length: bytes.length, after: result.underWay !== null });
    into.set(bytes, at);
  });
  const settled = () => { result.underWay = workers.reduce((n, w) => n + w.asked - w.answered, 0); };
  result.promise.then(settled, settled);
  return result;
}

test("the pieces of a file cover it in order, none over 8 MiB, a small file in one", () => {
  const cases = [
    [0, 1], [1, 1], [2 * MiB - 1, 1],  // read where asked
    [2 * MiB, 2], [3 * MiB + 5, 4],    // pieces of 1 MiB at least
    [20 * MiB, 4], [75 * MiB, 10],     // quarters, then 8 MiB each
  ];
  for (const [size, count] of cases) {
    const pieces = piecesOf(size);
    assert.strictEqual(pieces.length, count, "pieces of " + size);
    pieces.forEach(([start, end], i) => {
      assert.strictEqual(start, i === 0 ? 0 : pieces[i - 1][1], "piece " + i + " of " + size);
      assert.ok(end - start <= 8 * MiB && (end > start || size === 0), "piece " + i + " of " + size);
    });
    assert.strictEqual(pieces[pieces.length - 1][1], size);
  }
});

// 5 pieces for 4 readers, the last a short one.
const SIZE = 33 * MiB + 3;

test("every piece lands where it belongs, and the read resolves to the size", async () => {
  const size = SIZE;
  const { promise, into, writes } = reading(size);
  assert.strictEqual(await promise, size);
  assert.deepStrictEqual(Buffer.from(into), Buffer.from(blobOf(size).data));
  assert.strictEqual(writes.length, piecesOf(size).length);
});

test("a small file is read where it is asked for, with no reader started", async () => {
  const { promise, into, writes, workers } = reading(1000);
  assert.strictEqual(await promise, 1000);
  assert.strictEqual(workers.length, 0);
  assert.deepStrictEqual(writes, [{ at: 0, length: 1000, after: false }]);
  assert.deepStrictEqual(Buffer.from(into), Buffer.from(blobOf(1000).data));
});

test("a failed or short piece is told once every reader is done, and nothing is written after it", async () => {
  // The first piece fails, its reader the first to answer, while the other three are under way.
  const failing = [
    ["a reader's error", (m) => (m.start === 0 ? { error: "NotReadableError" } : null), /NotReadableError/],
    ["a short piece", (m) => (m.start === 0 ? { bytes: new ArrayBuffer(10) } : null), /changed while it was read/],
  ];
  for (const [what, answer, message] of failing) {
    const read = reading(SIZE, answer);
    await assert.rejects(read.promise, message, what);
    await new Promise((resolve) => setTimeout(resolve, 20));
    assert.strictEqual(read.underWay, 0, what + ": told with no piece still being read");
    assert.deepStrictEqual(read.writes, [], what + ": no piece written after the failure");
    assert.strictEqual(read.workers.reduce((n, w) => n + w.asked, 0), 4, what + ": no piece handed out after it");
  }
});

test("where no worker can be started, the whole file is read here", async () => {
  globalThis.Worker = class { constructor() { throw new Error("SecurityError"); } };
  const read = BlobReaders();
  const into = new Uint8Array(3 * MiB);
  assert.strictEqual(await read(blobOf(3 * MiB), (at, bytes) => into.set(bytes, at)), 3 * MiB);
  assert.deepStrictEqual(Buffer.from(into), Buffer.from(blobOf(3 * MiB).data));
});
