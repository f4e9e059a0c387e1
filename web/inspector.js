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
    const { id, result, error } = event.data;
    const call = pending.get(id);
    pending.delete(id);
    if (error !== undefined) call.reject(new Error(error));
    else call.resolve(result);
  };
  function ask(message) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      worker.postMessage(Object.assign({ id }, message));
    });
  }
  function asBytes(bytes) {
    return bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  }

  window.QuorlinBMPStats = {
    // The text that `bmpreport --format FORMAT NAME` writes (FORMAT text, json or csv), or
    // `bmpreport --check NAME` (check), for a file NAME holding bytes.
    analyze(name, bytes, format) {
      return ask({ op: "analyze", name, bytes: asBytes(bytes), format: format || "text" });
    },
    // The picture as the core decodes it: { width, height, rgba }, RGBA bytes, top row first,
    // pixels no code set (0, 0, 0, 0).
    decode(name, bytes) {
      return ask({ op: "decode", name, bytes: asBytes(bytes) });
    },
  };

  // --- The display. ---
  const files = [];  // { name, bytes, text, json, csv, line, picture, problem }
  const list = document.getElementById("list");
  const detail = document.getElementById("detail");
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

  function verdictOf(file) {
    if (!file.line) return { kind: "pending", text: "analysing…" };
    if (file.line.status !== "ok") {
      return { kind: "failed",
               text: ["not_a_bitmap", "cannot_read_file_header"].includes(file.line.error.kind)
                 ? "not a bitmap" : "failed" };
    }
    // The worst code's severity, as bmpreport --check tells it, with the count of each kind.
    const known = window.QBS_ANOMALIES || {};
    const count = (kind) => file.line.anomalies.filter((c) => (known[c] || {}).severity === kind).length;
    const counts = [[count("error"), "error"], [count("warning"), "warning"]]
      .filter(([n]) => n > 0).map(([n, kind]) => n + " " + kind + (n === 1 ? "" : "s"));
    const kind = file.line.severity || "ok";
    return { kind, text: counts.length > 0 ? kind + " (" + counts.join(", ") + ")" : kind };
  }

  function row(cells, header) {
    return element("tr", {}, cells.map((text, i) =>
      element(i === 0 || header ? "th" : "td",
              i === 0 && !header ? { scope: "row", text } : { text })));
  }

  function fieldTable(caption, object) {
    const rows = Object.entries(object || {}).filter(([, v]) => v === null || typeof v !== "object")
      .map(([key, value]) => row([key, String(value)]));
    return element("table", {}, [element("caption", { text: caption })].concat(rows));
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
      return value.colors + " of " + value.declared_colors + " colours, " + value.entry_bytes +
             " bytes each, at byte " + value.offset;
    }
    if (key === "v4") {
      return "colour space " + hex(value.color_space_type) + ", endpoints " +
             JSON.stringify(value.endpoints) + ", gamma " + value.gamma.join(" ");
    }
    if (key === "v5") {
      return "intent " + value.intent + ", profile of " + value.profile_size + " bytes at " +
             value.profile_offset;
    }
    return String(value);
  }

  // The info header as the report reads it (its 40 bytes as stored) beside the header as its size
  // declares it; a field one of them lacks is a dash.
  function headerTable(stored, declared) {
    const keys = Object.keys(declared || {});
    Object.keys(stored).forEach((k) => { if (!keys.includes(k)) keys.push(k); });
    const rows = keys.map((key) => row([key, key in stored ? String(stored[key]) : "—",
                                        declared ? declaredValue(key, declared[key]) : "—"]));
    return element("table", { class: "header" }, [
      element("caption", { text: "Info header" }),
      row(["field", "as stored (40 bytes)", "as declared"], true)].concat(rows));
  }

  function decodedTable(decoded) {
    if (!decoded) return fieldTable("Decoded picture", { status: "not read" });
    const shown = Object.assign({}, decoded);
    Object.keys(shown).forEach((k) => { if (shown[k] === null) shown[k] = "—"; });
    ["average_red", "average_green", "average_blue", "average_alpha"].forEach((k) => {
      if (typeof shown[k] === "number") shown[k] = shown[k].toFixed(2);
    });
    return fieldTable("Decoded picture", shown);
  }

  function anomalyList(line) {
    const known = window.QBS_ANOMALIES || {};
    const items = [];
    line.anomalies.forEach((code) => {
      const entry = known[code] || { severity: "", holds: "", why: "" };
      items.push(element("dt", {}, [element("span", { class: "verdict " + entry.severity,
                                                      text: entry.severity }),
                                    document.createTextNode(" " + code)]));
      const why = entry.why.charAt(0).toUpperCase() + entry.why.slice(1);
      items.push(element("dd", { text: "Holds when " + entry.holds + ". " + why + "." }));
    });
    return element("dl", { class: "anomalies" }, items);
  }

  function paletteSwatches(palette) {
    const items = palette.listed.map((entry, index) => {
      const swatch = element("span", { role: "img", "aria-label": entry.hex });
      swatch.style.background = entry.hex;
      return element("li", {}, [swatch, element("div", { text: index + " " + entry.hex })]);
    });
    return element("ul", { class: "swatches" }, items);
  }

  function pictureView(file) {
    const box = element("div", { class: "picture" });
    if (!file.picture) {
      box.appendChild(element("p", { text: file.pictureProblem || "decoding…" }));
      return box;
    }
    const { width, height, rgba } = file.picture;
    let note = null;
    const canvas = element("canvas", { width: String(width), height: String(height),
                                       "aria-label": "the picture, " + width + " × " + height });
    if (width > 0 && height > 0) {
      const shown = new Uint8ClampedArray(rgba);
      // Where the decoder left pixels unset and set none translucent, (0, 0, 0, 0) is a pixel
      // that no RLE code set or that the file ends before: it is shown in magenta, apart from
      // the checkerboard of transparency. With an alpha mask the two cannot be told apart.
      const decoded = file.line && file.line.decoded;
      const markUnset = Boolean(decoded && decoded.pixels_unset > 0 && !decoded.alpha_used);
      if (markUnset) {
        for (let i = 0; i < shown.length; i += 4) {
          if (shown[i + 3] === 0 && shown[i] === 0 && shown[i + 1] === 0 && shown[i + 2] === 0) {
            shown[i] = 255; shown[i + 2] = 255; shown[i + 3] = 255;
          }
        }
      }
      canvas.getContext("2d").putImageData(new ImageData(shown, width, height), 0, 0);
      if (markUnset) {
        note = element("p", { class: "note",
          text: "Magenta: pixels that no RLE code set, or that the file ends before." });
      }
    }
    // Large pictures are scaled down to fit; the zoom buttons enlarge to whole pixels.
    let zoom = Math.min(1, 800 / Math.max(width, height, 1));
    // Small pictures start enlarged, by whole pixels, to some 400 pixels at most.
    while (zoom < 8 && Math.max(width, height) * zoom * 2 <= 400) zoom *= 2;
    const apply = () => { canvas.style.width = Math.max(1, Math.round(width * zoom)) + "px"; };
    apply();
    const zoomIn = element("button", { type: "button", text: "Zoom in" });
    const zoomOut = element("button", { type: "button", text: "Zoom out" });
    zoomIn.onclick = () => { zoom = Math.min(64, zoom * 2); apply(); };
    zoomOut.onclick = () => { zoom = Math.max(1 / 64, zoom / 2); apply(); };
    box.appendChild(canvas);
    return element("div", {}, [zoomIn, zoomOut, box].concat(note ? [note] : []));
  }

  function showDetail(index) {
    selected = index;
    Array.from(list.children).forEach((item, i) => item.setAttribute("aria-selected", String(i === index)));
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
    if (!file.line) return;
    if (file.line.status !== "ok") {
      // Too short for a file header, or without the magic BM: not a bitmap at all.
      const notBitmap = ["not_a_bitmap", "cannot_read_file_header"].includes(file.line.error.kind);
      detail.appendChild(element("p", { class: "message", id: "problem",
        text: (notBitmap ? "This file is not a Windows bitmap. "
                         : "This bitmap is cut short before its info header ends. ") +
              file.line.error.message }));
    } else {
      if (file.line.anomalies.length > 0) detail.appendChild(anomalyList(file.line));
      // The picture and what the decoder found in it first, then the headers it was read by.
      detail.appendChild(element("h3", { text: "Picture" }));
      detail.appendChild(element("div", { class: "tables" }, [pictureView(file),
                                                              decodedTable(file.line.decoded)]));
      if (file.line.palette && file.line.palette.listed.length > 0) {
        detail.appendChild(element("h3", { text: "Palette" }));
        detail.appendChild(paletteSwatches(file.line.palette));
      }
      detail.appendChild(element("h3", { text: "Headers" }));
      detail.appendChild(element("div", { class: "tables" }, [
        headerTable(file.line.info_header, file.line.header),
        fieldTable("File header", file.line.file_header)]));
    }
    const saveText = element("button", { type: "button", text: "Save " + baseName(file.name) + ".txt" });
    saveText.onclick = () => save(baseName(file.name) + ".txt", file.text, "text/plain");
    detail.appendChild(element("h3", { text: "Report" }));
    detail.appendChild(saveText);
    detail.appendChild(element("pre", { id: "report", text: file.text }));
    detail.appendChild(element("h3", { text: "JSON" }));
    detail.appendChild(element("pre", { id: "json", text: file.json }));
  }

  function baseName(name) { return name.slice(name.lastIndexOf("/") + 1); }

  function listItem(index) {
    const file = files[index];
    const verdict = file.problem ? { kind: "failed", text: "unreadable" } : verdictOf(file);
    const item = element("li", { role: "option", tabindex: "0", "aria-selected": "false" },
      [element("span", { class: "verdict " + verdict.kind, text: verdict.text }),
       element("span", { text: file.name })]);
    item.onclick = () => showDetail(index);
    item.onkeydown = (event) => {
      if (event.key === "Enter" || event.key === " ") { event.preventDefault(); showDetail(index); }
      if (event.key === "ArrowDown" && item.nextSibling) item.nextSibling.focus();
      if (event.key === "ArrowUp" && item.previousSibling) item.previousSibling.focus();
    };
    return item;
  }

  function refresh(index) {
    list.replaceChild(listItem(index), list.children[index]);
    if (selected === index || selected < 0) showDetail(index);
  }

  async function addFile(name, blob) {
    const index = files.length;
    const file = { name };
    files.push(file);
    list.appendChild(listItem(index));
    document.getElementById("batch").hidden = false;
    try {
      file.bytes = new Uint8Array(await blob.arrayBuffer());
      const api = window.QuorlinBMPStats;
      [file.text, file.json, file.csv] = await Promise.all(
        [api.analyze(name, file.bytes, "text"), api.analyze(name, file.bytes, "json"),
         api.analyze(name, file.bytes, "csv")]);
      file.line = JSON.parse(file.json);
      refresh(index);
      if (file.line.status === "ok") {
        try {
          file.picture = await api.decode(name, file.bytes);
        } catch (error) {
          file.pictureProblem = "No picture: " + error.message;
        }
        refresh(index);
      }
    } catch (error) {
      file.problem = "Cannot analyse this file: " + error.message;
      refresh(index);
    }
    file.bytes = null;
    document.body.dataset.done = String(files.filter((f) => f.line || f.problem).length);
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
