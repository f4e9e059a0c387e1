// The JavaScript interface over the analysis library compiled to WebAssembly: the same calls for
// the npm package (index.js) and for the inspector page's worker, which runs this file after the
// module. Each call analyses the bytes in the module's memory, once, through the library's C
// interface (QuorlinBMPStatsAnalysis.h) and copies out what it asked for.
//
// QuorlinBMPStatsBindings(module) takes a module instance, as QuorlinBMPStatsModule() resolves to.
function QuorlinBMPStatsBindings(module) {
  "use strict";

  // From QuorlinBMPStatsAnalysis.h.
  const RENDER = { text: 1, json: 2, csv: 4, check: 8, csvHeader: 16 };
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

  // Analyses bytes as the file name holding them, with the renderings chosen and the picture if
  // asked for, and hands the analysis to read(analysis, allocate) before it is freed.
  function analyzeBytes(name, bytes, renderings, picture, read) {
    const data = asBytes(bytes);
    const encodedName = nameBytes(name);
    return withMemory((allocate) => {
      const out = allocate(4);
      check(module._qbs_options_new(out), "options");
      const options = u32(out);
      try {
        check(module._qbs_options_set_renderings(options, renderings), "options");
        if (picture) check(module._qbs_options_set_picture(options, PICTURE_ALLOCATE), "options");
        const namePointer = allocate(encodedName.length);
        module.HEAPU8.set(encodedName, namePointer);
        // The bitmap's copy is freed as soon as it is read: a picture may need the room.
        const bytesPointer = module._malloc(Math.max(data.length, 1));
        if (bytesPointer === 0) throw new Error("out of memory");
        module.HEAPU8.set(data, bytesPointer);
        const status = module._qbs_analyze_bytes(namePointer, bytesPointer, data.length, options, out);
        module._free(bytesPointer);
        check(status, "cannot analyze '" + name + "'");
      } finally {
        module._qbs_options_free(options);
      }
      const analysis = u32(out);
      try {
        return read(analysis, allocate);
      } finally {
        module._qbs_analysis_free(analysis);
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
      return { picture: { width: u32(width), height: u32(height),
                          rgba: size > 0 ? module.HEAPU8.slice(start, start + size) : new Uint8Array(0) } };
    }
    let problem = statusMessage(status);
    if (status === NO_PICTURE) {
      const failure = module._qbs_analysis_failure_reason(analysis);
      const decoded = failure === 0 ? JSON.parse(json).decoded : null;
      if (failure !== 0) problem += ": the report is the error line " + JSON.stringify(cString(failure));
      else if (decoded && decoded.status === "not_decoded") problem += ": not decoded, " + decoded.reason;
      else problem += ": the decoder counts it without handing it over (a top-down RLE picture of " +
                      "more than 16 million pixels)";
    } else if (status !== NOT_ANALYZED) {
      problem += " (" + u32(width) + " x " + u32(height) + " pixels)";
    }
    return { problem };
  }

  function formatOf(format) {
    const chosen = format === undefined ? "text" : format;
    if (!["text", "json", "csv", "check"].includes(chosen)) {
      throw new TypeError("the format must be text, json, csv or check, not " + JSON.stringify(format));
    }
    return chosen;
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
    // pictureProblem saying why, where there is none, or when options.picture is false).
    inspect(name, bytes, options) {
      const picture = !options || options.picture !== false;
      return analyzeBytes(name, bytes, 15, picture, (analysis, allocate) => {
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
    },
  };
}

if (typeof module === "object" && module && module.exports) module.exports = QuorlinBMPStatsBindings;
