// The worker: every analysis runs here, so that a large bitmap never stops the page. Each message
// { id, op, name, bytes, format } is answered with { id, result } or { id, error }.
"use strict";

const moduleReady = QuorlinBMPStatsModule();

function copyIn(module, bytes) {
  const pointer = module._malloc(Math.max(bytes.length, 1));
  if (pointer === 0) throw new Error("out of memory");
  module.HEAPU8.set(bytes, pointer);
  return pointer;
}

function cString(module, text) {
  return copyIn(module, new TextEncoder().encode(text + "\0"));
}

function analyze(module, name, bytes, format) {
  const namePointer = cString(module, name);
  const formatPointer = cString(module, format);
  const bytesPointer = copyIn(module, bytes);
  const lengthPointer = module._malloc(4);
  try {
    const text = module._qbs_analyze(namePointer, bytesPointer, bytes.length, formatPointer,
                                     lengthPointer);
    if (text === 0) throw new Error("cannot analyze '" + name + "' as " + format);
    const length = module.HEAPU32[lengthPointer >> 2];
    const result = new TextDecoder().decode(module.HEAPU8.subarray(text, text + length));
    module._free(text);
    return result;
  } finally {
    [namePointer, formatPointer, bytesPointer, lengthPointer].forEach((p) => module._free(p));
  }
}

function decode(module, name, bytes) {
  const namePointer = cString(module, name);
  const bytesPointer = copyIn(module, bytes);
  const sizes = module._malloc(8);
  try {
    const pixels = module._qbs_decode(namePointer, bytesPointer, bytes.length, sizes, sizes + 4);
    if (pixels === 0) {
      const problem = module._qbs_decode_problem();
      let end = problem;
      while (module.HEAPU8[end] !== 0) end++;
      throw new Error(new TextDecoder().decode(module.HEAPU8.subarray(problem, end)));
    }
    const width = module.HEAPU32[sizes >> 2];
    const height = module.HEAPU32[(sizes + 4) >> 2];
    const rgba = module.HEAPU8.slice(pixels, pixels + width * height * 4);
    module._free(pixels);
    return { width, height, rgba };
  } finally {
    [namePointer, bytesPointer, sizes].forEach((p) => module._free(p));
  }
}

self.onmessage = async (event) => {
  const { id, op, name, bytes, format } = event.data;
  try {
    const module = await moduleReady;
    if (op === "analyze") {
      self.postMessage({ id, result: analyze(module, name, bytes, format) });
    } else if (op === "decode") {
      const picture = decode(module, name, bytes);
      self.postMessage({ id, result: picture }, [picture.rgba.buffer]);
    } else {
      throw new Error("unknown operation " + op);
    }
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
