// The inspector page in headless Chromium, opened from file:// as a reader would open it: its
// reports equal bmpreport's bytes for every corpus file, its picture is the decoder's, several
// files and a folder's worth go through at once, a non-bitmap is told as such, a 5000 x 5000 bitmap
// leaves the page responsive, and no request leaves the page.
//
// Usage: node inspector_test.js --page DIR/index.html --modules NODE_MODULES --chromium PATH
//          --corpus DIR --work DIR --python PYTHON -- BMPREPORT...
// PYTHON hashes the page's pictures with the system's libxxhash (Debian's libxxhash0, which
// libxxhash-dev brings), so that each is held to the rgba_xxh128 of bmpreport's JSON.
// Exits 77 (skipped) with a message when playwright-core or the browser is missing.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");

const SKIPPED = 77;
const options = { bmpreport: [] };
{
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i++) {
    if (args[i] === "--") { options.bmpreport = args.slice(i + 1); break; }
    options[args[i].replace(/^--/, "")] = args[++i];
  }
}

function skip(message) {
  console.log("skipped: " + message);
  process.exit(SKIPPED);
}

let chromium;
try {
  ({ chromium } = require(path.join(path.resolve(options.modules), "playwright-core")));
} catch (error) {
  skip("playwright-core is not installed in " + options.modules +
       " (npm install --prefix " + path.dirname(options.modules) + " playwright-core)");
}
if (!fs.existsSync(options.chromium)) skip("no browser at " + options.chromium + " (Debian's chromium)");
if (!fs.existsSync(options.corpus)) skip("no bitmap corpus at " + options.corpus);

const results = { passed: 0, failed: 0 };
function check(condition, what) {
  if (condition) results.passed++;
  else { results.failed++; console.log("FAIL: " + what); }
}

// bmpreport's standard output for ARGS, run from the corpus folder so that its paths are NAME.
function bmpreport(args, cwd) {
  return new Promise((resolve) => {
    childProcess.execFile(options.bmpreport[0], options.bmpreport.slice(1).concat(args),
      { cwd: cwd || options.corpus, encoding: "buffer", maxBuffer: 1 << 28 },
      (error, stdout) => resolve(stdout.toString("utf8")));
  });
}

async function inBatches(items, size, work) {
  const out = [];
  for (let i = 0; i < items.length; i += size) {
    out.push(...await Promise.all(items.slice(i, i + size).map(work)));
  }
  return out;
}

function corpusFiles() {
  const names = [];
  const walk = (relative) => {
    for (const entry of fs.readdirSync(path.join(options.corpus, relative), { withFileTypes: true })
      .sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const name = relative ? relative + "/" + entry.name : entry.name;
      if (entry.isDirectory()) walk(name);
      else if (entry.isFile()) names.push(name);
    }
  };
  walk("");
  return names;
}

// A 24-bit bottom-up bitmap of width x height, rows of a gradient.
function largeBitmap(width, height) {
  const row = Math.ceil((width * 3) / 4) * 4;
  const data = Buffer.alloc(54 + row * height);
  data.write("BM", 0, "latin1");
  data.writeUInt32LE(data.length, 2);
  data.writeUInt32LE(54, 10);
  data.writeUInt32LE(40, 14);
  data.writeInt32LE(width, 18);
  data.writeInt32LE(height, 22);
  data.writeUInt16LE(1, 26);
  data.writeUInt16LE(24, 28);
  data.writeUInt32LE(row * height, 34);
  for (let y = 0; y < height; y++) {
    const start = 54 + y * row;
    for (let x = 0; x < width; x++) {
      data[start + x * 3] = x & 255;
      data[start + x * 3 + 1] = y & 255;
      data[start + x * 3 + 2] = (x + y) & 255;
    }
  }
  return data;
}

// A folder holding sub/x.bmp, the two bytes "BM".
async function shortFileFolder() {
  const folder = path.join(options.work, "short");
  fs.mkdirSync(path.join(folder, "sub"), { recursive: true });
  fs.writeFileSync(path.join(folder, "sub", "x.bmp"), Buffer.from("BM", "latin1"));
  return folder;
}

// XXH3-128 of each file named, by the system's libxxhash through Python's ctypes: one line of 32
// hex digits (the high 64 bits first) per file, as the JSON's rgba_xxh128 spells it.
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

function xxh128OfFiles(paths) {
  const out = childProcess.execFileSync(options.python, ["-c", XXH128_SCRIPT].concat(paths),
                                        { encoding: "utf8" });
  return out.split("\n").filter((line) => line.length > 0);
}

// The decode() picture, top row first, as the hash takes it: bottom row first.
function bottomRowFirst(rgba, width, height) {
  const flipped = Buffer.alloc(rgba.length);
  const row = width * 4;
  for (let y = 0; y < height; y++) rgba.copy(flipped, (height - 1 - y) * row, y * row, (y + 1) * row);
  return flipped;
}

// The page's decode() of the file NAME with BYTES, its RGBA as a Buffer.
async function pageDecode(page, name, bytes) {
  const picture = await page.evaluate(async ([fileName, data]) => {
    const p = await window.QuorlinBMPStats.decode(fileName, new Uint8Array(data));
    let text = "";
    for (let i = 0; i < p.rgba.length; i += 32768) {
      text += String.fromCharCode.apply(null, p.rgba.subarray(i, i + 32768));
    }
    return { width: p.width, height: p.height, rgba: btoa(text) };
  }, [name, Array.from(bytes)]);
  return { width: picture.width, height: picture.height, rgba: Buffer.from(picture.rgba, "base64") };
}

// Every corpus file whose JSON has a picture hash is shown in a page of its own: the picture of its
// decode() hashes to bmpreport's rgba_xxh128, and the canvas holds that picture. A canvas keeps its
// pixels premultiplied by alpha, so a translucent pixel reads back within that rounding, a
// transparent one as (0, 0, 0, 0); unset pixels are shown marked where the page says it marks them.
async function checkCorpusPictures(context, names, lines) {
  const hashed = names.map((name, i) => [name, lines[i]])
    .filter(([, line]) => line.decoded && line.decoded.rgba_xxh128);
  check(hashed.length > 0, "some corpus files have a picture hash");
  const page = await context.newPage();
  page.on("pageerror", (error) => check(false, "page error: " + error.message));
  await page.goto("file://" + path.resolve(options.page));
  await page.waitForFunction(() => window.QuorlinBMPStats !== undefined);

  const folder = path.join(options.work, "pictures");
  fs.mkdirSync(folder, { recursive: true });
  const dumps = [];
  for (let i = 0; i < hashed.length; i++) {
    const [name] = hashed[i];
    const picture = await pageDecode(page, name, fs.readFileSync(path.join(options.corpus, name)));
    const dump = path.join(folder, i + ".rgba");
    fs.writeFileSync(dump, bottomRowFirst(picture.rgba, picture.width, picture.height));
    dumps.push(dump);
  }
  const hashes = xxh128OfFiles(dumps);
  hashed.forEach(([name, line], i) => {
    check(hashes[i] === line.decoded.rgba_xxh128, name + ": decode() hashes to " + hashes[i] +
          ", bmpreport's JSON says " + line.decoded.rgba_xxh128);
  });

  await page.setInputFiles("#files", hashed.map(([name]) => path.join(options.corpus, name)));
  await page.waitForFunction((n) => document.body.dataset.done === String(n), hashed.length,
                             { timeout: 120000 });
  for (let i = 0; i < hashed.length; i++) {
    const [name, line] = hashed[i];
    await page.click(`#list li:nth-child(${i + 1})`);
    await page.waitForSelector(".picture canvas");
    const bytes = Array.from(fs.readFileSync(path.join(options.corpus, name)));
    const marked = line.decoded.pixels_unset > 0 && !line.decoded.alpha_used;
    const same = await page.evaluate(async ([fileName, data, markUnset]) => {
      const canvas = document.querySelector(".picture canvas");
      const picture = await window.QuorlinBMPStats.decode(fileName, new Uint8Array(data));
      if (picture.width !== canvas.width || picture.height !== canvas.height) return "size";
      const shown = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const want = picture.rgba;
      for (let p = 0; p < want.length; p += 4) {
        const alpha = want[p + 3];
        let expected = [want[p], want[p + 1], want[p + 2], alpha];
        let slack = 0;
        if (alpha === 0) expected = markUnset ? [255, 0, 255, 255] : [0, 0, 0, 0];
        else if (alpha < 255) slack = 255 / (2 * alpha) + 1;
        for (let c = 0; c < 4; c++) {
          if (Math.abs(shown[p + c] - expected[c]) > slack) {
            return "pixel " + p / 4 + ": " + Array.from(shown.slice(p, p + 4)) + " for " +
                   Array.from(want.slice(p, p + 4));
          }
        }
      }
      return "same";
    }, [name, bytes, marked]).catch((error) => String(error));
    check(same === "same", name + ": the canvas holds the decoded picture (" + same + ")");
  }
  await page.close();
  return hashed.length;
}

async function main() {
  const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--disable-extensions", "--no-first-run",
                "--disable-features=Translate,MediaRouter", "--metrics-recording-only"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath: options.chromium, headless: true, args });
  const context = await browser.newContext({ acceptDownloads: true });
  const requests = [];
  context.on("request", (request) => {
    if (!/^(file|data|blob):/.test(request.url())) requests.push(request.url());
  });
  await context.route(/^(?!file:|data:|blob:)/, (route) => {
    requests.push(route.request().url());
    route.abort();
  });
  const page = await context.newPage();
  page.on("pageerror", (error) => check(false, "page error: " + error.message));
  await page.goto("file://" + path.resolve(options.page));
  await page.waitForFunction(() => window.QuorlinBMPStats !== undefined);

  // Every corpus file through the interface: the text report and the JSON line, byte for byte.
  const names = corpusFiles();
  check(names.length > 0, "the corpus has files");
  const native = await inBatches(names, 4, async (name) =>
    [await bmpreport([name]), await bmpreport(["--format", "json", name])]);
  for (let i = 0; i < names.length; i++) {
    const bytes = Array.from(fs.readFileSync(path.join(options.corpus, names[i])));
    const [text, json] = await page.evaluate(async ([name, data]) => {
      const api = window.QuorlinBMPStats;
      const b = new Uint8Array(data);
      return [await api.analyze(name, b, "text"), await api.analyze(name, b, "json")];
    }, [names[i], bytes]);
    check(text === native[i][0], names[i] + ": the page's text report differs from bmpreport's" +
          (process.env.QBS_SHOW_DIFFERENCES ? "\n" + JSON.stringify([text.slice(0, 200), native[i][0].slice(0, 200)]) : ""));
    check(json === native[i][1], names[i] + ": the page's JSON differs from bmpreport's");
  }
  const pictures = await checkCorpusPictures(context, names,
                                             native.map(([, json]) => JSON.parse(json)));
  console.log(pictures + " corpus pictures held to bmpreport's rgba_xxh128 and to the canvas");
  const csv = await page.evaluate(async () => window.QuorlinBMPStats.analyze(
    "x.bmp", new Uint8Array([66, 77]), "csv"));
  check(csv.startsWith("path,") && csv.endsWith("\r\n"), "CSV: a header row and a row");
  const checkLine = await page.evaluate(async () => window.QuorlinBMPStats.analyze(
    "sub/x.bmp", new Uint8Array([66, 77]), "check"));
  check(checkLine === await bmpreport(["--check", "sub/x.bmp"], await shortFileFolder()),
        "check: the line of bmpreport --check: " + JSON.stringify(checkLine));
  // Names that would reach outside the module's fresh folder are refused.
  for (const name of ["../x.bmp", "/x.bmp", "a/../../x.bmp", "a//x.bmp", ""]) {
    const refused = await page.evaluate(async (n) => window.QuorlinBMPStats.analyze(
      n, new Uint8Array([66, 77]), "text").then(() => false, () => true), name);
    check(refused, "the name " + JSON.stringify(name) + " is refused");
  }

  // Several files chosen at once, each shown with its verdict; the picture on the canvas is the
  // decoder's picture, pixel for pixel where the picture is opaque.
  const chosen = ["g/pal8.bmp", "g/rgb24.bmp", "g/pal4rle.bmp", "b/badplanes.bmp"].map((n) => path.join(options.corpus, n))
    .filter((p) => fs.existsSync(p));
  const notBitmap = path.join(options.work, "notes.txt");
  fs.mkdirSync(options.work, { recursive: true });
  fs.writeFileSync(notBitmap, "Notes: this file is plain text, not a bitmap.\n");
  await page.setInputFiles("#files", chosen.concat([notBitmap]));
  await page.waitForFunction((n) => document.body.dataset.done === String(n), chosen.length + 1);
  const items = await page.$$eval("#list li", (lis) => lis.map((li) => li.textContent));
  check(items.length === chosen.length + 1, "one list entry per chosen file");
  for (let i = 0; i < chosen.length; i++) {
    await page.click(`#list li:nth-child(${i + 1})`);
    const name = path.basename(chosen[i]);
    const shown = await page.textContent("#report");
    check(shown === await bmpreport([name], path.dirname(chosen[i])),
          name + ": the shown report is bmpreport's");
    const bytes = Array.from(fs.readFileSync(chosen[i]));
    const same = await page.evaluate(async ([fileName, data]) => {
      const canvas = document.querySelector(".picture canvas");
      if (!canvas) return "no canvas";
      const picture = await window.QuorlinBMPStats.decode(fileName, new Uint8Array(data));
      const shownPixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      if (picture.width !== canvas.width || picture.height !== canvas.height) return "size";
      // Opaque pixels read back exactly; the page marks unset RLE pixels in a colour of its own.
      for (let p = 0; p < shownPixels.length; p++) {
        if (picture.rgba[p - (p % 4) + 3] === 255 && shownPixels[p] !== picture.rgba[p]) return "pixel " + p;
      }
      return "same";
    }, [name, bytes]).catch((error) => String(error));
    check(same === "same", name + ": the canvas holds the decoded picture (" + same + ")");
  }
  // An anomaly is explained in the words of docs/formats.md's table.
  const planes = chosen.findIndex((p) => p.endsWith("badplanes.bmp"));
  if (planes >= 0) {
    await page.click(`#list li:nth-child(${planes + 1})`);
    const explained = await page.textContent(".anomalies");
    check(explained.includes("planes_not_one") &&
          explained.includes("color planes is not 1") &&
          explained.includes("The field is always 1. Decoders that multiply by it compute wrong sizes."),
          "planes_not_one is explained as docs/formats.md explains it: " + explained);
  }

  // The saved JSON Lines and CSV of the files chosen: bmpreport's lines for them, in order.
  const saved = async (button) => {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
    return fs.readFileSync(await download.path(), "utf8");
  };
  const chosenNames = chosen.map((p) => path.basename(p));
  const nativeLines = await Promise.all(chosenNames.map((n, i) =>
    bmpreport(["--format", "json", n], path.dirname(chosen[i]))));
  check((await saved("#save-jsonl")).startsWith(nativeLines.join("")),
        "the saved JSON Lines begin with bmpreport's lines of the chosen files");
  const nativeRows = await Promise.all(chosenNames.map((n, i) =>
    bmpreport(["--format", "csv", n], path.dirname(chosen[i]))));
  const header = nativeRows[0].slice(0, nativeRows[0].indexOf("\r\n") + 2);
  check((await saved("#save-csv")).startsWith(header + nativeRows.map((r) => r.slice(header.length)).join("")),
        "the saved CSV is bmpreport's header row and the chosen files' rows");

  await page.click(`#list li:nth-child(${chosen.length + 1})`);
  const problem = await page.textContent("#problem");
  check(/not a Windows bitmap/.test(problem), "a non-bitmap is told as such: " + problem);

  // Files dropped, as a drop event with its files.
  const dropped = await page.evaluate(async () => {
    const before = document.querySelectorAll("#list li").length;
    const transfer = new DataTransfer();
    for (const name of ["a.bmp", "b.bmp"]) transfer.items.add(new File([new Uint8Array([66, 77, 0])], name));
    document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true }));
    await new Promise((resolve) => {
      const wait = () => (Number(document.body.dataset.done) >= before + 2 ? resolve() : setTimeout(wait, 20));
      wait();
    });
    return document.querySelectorAll("#list li").length - before;
  });
  check(dropped === 2, "two dropped files are listed");

  // A top-down RLE8 picture of 4097 x 4097, 66 segments of rows for the decoder's second pass:
  // decode() gives it whole, every pixel unset.
  const topDown = Buffer.alloc(54 + 8 + 2);
  topDown.write("BM", 0, "latin1");
  topDown.writeUInt32LE(topDown.length, 2);
  topDown.writeUInt32LE(62, 10);
  topDown.writeUInt32LE(40, 14);
  topDown.writeInt32LE(4097, 18);
  topDown.writeInt32LE(-4097, 22);
  topDown.writeUInt16LE(1, 26);
  topDown.writeUInt16LE(8, 28);
  topDown.writeUInt32LE(1, 30);
  topDown.writeUInt32LE(2, 46);
  topDown[54 + 4] = 255;  // palette: black, blue; then the stream: end of bitmap
  topDown[62 + 1] = 1;
  const shape = await page.evaluate(async (data) => window.QuorlinBMPStats.decode(
    "top-down.bmp", new Uint8Array(data)).then(
      (picture) => picture.width + " x " + picture.height + ", " +
                   (picture.rgba.every((byte) => byte === 0) ? "unset" : "set"),
      (error) => error.message),
    Array.from(topDown));
  check(shape === "4097 x 4097, unset", "a top-down RLE picture is handed over whole: " + shape);

  // A 5000 x 5000 bitmap (75 MB): the page keeps answering while the worker reads it.
  const large = path.join(options.work, "large.bmp");
  fs.writeFileSync(large, largeBitmap(5000, 5000));
  const before = Number(await page.evaluate(() => document.body.dataset.done));
  await page.evaluate(() => {
    window.__gaps = [];
    let last = performance.now();
    window.__ticker = setInterval(() => {
      const now = performance.now();
      window.__gaps.push(now - last);
      last = now;
    }, 20);
  });
  const started = Date.now();
  await page.setInputFiles("#files", [large]);
  await page.waitForFunction((n) => Number(document.body.dataset.done) === n, before + 1,
                             { timeout: 120000 });
  const longest = await page.evaluate(() => { clearInterval(window.__ticker); return Math.max(...window.__gaps); });
  check(longest < 1000, "the page answered every second while a 5000 x 5000 bitmap was read (" +
        Math.round(longest) + " ms at most)");
  const verdict = await page.textContent("#verdict");
  check(/ok/.test(verdict), "the large bitmap is ok: " + verdict);
  console.log("5000 x 5000 bitmap: " + (Date.now() - started) + " ms to the verdict and picture");

  check(requests.length === 0, "no request leaves the page: " + requests.join(", "));
  await browser.close();
  console.log(`${results.passed} passed, ${results.failed} failed`);
  process.exit(results.failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log("FAIL: " + (error && error.stack ? error.stack : error));
  process.exit(1);
});
