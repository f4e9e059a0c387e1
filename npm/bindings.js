// The JavaScript interface over the analysis library compiled to WebAssembly: the same calls for
// the npm package (index.js) and for the inspector page's worker, which runs this file after the
// module. Each call analyses the bytes in the module's memory, once, through the library's C
// interface (QuorlinBMPStatsAnalysis.h) and copies out what it asked for.
//
// QuorlinBMPStatsBindings(module, hooks) takes a module instance, as QuorlinBMPStatsModule()
// resolves to. hooks.pictureBuffer(size), if given, returns the Uint8Array of size bytes that a
// picture is copied into: a caller that hands pictures on may give back the memory of one it is
// done with, which is much cheaper to fill than memory the engine has never touched.
// hooks.readBlob(blob, write), if given, reads a Blob for inspectBlob in its own way, handing each
// piece to write(offset, bytes), and resolves to the bytes read once every piece is written; without
// it the Blob's stream is read.
function QuorlinBMPStatsBindings(module, hooks) {
  "use strict";
  const pictureBuffer = (hooks && hooks.pictureBuffer) || ((size) => new Uint8Array(size));
  const readBlob = (hooks && hooks.readBlob) || readStream;

  // From QuorlinBMPStatsAnalysis.h; text is bmpreport's text output, the text view.
  const RENDER = { text: 64, json: 2, csv: 4, check: 8, csvHeader: 16 };
  const EVERY_RENDERING = RENDER.text | RENDER.json | RENDER.csv | RENDER.check;
  const PICTURE_ALLOCATE = 1;
  const OK = 0;
  const NOT_ANALYZED = 4;
  const NO_PICTURE = 5;
  const VERDICTS = ["ok", "warning", "error", "failed"];

  const utf8 = new TextDecoder();
  const encoder = new TextEncoder();

  function asBytes(bytes) {
    if (bytes instanceof Uint8Array) return bytes;
    if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes instanceof ArrayBuffer || Array.isArray(bytes)) return new Uint8Array(bytes);
    throw new TypeError("bytes must be a Uint8Array, another typed array, an ArrayBuffer or an array");
  }

  // The name is the record's path, as a C string: nothing is opened by it, but a NUL would cut it.
  function nameBytes(name) {
    if (typeof name !== "string") throw new TypeError("the name must be a string");
    if (name.includes("\0")) throw new TypeError("the name must hold no NUL character");
    return encoder.encode(name + "\0");
  }

  // Blocks of the module's memory, freed together.
  function withMemory(work) {
    const blocks = [];
    const allocate = (size) => {
      const pointer = module._malloc(Math.max(size, 1));
      if (pointer === 0) throw new Error("out of memory");
      blocks.push(pointer);
      return pointer;
    };
    try {
      return work(allocate);
    } finally {
      blocks.forEach((pointer) => module._free(pointer));
    }
  }

  // module.HEAPU8 and HEAPU32 are new views whenever the memory grows: read them afresh.
  const u32 = (pointer) => module.HEAPU32[pointer >>> 2];
  const cString = (pointer) => {
    const heap = module.HEAPU8;
    let end = pointer;
    while (heap[end] !== 0) end++;
    return utf8.decode(heap.subarray(pointer, end));
  };
  const statusMessage = (status) => cString(module._qbs_status_message(status));

  function check(status, what) {
    if (status !== OK) throw new Error(what + ": " + statusMessage(status));
  }

  // The bytes in a block of the module's memory, which the analysis frees once it has read them.
  function place(bytes) {
    const data = asBytes(bytes);
    const pointer = module._malloc(Math.max(data.length, 1));
    if (pointer === 0) throw new Error("out of memory");
    module.HEAPU8.set(data, pointer);
    return { pointer, length: data.length };
  }

  // Analyses bytes as the file name holding them, with the renderings chosen and the picture if
  // asked for, and hands the analysis to read(analysis, allocate) before it is freed.
  function analyzeBytes(name, bytes, renderings, picture, read) {
    return analyzePlaced(name, place(bytes), renderings, picture, read);
  }

  // The same for bytes already placed; their block is freed as soon as they are read, since a
  // picture may need the room.
  function analyzePlaced(name, placed, renderings, picture, read) {
    let analysis;
    try {
      analysis = analyzeOnce(name, placed, renderings, picture);
    } finally {
      module._free(placed.pointer);
    }
    try {
      return withMemory((allocate) => read(analysis, allocate));
    } finally {
      module._qbs_analysis_free(analysis);
    }
  }

  function analyzeOnce(name, placed, renderings, picture) {
    const encodedName = nameBytes(name);
    return withMemory((allocate) => {
      const out = allocate(4);
      check(module._qbs_options_new(out), "options");
      const options = u32(out);
      try {
        check(module._qbs_options_set_renderings(options, renderings), "options");
        if (picture) check(module._qbs_options_set_picture(options, PICTURE_ALLOCATE), "options");
        if (picture && picture.pastPalette) {
          const color = allocate(4);
          module.HEAPU8.set(picture.pastPalette, color);
          check(module._qbs_options_set_past_palette_color(options, color), "options");
        }
        const namePointer = allocate(encodedName.length);
        module.HEAPU8.set(encodedName, namePointer);
        check(module._qbs_analyze_bytes(namePointer, placed.pointer, placed.length, options, out),
              "cannot analyze '" + name + "'");
        return u32(out);
      } finally {
        module._qbs_options_free(options);
      }
    });
  }

  function rendering(analysis, allocate, which) {
    const text = allocate(4);
    const length = allocate(4);
    check(module._qbs_analysis_render(analysis, which, text, length), "rendering");
    return utf8.decode(module.HEAPU8.subarray(u32(text), u32(text) + u32(length)));
  }

  function verdictOf(analysis, allocate) {
    const verdict = allocate(4);
    return module._qbs_analysis_verdict(analysis, verdict) === OK ? VERDICTS[u32(verdict)] : null;
  }

  function codesOf(analysis) {
    const codes = [];
    const count = module._qbs_analysis_code_count(analysis);
    for (let i = 0; i < count; i++) codes.push(cString(module._qbs_analysis_code(analysis, i)));
    return codes;
  }

  function paletteOf(analysis, allocate) {
    const rgb = allocate(4);
    const count = allocate(4);
    if (module._qbs_analysis_palette(analysis, rgb, count) !== OK) return null;
    const heap = module.HEAPU8;
    const entries = [];
    for (let i = 0, p = u32(rgb); i < u32(count); i++, p += 3) {
      entries.push({ red: heap[p], green: heap[p + 1], blue: heap[p + 2] });
    }
    return entries;
  }

  // { picture } or { problem }: why there is no picture, in the record's words where it has them.
  function pictureOf(analysis, allocate, json) {
    const rgba = allocate(4);
    const width = allocate(4);
    const height = allocate(4);
    const status = module._qbs_analysis_picture(analysis, rgba, width, height);
    if (status === OK) {
      const size = u32(width) * u32(height) * 4;
      const start = u32(rgba);
      const copy = pictureBuffer(size);
      copy.set(module.HEAPU8.subarray(start, start + size));
      return { picture: { width: u32(width), height: u32(height), rgba: copy } };
    }
    let problem = statusMessage(status);
    if (status === NO_PICTURE) {
      const failure = module._qbs_analysis_failure_reason(analysis);
      const decoded = failure === 0 ? JSON.parse(json).decoded : null;
      if (failure !== 0) problem += ": the report is the error line " + JSON.stringify(cString(failure));
      else if (decoded && decoded.status === "not_decoded") problem += ": not decoded, " + decoded.reason;
      else problem += ": the decoder counted it without handing it over";
    } else if (status !== NOT_ANALYZED) {
      problem += " (" + u32(width) + " x " + u32(height) + " pixels)";
    }
    return { problem };
  }

  // What analyzeOnce takes for the picture: false, or { pastPalette } with its color or null.
  function pictureWanted(options) {
    if (options && options.picture === false) return false;
    const color = options && options.pastPalette;
    if (color !== undefined && color !== null &&
        (color.length !== 4 || !Array.from(color).every((v) => Number.isInteger(v) && v >= 0 && v <= 255))) {
      throw new TypeError("pastPalette must be 4 bytes: red, green, blue, alpha");
    }
    return { pastPalette: color || null };
  }

  function formatOf(format) {
    const chosen = format === undefined ? "text" : format;
    if (!["text", "json", "csv", "check"].includes(chosen)) {
      throw new TypeError("the format must be text, json, csv or check, not " + JSON.stringify(format));
    }
    return chosen;
  }

  // Everything, as inspect() gives it, of a whole inspection made by analyze(placed).
  function inspection(name, placed, picture) {
    return analyzePlaced(name, placed, EVERY_RENDERING, picture, (analysis, allocate) => {
      const json = rendering(analysis, allocate, RENDER.json);
      const shown = picture ? pictureOf(analysis, allocate, json) : { problem: "not asked for" };
      return {
        verdict: verdictOf(analysis, allocate),
        codes: codesOf(analysis),
        text: rendering(analysis, allocate, RENDER.text),
        json,
        csv: rendering(analysis, allocate, RENDER.csvHeader) + rendering(analysis, allocate, RENDER.csv),
        check: rendering(analysis, allocate, RENDER.check),
        palette: paletteOf(analysis, allocate),
        picture: shown.picture || null,
        pictureProblem: shown.problem || null,
      };
    });
  }

  // Reads the blob in pieces through a buffer of its own that the stream fills and hands back (a
  // "bring your own buffer" reader, where the engine has one: the pieces of a plain reader are
  // each fresh memory). The module's memory itself cannot be lent to a stream, which would detach
  // it.
  let spare = null;  // a reader's buffer, for the next one
  async function readStream(blob, write) {
    let reader = null;
    try {
      reader = blob.stream().getReader({ mode: "byob" });
    } catch (error) {
      reader = blob.stream().getReader();
    }
    let buffer = null;
    if (typeof ReadableStreamBYOBReader !== "undefined" && reader instanceof ReadableStreamBYOBReader) {
      buffer = spare || new ArrayBuffer(1 << 20);
      spare = null;
    }
    try {
      let at = 0;
      for (;;) {
        const { done, value } = buffer ? await reader.read(new Uint8Array(buffer)) : await reader.read();
        if (buffer && value) buffer = value.buffer;
        if (done) return at;
        write(at, value);
        at += value.length;
      }
    } finally {
      if (buffer && buffer.byteLength > 0) spare = buffer;
    }
  }

  // The blob read into the block placed, each piece where it belongs.
  function readInto(blob, placed) {
    return readBlob(blob, (at, bytes) => {
      // A Blob is the size it says; a longer read would write past the block.
      if (at < 0 || at + bytes.length > placed.length) throw new Error("the file grew while it was read");
      module.HEAPU8.set(bytes, placed.pointer + at);
    });
  }

  return {
    // The library's version, such as "1.0.0.1".
    version: cString(module._qbs_version()),

    // What `bmpreport --format FORMAT NAME` writes (text, json, csv: the header row and the row)
    // or `bmpreport --check NAME` (check), for a file NAME that holds bytes.
    analyze(name, bytes, format) {
      const chosen = formatOf(format);
      const which = RENDER[chosen];
      return analyzeBytes(name, bytes, which, false, (analysis, allocate) => {
        if (chosen !== "csv") return rendering(analysis, allocate, which);
        return rendering(analysis, allocate, RENDER.csvHeader) + rendering(analysis, allocate, which);
      });
    },

    // The picture as the decoder reads it, { width, height, rgba }: RGBA bytes, top row first,
    // pixels no code set (0, 0, 0, 0). Throws, saying why, where there is none.
    decode(name, bytes) {
      return analyzeBytes(name, bytes, RENDER.json, true, (analysis, allocate) => {
        const { picture, problem } = pictureOf(analysis, allocate, rendering(analysis, allocate, RENDER.json));
        if (!picture) throw new Error(problem);
        return picture;
      });
    },

    // Everything from one analysis: every rendering as analyze gives it, the verdict and its
    // codes, the palette the decoder took, and the picture as decode gives it (null, with
    // pictureProblem saying why, where there is none, or when options.picture is false; with
    // options.pastPalette, 4 bytes, its pixels past the palette in that color, not black).
    inspect(name, bytes, options) {
      const picture = pictureWanted(options);
      return inspection(name, place(bytes), picture);
    },

    // inspect() of a Blob (a File), read straight into the module's memory: no copy of it is
    // made on the way. Where Blob streams are (browsers, node 18).
    async inspectBlob(name, blob, options) {
      nameBytes(name);
      const picture = pictureWanted(options);
      const placed = { pointer: module._malloc(Math.max(blob.size, 1)), length: blob.size };
      if (placed.pointer === 0) throw new Error("out of memory");
      try {
        placed.length = await readInto(blob, placed);
      } catch (error) {
        module._free(placed.pointer);
        throw error;
      }
      return inspection(name, placed, picture);
    },
  };
}

if (typeof module === "object" && module && module.exports) module.exports = QuorlinBMPStatsBindings;
