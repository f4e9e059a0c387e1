// The worker: every analysis runs here, so that a large bitmap never stops the page. It runs after
// the module, npm/bindings.js and blob-readers.js. Each message { id, op, name, bytes or file,
// format, size } is answered with { id, result } or { id, error }, an inspectFile asked for its size
// first with { id, size: { width, height } } where its header declares one; a picture's pixels are
// handed over, not copied. A file is read into the module's memory as it comes, a large one by the
// readers of blob-readers.js side by side. { op: "return", bytes } gives back an ArrayBuffer.
"use strict";

// The page gives back the memory of a picture once it is drawn: the next picture is copied into
// it rather than into memory never touched, which costs several times more to fill.
let returned = null;
function pictureBuffer(size) {
  if (returned !== null && returned.byteLength >= size) {
    const buffer = returned;
    returned = null;
    return new Uint8Array(buffer, 0, size);
  }
  return new Uint8Array(size);
}

const bindingsReady = QuorlinBMPStatsModule().then((module) =>
  QuorlinBMPStatsBindings(module, { pictureBuffer, readBlob: BlobReaders() }));

// One call at a time, in the order asked: a file is read only when the one before it is done, so
// that a folder of large bitmaps holds one of them in memory, not all.
let previous = Promise.resolve();

self.onmessage = (event) => {
  const { op, bytes } = event.data;
  if (op === "return") {
    if (returned === null || bytes.byteLength > returned.byteLength) returned = bytes;
    return;
  }
  previous = previous.then(() => answer(event.data));
};

// The size of the picture that a file's header declares, from the analysis of its first bytes, or
// null: the page readies a canvas of that size while the rest is read and decoded.
const HEAD_BYTES = 4096;
function declaredSize(api, name, file) {
  const head = new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.slice(0, HEAD_BYTES)));
  const header = JSON.parse(api.analyze(name, head, "json")).header;
  return header ? { width: header.width, height: Math.abs(header.height) } : null;
}

// Answers one call; never rejects, so that the calls after it are answered too.
async function answer({ id, op, name, bytes, file, format, size }) {
  try {
    const api = await bindingsReady;
    if (op === "inspectFile" && size) {
      // Only a hint: a file that cannot be read fails below, with the whole of it.
      let declared = null;
      try {
        declared = declaredSize(api, name, file);
      } catch (error) {
        declared = null;
      }
      if (declared) self.postMessage({ id, size: declared });
    }
    if (op === "analyze") {
      self.postMessage({ id, result: api.analyze(name, bytes, format) });
    } else if (op === "decode") {
      const picture = api.decode(name, bytes);
      self.postMessage({ id, result: picture }, [picture.rgba.buffer]);
    } else if (op === "inspect" || op === "inspectFile") {
      // The page's own files: pixels past the palette in the page's color for pixels no one set.
      const inspection = op === "inspect" ? api.inspect(name, bytes)
        : await api.inspectBlob(name, file, { pastPalette: [255, 0, 255, 255] });
      self.postMessage({ id, result: inspection },
                       inspection.picture ? [inspection.picture.rgba.buffer] : []);
    } else {
      throw new Error("unknown operation " + op);
    }
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
}
