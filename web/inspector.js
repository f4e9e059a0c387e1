// The inspector page: the module's JavaScript interface, window.QuorlinBMPStats, and the display.
// Every figure, verdict and report comes from the module; this file only lays them out.
"use strict";

(function () {
  // --- The interface: each call is a message to the one worker that holds the module. ---
  const workerUrl = URL.createObjectURL(new Blob([window.QBS_WORKER_SOURCE],
                                                 { type: "text/javascript" }));
  const worker = new Worker(workerUrl);
  const pending = new Map();
  let nextId = 1;
  worker.onmessage = (event) => {
    const { id, result, error, size } = event.data;
    const call = pending.get(id);
    if (size !== undefined) {
      call.onSize(size);  // told before the answer, which is still to come
      return;
    }
    pending.delete(id);
    if (error !== undefined) call.reject(new Error(error));
    else call.resolve(result);
  };
  function ask(message, transfer, onSize) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject, onSize });
      worker.postMessage(Object.assign({ id }, message), transfer || []);
    });
  }
  // A copy for the worker: the caller's bytes stay the caller's.
  function asBytes(bytes) {
    if (ArrayBuffer.isView(bytes)) {
      return new Uint8Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    }
    return new Uint8Array(bytes instanceof ArrayBuffer ? bytes.slice(0) : bytes);
  }

  window.QuorlinBMPStats = {
    // The text that `bmpreport --format FORMAT NAME` writes (FORMAT text, json or csv), or
    // `bmpreport --check NAME` (check), for a file NAME holding bytes.
    analyze(name, bytes, format) {
      return ask({ op: "analyze", name, bytes: asBytes(bytes), format });
    },
    // The picture as the core decodes it: { width, height, rgba }, RGBA bytes, top row first,
    // pixels no code set (0, 0, 0, 0).
    decode(name, bytes) {
      return ask({ op: "decode", name, bytes: asBytes(bytes) });
    },
    // Everything from one analysis: { verdict, codes, text, json, csv, check, palette, picture,
    // pictureProblem } (npm/index.d.ts describes each).
    inspect(name, bytes) {
      const copy = asBytes(bytes);
      return ask({ op: "inspect", name, bytes: copy }, [copy.buffer]);
    },
  };
  // The page's own files are read by the worker itself, into the module's memory. With onSize, the
  // worker first tells the size of the picture that the file's header declares.
  function inspectFile(name, file, onSize) {
    return ask({ op: "inspectFile", name, file, size: Boolean(onSize) }, [], onSize);
  }
  // The memory of a picture the page has drawn, for the worker's next one.
  function giveBack(buffer) {
    worker.postMessage({ op: "return", bytes: buffer }, [buffer]);
  }

  // --- The display. ---
  // Each file: { name, done, problem } and, once analysed, the inspection's fields and line, the
  // JSON record parsed.
  const files = [];
  const list = document.getElementById("list");
  const detail = document.getElementById("detail");
  const sortBy = document.getElementById("sort");
  const filterBy = document.getElementById("filter");
  let selected = -1;

  function element(tag, attributes, children) {
    const node = document.createElement(tag);
    Object.entries(attributes || {}).forEach(([key, value]) => {
      if (key === "text") node.textContent = value;
      else node.setAttribute(key, value);
    });
    (children || []).forEach((child) => node.appendChild(child));
    return node;
  }

  function save(name, text, type) {
    const link = element("a", { href: URL.createObjectURL(new Blob([text], { type })),
                                download: name });
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  const plural = (n, word) => n + " " + word + (n === 1 ? "" : "s");
  const entries = (n) => n + (n === 1 ? " entry" : " entries");

  // The check's verdict: ok, warning or error (the worst anomaly's severity, with the count of
  // each), or failed (no report: not a bitmap, or cut short before its info header ends).
  function verdictOf(file) {
    if (file.problem) return { kind: "failed", text: "unreadable" };
    if (!file.done) return { kind: "pending", text: "analysing…" };
    if (file.verdict === "failed") {
      return { kind: "failed", text: notABitmap(file.line) ? "failed: not a bitmap" : "failed" };
    }
    const known = window.QBS_ANOMALIES || {};
    const count = (kind) => file.codes.filter((c) => (known[c] || {}).severity === kind).length;
    const counts = [[count("error"), "error"], [count("warning"), "warning"]]
      .filter(([n]) => n > 0).map(([n, kind]) => plural(n, kind));
    return { kind: file.verdict,
             text: counts.length > 0 ? file.verdict + " (" + counts.join(", ") + ")" : file.verdict };
  }

  // Too short for a file header, or without the magic BM: not a bitmap at all.
  function notABitmap(line) {
    return ["not_a_bitmap", "cannot_read_file_header"].includes(line.error.kind);
  }

  // A field's name may break after each underscore, so that a narrow screen breaks it there.
  function fieldName(text) {
    const cell = element("th", { scope: "row" });
    text.split("_").forEach((part, i) => {
      if (i > 0) cell.append("_", element("wbr"));
      cell.append(part);
    });
    return cell;
  }

  function row(cells, header) {
    return element("tr", {}, cells.map((text, i) =>
      (i === 0 && !header ? fieldName(text) : element(header || i === 0 ? "th" : "td", { text }))));
  }

  function table(caption, rows, className) {
    return element("table", className ? { class: className } : {},
                   [element("caption", { text: caption })].concat(rows));
  }

  function fieldTable(caption, object) {
    const rows = Object.entries(object || {}).filter(([, v]) => v === null || typeof v !== "object")
      .map(([key, value]) => row([key, String(value)]));
    return table(caption, rows);
  }

  function hex(value) { return "0x" + value.toString(16).toUpperCase().padStart(8, "0"); }

  // The declared header's nested parts as one line each: masks in hex, the palette as taken.
  function declaredValue(key, value) {
    if (value === null) return "—";
    if (key === "masks") {
      return ["red", "green", "blue", "alpha"].map((c) => c + " " + hex(value[c])).join(", ") +
             " (" + value.source + ")";
    }
    if (key === "palette") {
      return value.colors + " of " + value.declared_colors + " colors, " + value.entry_bytes +
             " bytes each, at byte " + value.offset;
    }
    if (key === "v4") return value.color_space + " color space (below)";
    if (key === "v5") return "intent " + value.intent_name + (value.profile ? ", an embedded profile (below)" : "");
    return String(value);
  }

  // A v4 or v5 header's color space: its kind by name, the endpoints and gammas as decimals
  // (2.30 and 16.16 fixed point), the rendering intent.
  function colorSpaceTable(v4, v5) {
    const triple = (values) => values.map((v) => v.toFixed(4)).join(", ");
    const rows = [["color space", v4.color_space + " (" + hex(v4.color_space_type) + ")"],
                  ["red endpoint (x, y, z)", triple(v4.endpoints_decimal[0])],
                  ["green endpoint", triple(v4.endpoints_decimal[1])],
                  ["blue endpoint", triple(v4.endpoints_decimal[2])],
                  ["gamma (red, green, blue)", triple(v4.gamma_decimal)]]
      .concat(v5 ? [["intent", v5.intent_name + " (" + v5.intent + ")"],
                    ["profile", v5.profile_size > 0 ? v5.profile_size + " bytes at byte " +
                                  v5.profile_offset + " of the info header" : "none"]] : []);
    return table("Color space", rows.map(([key, value]) => row([key, value])), "color-space");
  }

  // Each bitmap an OS/2 array holds, read as a bitmap of its own.
  function membersTable(members) {
    const rows = members.map((member, i) => {
      const header = member.header;
      const shape = header ? header.version + ", " + header.width + " × " + Math.abs(header.height) +
        ", " + header.bits_per_pixel + " bits" : "—";
      const decoding = member.decoded ? DECODING[member.decoded.status] || member.decoded.status : "—";
      return row([String(i + 1), "byte " + member.offset, shape, decoding,
                  (member.severity || "—") + (member.anomalies.length > 0 ? ": " + member.anomalies.join(", ") : "")]);
    });
    return table(plural(members.length, "bitmap"),
                 [row(["", "file header at", "header", "decoding", "verdict"], true)].concat(rows), "members");
  }

  // The info header as the report reads it (its 40 bytes as stored) beside the header as its size
  // declares it; a field one of them lacks is a dash.
  function headerTable(stored, declared) {
    const keys = Object.keys(declared || {});
    Object.keys(stored).forEach((k) => { if (!keys.includes(k)) keys.push(k); });
    const rows = keys.map((key) => row([key, key in stored ? String(stored[key]) : "—",
                                        declared ? declaredValue(key, declared[key]) : "—"]));
    return table("Info header",
                 [row(["field", "as stored (the 40 bytes the report reads)", "as declared"], true)]
                   .concat(rows), "header");
  }

  // What the decoder found. Its status is the decoding's, not the verdict's.
  const DECODING = { complete: "complete: every pixel read", partial: "partial",
                     not_decoded: "not decoded: no pixel read" };

  function decodedTable(decoded) {
    if (!decoded) return fieldTable("Decoded picture", { decoding: "not read" });
    const rows = [["decoding", DECODING[decoded.status] || decoded.status],
                  ["why", decoded.reason], ["pixels set", decoded.pixels_set],
                  ["pixels unset", decoded.pixels_unset],
                  ["distinct colors", decoded.distinct_colors], ["alpha used", decoded.alpha_used],
                  ["XXH3-128 of the RGBA", decoded.rgba_xxh128]]
      .filter(([, value]) => value !== null && value !== undefined)
      .map(([key, value]) => row([key, String(value)]));
    return table("Decoded picture", rows);
  }

  // The report's average is of its sample: the first pixels' bytes read straight through, row
  // padding included, as the text report shows it; the decoder's is of every pixel it set.
  function averagesTable(sample, decoded) {
    const fixed = (v) => (typeof v === "number" ? v.toFixed(2) : "—");
    const decodedAverages = decoded && decoded.pixels_set > 0 ? decoded : null;
    if (!sample && !decodedAverages) return null;
    const rows = ["red", "green", "blue", "alpha"].map((c) => row([c,
      sample && c !== "alpha" ? fixed(sample["average_" + c]) : "—",
      decodedAverages ? fixed(decodedAverages["average_" + c]) : "—"]));
    return table("Average color", [row(["channel",
      "report's sample" + (sample ? " (" + plural(sample.pixels, "pixel") + " of bytes read " +
                           "straight through, row padding included)" : ""),
      "decoded picture" + (decodedAverages ? " (" + plural(decodedAverages.pixels_set, "pixel") +
                           " set)" : "")], true)].concat(rows), "averages");
  }

  function anomalyList(codes) {
    const known = window.QBS_ANOMALIES || {};
    const items = [];
    codes.forEach((code) => {
      const entry = known[code] || { severity: "", holds: "", why: "" };
      items.push(element("dt", {}, [element("span", { class: "verdict " + entry.severity,
                                                      text: entry.severity }),
                                    document.createTextNode(" " + code)]));
      const why = entry.why.charAt(0).toUpperCase() + entry.why.slice(1);
      items.push(element("dd", { text: "Holds when " + entry.holds + ". " + why + "." }));
    });
    return element("dl", { class: "anomalies" }, items);
  }

  // The palette as the decoder takes it: every entry, as the header declares its entries.
  function paletteView(palette, declared) {
    const hexOf = (e) => "#" + [e.red, e.green, e.blue]
      .map((v) => v.toString(16).toUpperCase().padStart(2, "0")).join("");
    const items = palette.map((entry, index) => {
      const swatch = element("span", { role: "img", "aria-label": hexOf(entry) });
      swatch.style.background = hexOf(entry);
      return element("li", {}, [swatch, element("div", { text: index + " " + hexOf(entry) })]);
    });
    const about = declared && declared.palette
      ? entries(palette.length) + " of " + declared.palette.entry_bytes +
        " bytes, as the " + declared.version + " header declares them" +
        (declared.palette.declared_colors !== palette.length
          ? " (it declares " + declared.palette.declared_colors + ")" : "")
      : entries(palette.length);
    return [element("p", { class: "note", text: about }),
            element("ul", { class: "swatches", id: "palette" }, items)];
  }

  // One picture is held at a time, the shown file's: a folder of large bitmaps would not fit in
  // memory otherwise. Another file's is decoded again from its File when it is shown.
  let holding = null;
  function hold(file) {
    if (holding !== null && holding !== file) letGo(holding);
    holding = file;
  }

  // The file keeps its picture's size; its pixels go back to the worker, its canvas away.
  function letGo(file) {
    if (file.picture && file.picture.rgba) {
      giveBack(file.picture.rgba.buffer);
      file.picture = { width: file.picture.width, height: file.picture.height };
    }
    file.canvas = null;
    file.readied = null;
  }

  // Most of the time of a large canvas's first drawing is its memory (11 of 13 ms for 7 million
  // pixels): the shown file's canvas is readied, at the size its header declares, while the worker
  // reads and decodes the file, and its picture drawn on it if it has that size. A size past 8
  // pixels a byte (RLE) or past the browser's largest canvas is not readied.
  function readyCanvas(file, size, { width, height }) {
    if (!(width > 0 && height > 0 && width * height <= Math.min(8 * size, 1 << 28))) return;
    file.readied = element("canvas", { width: String(width), height: String(height) });
    file.readied.getContext("2d").fillRect(0, 0, 1, 1);
  }

  async function decodeAgain(file) {
    if (file.decoding) return;
    file.decoding = true;
    try {
      const again = await inspectFile(file.name, file.blob);
      if (again.picture) file.picture = again.picture;
      else file.pictureProblem = again.pictureProblem;
    } catch (error) {
      file.pictureProblem = "No picture: " + error.message;
    }
    file.decoding = false;
    const index = files.indexOf(file);
    if (selected === index) showDetail(index);
    else letGo(file);
  }

  // The picture drawn once, on a canvas the file keeps while it is shown; its pixels go back to
  // the worker.
  function pictureCanvas(file) {
    hold(file);
    if (file.canvas) return file.canvas;
    const { width, height, rgba } = file.picture;
    const readied = file.readied;
    file.readied = null;
    const canvas = readied && readied.width === width && readied.height === height ? readied
      : element("canvas", { width: String(width), height: String(height) });
    canvas.setAttribute("aria-label", "the picture, " + width + " × " + height);
    if (width > 0 && height > 0) {
      let shown = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
      // Where the decoder left pixels unset and set none translucent, (0, 0, 0, 0) is a pixel
      // that no RLE code set or that the file ends before: it is shown in magenta, apart from
      // the checkerboard of transparency. With an alpha mask the two cannot be told apart.
      if (marksUnset(file)) {
        shown = new Uint8ClampedArray(shown);
        for (let i = 0; i < shown.length; i += 4) {
          if (shown[i + 3] === 0 && shown[i] === 0 && shown[i + 1] === 0 && shown[i + 2] === 0) {
            shown[i] = 255; shown[i + 2] = 255; shown[i + 3] = 255;
          }
        }
      }
      canvas.getContext("2d").putImageData(new ImageData(shown, width, height), 0, 0);
      giveBack(rgba.buffer);
    }
    file.picture = { width, height };
    file.canvas = canvas;
    return canvas;
  }

  function marksUnset(file) {
    const decoded = file.line.decoded;
    return Boolean(decoded && decoded.pixels_unset > 0 && !decoded.alpha_used);
  }

  function pictureView(file) {
    const box = element("div", { class: "picture" });
    if (!file.picture) {
      box.appendChild(element("p", { text: file.pictureProblem || "decoding…" }));
      return box;
    }
    if (!file.picture.rgba && !file.canvas) {
      box.appendChild(element("p", { text: "decoding…" }));
      decodeAgain(file);
      return box;
    }
    const canvas = pictureCanvas(file);
    const { width, height } = file.picture;
    // Pixels past the palette come from the worker in magenta too (a decoder draws them black).
    const pastPalette = file.codes.includes("palette_index_out_of_range");
    const marked = [marksUnset(file) ? "pixels that no RLE code set, or that the file ends before" : null,
                    pastPalette ? "pixels whose index is past the palette, which a decoder draws black" : null]
      .filter((text) => text !== null);
    const note = marked.length > 0
      ? element("p", { class: "note", id: "marked", text: "Magenta: " + marked.join("; ") + "." }) : null;
    // At first the picture fits the page (large ones scaled down to it, small ones enlarged by
    // whole pixels to some 400 pixels); the zoom buttons then set its size, and its box scrolls.
    let zoom = Math.min(1, 800 / Math.max(width, height, 1));
    while (zoom < 8 && Math.max(width, height) * zoom * 2 <= 400) zoom *= 2;
    const apply = () => { canvas.style.width = Math.max(1, Math.round(width * zoom)) + "px"; };
    canvas.classList.add("fit");
    apply();
    const zoomIn = element("button", { type: "button", text: "Zoom in" });
    const zoomOut = element("button", { type: "button", text: "Zoom out" });
    const zoomed = (factor) => () => {
      canvas.classList.remove("fit");
      zoom = Math.min(64, Math.max(1 / 64, zoom * factor));
      apply();
    };
    zoomIn.onclick = zoomed(2);
    zoomOut.onclick = zoomed(0.5);
    box.appendChild(canvas);
    return element("div", { class: "picture-view" }, [zoomIn, zoomOut, box].concat(note ? [note] : []));
  }

  function showDetail(index) {
    selected = index;
    Array.from(list.children).forEach((item) => {
      const mine = Number(item.dataset.index) === index;
      item.setAttribute("aria-selected", String(mine));
      item.tabIndex = mine ? 0 : -1;
    });
    const file = files[index];
    detail.hidden = false;
    detail.replaceChildren();
    const verdict = verdictOf(file);
    detail.appendChild(element("h2", { text: file.name }));
    if (file.problem) {
      detail.appendChild(element("p", { class: "message", text: file.problem }));
      return;
    }
    detail.appendChild(element("p", { class: "verdict " + verdict.kind, id: "verdict",
                                      text: "Verdict: " + verdict.text }));
    if (!file.done) return;
    const line = file.line;
    if (line.members) {
      // An OS/2 bitmap array: its report is the error line, and its verdict its bitmaps'.
      detail.appendChild(element("p", { class: "message info", id: "problem",
        text: "This file is an OS/2 bitmap array of " + plural(line.members.length, "bitmap") +
              ", which the report, made for one bitmap, takes for no bitmap: " + line.error.message }));
      if (file.codes.length > 0) detail.appendChild(anomalyList(file.codes));
      detail.appendChild(element("h3", { text: "Bitmaps in the array" }));
      detail.appendChild(membersTable(line.members));
    } else if (line.status !== "ok" && !line.header) {
      detail.appendChild(element("p", { class: "message", id: "problem",
        text: (notABitmap(line) ? "This file is not a Windows bitmap. "
                                : "This bitmap is cut short before its info header ends. ") +
              line.error.message }));
    } else {
      if (line.status !== "ok") {
        // A header shorter than the 40 bytes the report reads: the report fails, the rest is read.
        detail.appendChild(element("p", { class: "message info", id: "problem",
          text: "The report fails on this bitmap (" + line.error.message + "): it reads 40 bytes " +
                "of info header, and this one declares " + line.header.size + ". Read as it " +
                "declares itself:" }));
      }
      if (file.codes.length > 0) detail.appendChild(anomalyList(file.codes));
      // The picture and what the decoder found in it first, then the headers it was read by.
      detail.appendChild(element("h3", { text: "Picture" }));
      if (line.decoded && line.decoded.status === "not_decoded") {
        detail.appendChild(element("p", { class: "message", id: "not-decoded",
          text: "No pixel of this bitmap was looked at: " + line.decoded.reason + "." }));
      }
      const averages = averagesTable(line.sample, line.decoded);
      detail.appendChild(element("div", { class: "tables" }, [pictureView(file),
        decodedTable(line.decoded)].concat(averages ? [averages] : [])));
      if (file.palette && file.palette.length > 0) {
        detail.appendChild(element("h3", { text: "Palette" }));
        paletteView(file.palette, line.header).forEach((node) => detail.appendChild(node));
      }
      detail.appendChild(element("h3", { text: "Headers" }));
      const profile = line.header.v5 && line.header.v5.profile;
      detail.appendChild(element("div", { class: "tables" }, [
        headerTable(line.info_header || {}, line.header),
        fieldTable("File header", line.file_header)]
        .concat(line.header.v4 ? [colorSpaceTable(line.header.v4, line.header.v5)] : [])
        .concat(profile ? [fieldTable("Embedded color profile (ICC)", profile)] : [])));
    }
    const saveText = element("button", { type: "button", text: "Save " + baseName(file.name) + ".txt" });
    saveText.onclick = () => save(baseName(file.name) + ".txt", file.text, "text/plain");
    detail.appendChild(element("h3", { text: "Report" }));
    detail.appendChild(element("p", { class: "note", id: "report-status",
      text: line.status === "ok" ? "The report is written in full."
                                 : "The report is the one error line." }));
    detail.appendChild(saveText);
    detail.appendChild(element("pre", { id: "report", text: file.text }));
    detail.appendChild(element("h3", { text: "JSON" }));
    detail.appendChild(element("pre", { id: "json", text: file.json }));
  }

  function baseName(name) { return name.slice(name.lastIndexOf("/") + 1); }

  // --- The list: counts, sorting, filtering, and the arrow keys. ---
  const WORST_FIRST = { failed: 0, error: 1, warning: 2, ok: 3, pending: 4 };
  const byName = (a, b) => (files[a].name < files[b].name ? -1 : files[a].name > files[b].name ? 1 : a - b);
  const ORDERS = {
    added: (a, b) => a - b,
    name: byName,
    verdict: (a, b) => WORST_FIRST[verdictOf(files[a]).kind] - WORST_FIRST[verdictOf(files[b]).kind] ||
                       byName(a, b),
  };

  function listItem(index) {
    const file = files[index];
    const verdict = verdictOf(file);
    const item = element("li", { role: "option", tabindex: index === selected ? "0" : "-1",
                                 "aria-selected": String(index === selected), "data-index": String(index) },
      [element("span", { class: "verdict " + verdict.kind, text: verdict.text }),
       element("span", { class: "name", text: file.name })]);
    item.onclick = () => showDetail(index);
    return item;
  }

  function showCounts() {
    const count = (kind) => files.filter((f) => verdictOf(f).kind === kind).length;
    const pending = count("pending");
    document.getElementById("counts").textContent =
      plural(files.length, "file") + ": " + count("ok") + " ok, " + plural(count("warning"), "warning") +
      ", " + plural(count("error"), "error") + ", " + count("failed") + " failed" +
      (pending > 0 ? " (" + pending + " analysing)" : "");
  }

  let scheduled = null;
  function showList() {
    scheduled = null;
    const focused = list.contains(document.activeElement);
    const shown = files.map((_, i) => i)
      .filter((i) => filterBy.value === "all" || verdictOf(files[i]).kind === filterBy.value)
      .sort(ORDERS[sortBy.value]);
    list.replaceChildren(...shown.map(listItem));
    if (focused) {
      const item = list.querySelector('[aria-selected="true"]') || list.firstElementChild;
      if (item) item.focus();
    }
    showCounts();
    document.body.dataset.done = String(files.filter((f) => f.done || f.problem).length);
  }
  // Many files finish close together: the list is laid out once for all that finish at once.
  function listChanged() {
    if (scheduled === null) scheduled = setTimeout(showList, files.length > 200 ? 100 : 0);
  }
  sortBy.onchange = showList;
  filterBy.onchange = showList;

  list.addEventListener("keydown", (event) => {
    const items = Array.from(list.children);
    const at = items.indexOf(document.activeElement);
    const go = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 }[event.key];
    if (go !== undefined && items.length > 0) {
      event.preventDefault();
      const item = items[Math.max(0, Math.min(items.length - 1, go))];
      showDetail(Number(item.dataset.index));
      item.focus();
    } else if ((event.key === "Enter" || event.key === " ") && at >= 0) {
      event.preventDefault();
      showDetail(Number(items[at].dataset.index));
    }
  });

  function finished(index) {
    listChanged();
    if (selected === index) showDetail(index);
  }

  async function addFile(name, blob) {
    const index = files.length;
    const file = { name, done: false };
    files.push(file);
    // Asked for first: the worker reads while the page lays out the file as pending.
    const inspection = inspectFile(name, blob, selected === index
      ? (size) => { if (selected === index && !file.done) readyCanvas(file, blob.size, size); } : null);
    document.getElementById("batch").hidden = false;
    listChanged();
    if (selected === index) showDetail(index);
    try {
      Object.assign(file, await inspection);
      file.line = JSON.parse(file.json);
      file.blob = blob;
      file.done = true;
      if (selected !== index) letGo(file);  // see hold
      if (!file.picture) file.readied = null;
    } catch (error) {
      file.readied = null;
      file.problem = "Cannot analyse this file: " + error.message;
    }
    finished(index);
  }

  // The first file of each new choice or drop is the one shown.
  function addAll(entries) {
    if (entries.length > 0) selected = files.length;
    entries.forEach(([name, blob]) => addFile(name, blob));
  }

  function fromInput(input) {
    addAll(Array.from(input.files).map((f) => [f.webkitRelativePath || f.name, f]));
    input.value = "";
  }
  document.getElementById("files").onchange = (e) => fromInput(e.target);
  document.getElementById("folder").onchange = (e) => fromInput(e.target);

  // A dropped folder is walked where the browser offers its entries.
  function walk(entry, prefix, out) {
    return new Promise((resolve) => {
      if (entry.isFile) {
        entry.file((f) => { out.push([prefix + entry.name, f]); resolve(); }, () => resolve());
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        const all = [];
        const more = () => reader.readEntries((batch) => {
          if (batch.length === 0) {
            all.sort((a, b) => (a.name < b.name ? -1 : 1));
            Promise.all(all.map((e) => walk(e, prefix + entry.name + "/", out))).then(resolve);
          } else { all.push(...batch); more(); }
        }, () => resolve());
        more();
      } else resolve();
    });
  }

  const drop = document.getElementById("drop");
  drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", async (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    const items = Array.from(e.dataTransfer.items || []);
    const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null));
    if (entries.length > 0 && entries.every((x) => x)) {
      const out = [];
      for (const entry of entries) await walk(entry, "", out);
      addAll(out);
    } else {
      addAll(Array.from(e.dataTransfer.files).map((f) => [f.name, f]));
    }
  });
  drop.addEventListener("keydown", (e) => {
    if (e.key === "Enter" || e.key === " ") { e.preventDefault(); document.getElementById("files").click(); }
  });

  document.getElementById("save-jsonl").onclick = () =>
    save("bitmaps.jsonl", files.filter((f) => f.json).map((f) => f.json).join(""), "application/x-ndjson");
  document.getElementById("save-csv").onclick = () => {
    const rows = files.filter((f) => f.csv);
    if (rows.length === 0) return;
    const header = rows[0].csv.slice(0, rows[0].csv.indexOf("\r\n") + 2);
    save("bitmaps.csv", header + rows.map((f) => f.csv.slice(header.length)).join(""), "text/csv");
  };
})();
