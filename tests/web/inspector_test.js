// The inspector page in headless Chromium, opened from file:// as a reader would open it: its
// reports equal bmpreport's bytes for every corpus file, its picture is the decoder's, several
// files and a folder's worth go through at once, a non-bitmap is told as such, a 5000 x 5000 bitmap
// leaves the page responsive, and no request leaves the page.
//
// Usage: node inspector_test.js --page DIR/index.html --modules NODE_MODULES --chromium PATH
//          --corpus DIR --work DIR --python PYTHON -- BMPREPORT...
// PYTHON hashes the page's pictures with the system's libxxhash (see corpus.cjs), so that each is
// held to the rgba_xxh128 of bmpreport's JSON.
// Exits 77 (skipped) with a message when playwright-core or the browser is missing.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const { corpusFiles, writePicture, xxh128OfFiles } = require("./corpus.cjs");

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

// A bitmap of a 40-byte header: the fields given, then the palette's entries ([red, green, blue],
// 4 bytes each, as many as colors_used says) and the pixel bytes.
function bitmapWith({ width, height, bits, compression = 0, imageSize = 0, palette = [], pixels }) {
  const offset = 54 + 4 * palette.length;
  const data = Buffer.alloc(offset + pixels.length);
  data.write("BM", 0, "latin1");
  data.writeUInt32LE(data.length, 2);
  data.writeUInt32LE(offset, 10);
  data.writeUInt32LE(40, 14);
  data.writeInt32LE(width, 18);
  data.writeInt32LE(height, 22);
  data.writeUInt16LE(1, 26);
  data.writeUInt16LE(bits, 28);
  data.writeUInt32LE(compression, 30);
  data.writeUInt32LE(imageSize, 34);
  data.writeUInt32LE(palette.length, 46);
  palette.forEach(([red, green, blue], i) => data.set([blue, green, red, 0], 54 + 4 * i));
  data.set(pixels, offset);
  return data;
}

// A 24-bit bottom-up bitmap of width x height, rows of a gradient.
function largeBitmap(width, height) {
  const row = Math.ceil((width * 3) / 4) * 4;
  const pixels = Buffer.alloc(row * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) pixels.set([x & 255, y & 255, (x + y) & 255], y * row + x * 3);
  }
  return bitmapWith({ width, height, bits: 24, imageSize: pixels.length, pixels });
}

// A folder holding sub/x.bmp, the two bytes "BM".
async function shortFileFolder() {
  const folder = path.join(options.work, "short");
  fs.mkdirSync(path.join(folder, "sub"), { recursive: true });
  fs.writeFileSync(path.join(folder, "sub", "x.bmp"), Buffer.from("BM", "latin1"));
  return folder;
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
    writePicture(dump, picture);
    dumps.push(dump);
  }
  const hashes = xxh128OfFiles(options.python, dumps);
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
    const pastPalette = line.anomalies.includes("palette_index_out_of_range");
    const same = await page.evaluate(async ([fileName, data, markUnset, markPastPalette]) => {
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
        // Black may be an index past the palette, marked (which ones, a small bitmap tells).
        if (markPastPalette && expected.join() === "0,0,0,255" && shown.slice(p, p + 4).join() === "255,0,255,255") {
          continue;
        }
        for (let c = 0; c < 4; c++) {
          if (Math.abs(shown[p + c] - expected[c]) > slack) {
            return "pixel " + p / 4 + ": " + Array.from(shown.slice(p, p + 4)) + " for " +
                   Array.from(want.slice(p, p + 4));
          }
        }
      }
      return "same";
    }, [name, bytes, marked, pastPalette]).catch((error) => String(error));
    check(same === "same", name + ": the canvas holds the decoded picture (" + same + ")");
  }
  await page.close();
  return hashed.length;
}

// The verdict word of a bmpreport --check line: ok, warning, error or failed.
function verdictOfCheckLine(line) {
  return line.slice(line.lastIndexOf(".bmp: ") + 6).split(":")[0].trim();
}

// What a person reads: the palette as the header declares it, every entry; the list's counts,
// order, filter and arrow keys; the two averages and the decoding's status named apart from the
// verdict; a bitmap whose pixels no one looked at said so.
async function checkWhatAPersonReads(context) {
  const page = await context.newPage();
  page.on("pageerror", (error) => check(false, "page error: " + error.message));
  await page.goto("file://" + path.resolve(options.page));
  await page.waitForFunction(() => window.QuorlinBMPStats !== undefined);
  const names = ["g/rgb24.bmp", "b/badplanes.bmp", "g/pal8os2.bmp", "q/pal1huffmsb.bmp", "g/pal8.bmp",
                 "x/ba-bm.bmp", "q/rgb24prof.bmp"]
    .filter((n) => fs.existsSync(path.join(options.corpus, n)));
  const notBitmap = path.join(options.work, "notes.txt");
  // 4 x 1 pixels of 8 bits, a palette of black and white, indices 0, 7, 1, 200.
  const pastPalette = path.join(options.work, "past-palette.bmp");
  const indices = bitmapWith({ width: 4, height: 1, bits: 8, palette: [[0, 0, 0], [255, 255, 255]],
                               pixels: [0, 7, 1, 200] });
  fs.writeFileSync(pastPalette, indices);
  // 2 x 1 pixels of 1 bit under a 12-byte core header, 36 bytes in all: fewer than the report reads.
  const tiny = path.join(options.work, "tiny-os2.bmp");
  fs.writeFileSync(tiny, Buffer.from([66, 77, 36, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0, 2, 0,
                                      1, 0, 1, 0, 1, 0, 0, 0, 0x33, 0x66, 0, 0, 0x40, 0, 0, 0]));
  const built = [notBitmap, pastPalette, tiny];
  await page.setInputFiles("#files", names.map((n) => path.join(options.corpus, n)).concat(built));
  await page.waitForFunction((n) => document.body.dataset.done === String(n), names.length + built.length);
  const shownNames = names.map((n) => path.basename(n)).concat(built.map((p) => path.basename(p)));
  const verdicts = await Promise.all(names.map(async (n) => verdictOfCheckLine(await bmpreport(["--check", n]))));
  verdicts.push("failed");
  for (const file of built.slice(1)) {
    verdicts.push(verdictOfCheckLine(await bmpreport(["--check", path.basename(file)], options.work)));
  }

  // A tiny OS/2 bitmap: the report fails, the rest is read as its header declares it.
  await page.click(`#list li:nth-child(${names.length + 3})`);
  await page.waitForSelector(".picture canvas");
  const tinyShown = await page.evaluate(() => ({
    problem: document.getElementById("problem").textContent,
    pixels: Array.from(document.querySelector(".picture canvas").getContext("2d").getImageData(0, 0, 2, 1).data).join(" "),
  })).catch((error) => ({ problem: String(error) }));
  check(/report fails/.test(tinyShown.problem) && tinyShown.pixels === "51 0 0 255 0 0 102 255",
        "a tiny OS/2 bitmap shows its picture: " + JSON.stringify(tinyShown));

  // An OS/2 bitmap array lists the bitmaps it holds.
  const array = names.indexOf("x/ba-bm.bmp");
  if (array >= 0) {
    await page.click(`#list li:nth-child(${array + 1})`);
    const record = JSON.parse(await bmpreport(["--format", "json", names[array]]));
    const members = await page.$$eval(".members tr", (rows) => rows.slice(1).map((r) => r.textContent));
    check(members.length === record.members.length && record.members.every((m, i) =>
            members[i].includes("byte " + m.offset) && members[i].includes(m.header.width + " × " + Math.abs(m.header.height))),
          "the array's bitmaps are listed: " + members.join(" | "));
  }
  // A v5 header's color space and embedded profile, by name.
  const profiled = names.indexOf("q/rgb24prof.bmp");
  if (profiled >= 0) {
    await page.click(`#list li:nth-child(${profiled + 1})`);
    const v5 = JSON.parse(await bmpreport(["--format", "json", names[profiled]])).header.v5;
    const shown = await page.evaluate(() => Array.from(document.querySelectorAll(".color-space, table"))
      .map((t) => t.textContent).join(" | "));
    check(shown.includes("embedded") && shown.includes(v5.intent_name) && shown.includes(v5.profile.description) &&
          shown.includes(v5.profile.pcs), "the color space and the embedded profile are shown by name");
  }

  // Indices past the palette are told from black, as unset pixels are.
  await page.click(`#list li:nth-child(${names.length + 2})`);
  await page.waitForSelector(".picture canvas");
  const pixels = await page.evaluate(() => Array.from(document.querySelector(".picture canvas")
    .getContext("2d").getImageData(0, 0, 4, 1).data).join(" "));
  const note = await page.textContent("#marked").catch(() => "none");
  check(pixels === "0 0 0 255 255 0 255 255 255 255 255 255 255 0 255 255" && /past the palette/.test(note),
        "indices past the palette are marked, black is black: " + pixels + "; " + note);

  // g/pal8os2.bmp: a core header's 256 entries of 3 bytes at byte 26, blue first, read here from
  // the file's own bytes.
  const os2 = names.indexOf("g/pal8os2.bmp");
  if (os2 >= 0) {
    const bytes = fs.readFileSync(path.join(options.corpus, names[os2]));
    const stored = [];
    for (let i = 0; i < 256; i++) {
      const at = 26 + 3 * i;
      stored.push(i + " #" + [bytes[at + 2], bytes[at + 1], bytes[at]]
        .map((v) => v.toString(16).toUpperCase().padStart(2, "0")).join(""));
    }
    await page.click(`#list li:nth-child(${os2 + 1})`);
    const swatches = await page.$$eval("#palette li", (items) => items.map((li) => li.textContent));
    check(JSON.stringify(swatches) === JSON.stringify(stored),
          "g/pal8os2.bmp's palette is its 256 entries as stored, 3 bytes each: " +
          swatches.slice(0, 3).join(", ") + "… (" + swatches.length + ")");
  }

  // The counts, as the native check lines have them.
  const tally = (kind) => verdicts.filter((v) => v === kind).length;
  const word = (n, w) => n + " " + w + (n === 1 ? "" : "s");
  const counts = await page.textContent("#counts");
  check(counts === word(verdicts.length, "file") + ": " + tally("ok") + " ok, " + word(tally("warning"), "warning") +
        ", " + word(tally("error"), "error") + ", " + tally("failed") + " failed",
        "the counts are the check lines': " + counts + " for " + verdicts.join(" "));
  const listed = () => page.$$eval("#list li .name", (items) => items.map((i) => i.textContent));
  await page.selectOption("#sort", "name");
  check(JSON.stringify(await listed()) === JSON.stringify(shownNames.slice().sort()),
        "sorted by name: " + (await listed()).join(" "));
  await page.selectOption("#sort", "verdict");
  const worst = ["failed", "error", "warning", "ok"];
  const byVerdict = (await listed()).map((n) => worst.indexOf(verdicts[shownNames.indexOf(n)]));
  check(byVerdict.every((rank, i) => i === 0 || byVerdict[i - 1] <= rank),
        "sorted by verdict, worst first: " + (await listed()).join(" "));
  for (const kind of worst) {
    await page.selectOption("#filter", kind);
    const only = shownNames.filter((n, i) => verdicts[i] === kind).sort();
    check(JSON.stringify((await listed()).slice().sort()) === JSON.stringify(only),
          "filtered to " + kind + ": " + (await listed()).join(" "));
  }
  await page.selectOption("#filter", "all");
  await page.selectOption("#sort", "added");
  // The arrow keys move through the list, and the file they reach is the one shown.
  await page.focus("#list li:nth-child(1)");
  const reached = [];
  for (const key of ["ArrowDown", "ArrowDown", "ArrowUp", "End", "Home"]) {
    await page.keyboard.press(key);
    reached.push(await page.textContent("#detail h2"));
  }
  const expectedKeys = [1, 2, 1, shownNames.length - 1, 0].map((i) => shownNames[i]);
  check(JSON.stringify(reached) === JSON.stringify(expectedKeys),
        "the arrow keys, End and Home show " + reached.join(", "));

  // The two averages named for what they are, and no "status" beside the verdict.
  const rgb24 = names.indexOf("g/rgb24.bmp");
  if (rgb24 >= 0) {
    await page.click(`#list li:nth-child(${rgb24 + 1})`);
    const heads = await page.$$eval(".averages tr:first-of-type th", (cells) => cells.map((c) => c.textContent));
    check(/report's sample/.test(heads[1]) && /padding/.test(heads[1]) && /decoded picture/.test(heads[2]),
          "the averages are named apart: " + heads.join(" | "));
  }
  const planes = names.indexOf("b/badplanes.bmp");
  if (planes >= 0) {
    await page.click(`#list li:nth-child(${planes + 1})`);
    const rows = await page.$$eval("#detail th", (cells) => cells.map((c) => c.textContent));
    const verdict = await page.textContent("#verdict");
    check(/^Verdict: error/.test(verdict) && !rows.includes("status") && rows.includes("decoding"),
          "beside \"" + verdict + "\" the decoder's status is the decoding's: " + rows.slice(0, 3).join(" | "));
  }
  const huffman = names.indexOf("q/pal1huffmsb.bmp");
  if (huffman >= 0) {
    await page.click(`#list li:nth-child(${huffman + 1})`);
    const said = await page.textContent("#not-decoded").catch(() => "nothing");
    check(/No pixel/.test(said) && said.includes("Huffman 1D data is not decoded"),
          "a bitmap whose pixels are not decoded says so: " + said);
  }
  await page.close();
}

// At a phone's width the page itself never scrolls sideways, whatever it shows: a 2400-pixel-wide
// picture is scaled to the screen, and a long name and the headers' tables wrap.
async function checkPhoneWidth(browser) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 });
  await watchRequests(context);
  const page = await context.newPage();
  page.on("pageerror", (error) => check(false, "page error: " + error.message));
  await page.goto("file://" + path.resolve(options.page));
  await page.waitForFunction(() => window.QuorlinBMPStats !== undefined);
  const wide = path.join(options.work, "a-bitmap-with-a-long-name-of-2400-by-300-pixels-in-24-bits.bmp");
  fs.writeFileSync(wide, largeBitmap(2400, 300));
  const files = [wide].concat(["g/pal8os2.bmp", "q/rgb32h52.bmp", "g/rgb16bfdef.bmp", "q/rgb24prof.bmp"]
    .map((n) => path.join(options.corpus, n)).filter((p) => fs.existsSync(p)));
  await page.setInputFiles("#files", files);
  await page.waitForFunction((n) => document.body.dataset.done === String(n), files.length);
  for (let i = 0; i < files.length; i++) {
    await page.click(`#list li:nth-child(${i + 1})`);
    await page.waitForSelector(".picture canvas");
    const fit = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      screen: window.innerWidth,
      picture: document.querySelector(".picture canvas").getBoundingClientRect().right,
    }));
    check(fit.screen === 390 && fit.page <= fit.screen && fit.picture <= fit.screen,
          path.basename(files[i]) + " at 390 px: the page is " + fit.page + " px wide, its picture ends at " +
          Math.round(fit.picture) + " px");
  }
  await context.close();
}

// Every request that would leave the page is noted and stopped.
const requests = [];
async function watchRequests(context) {
  context.on("request", (request) => {
    if (!/^(file|data|blob):/.test(request.url())) requests.push(request.url());
  });
  await context.route(/^(?!file:|data:|blob:)/, (route) => {
    requests.push(route.request().url());
    route.abort();
  });
}

async function main() {
  const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--disable-extensions", "--no-first-run",
                "--disable-features=Translate,MediaRouter", "--metrics-recording-only"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath: options.chromium, headless: true, args });
  const context = await browser.newContext({ acceptDownloads: true });
  await watchRequests(context);
  const page = await context.newPage();
  page.on("pageerror", (error) => check(false, "page error: " + error.message));
  await page.goto("file://" + path.resolve(options.page));
  await page.waitForFunction(() => window.QuorlinBMPStats !== undefined);

  // Every corpus file through the interface: the text report and the JSON line, byte for byte.
  const names = corpusFiles(options.corpus);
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
  // The caller's bytes stay the caller's, whatever they are held in.
  const kept = await page.evaluate(async () => {
    const buffer = new Uint8Array([66, 77, 0, 0]).buffer;
    const view = new Uint8Array(buffer);
    await window.QuorlinBMPStats.inspect("a.bmp", buffer);
    await window.QuorlinBMPStats.inspect("b.bmp", view);
    return buffer.byteLength + " " + view.length;
  });
  check(kept === "4 4", "inspect() leaves the caller's buffer whole: " + kept);
  // A name opens nothing: whatever it holds is the record's path, as bmpreport shows a path; one
  // with a NUL, which would cut it short, is refused.
  for (const name of ["../x.bmp", "/x.bmp", "a//x.bmp", "", "ünï cødé.bmp"]) {
    const json = await page.evaluate(async (n) => window.QuorlinBMPStats.analyze(
      n, new Uint8Array([66, 77]), "json"), name);
    check(JSON.parse(json).path === name, "the name " + JSON.stringify(name) + " is the record's path");
  }
  const refused = await page.evaluate(async () => window.QuorlinBMPStats.analyze(
    "a\0b.bmp", new Uint8Array([66, 77]), "text").then(() => "answered", (error) => error.message));
  check(/NUL/.test(refused), "a name with a NUL is refused: " + refused);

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
    await page.waitForSelector(".picture canvas");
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
  // Headless Chromium now and then cancels a download that it started (a browser fault that the
  // page cannot see): such a one is asked for once more.
  const saved = async (button, again = true) => {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
    if (again && (await download.failure()) === "canceled") return saved(button, false);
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
  // Its palette black and blue; its stream the end of the bitmap.
  const topDown = bitmapWith({ width: 4097, height: -4097, bits: 8, compression: 1,
                               palette: [[0, 0, 0], [0, 0, 255]], pixels: [0, 1] });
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
  // Read in pieces side by side, it is the file that bmpreport reads, hash of its picture and all.
  check(await page.textContent("#json") === await bmpreport(["--format", "json", "large.bmp"], options.work),
        "the large bitmap's JSON line is bmpreport's");
  console.log("5000 x 5000 bitmap: " + (Date.now() - started) + " ms to the verdict and picture");

  await checkWhatAPersonReads(context);
  await checkPhoneWidth(browser);

  check(requests.length === 0, "no request leaves the page: " + requests.join(", "));
  await browser.close();
  console.log(`${results.passed} passed, ${results.failed} failed`);
  process.exit(results.failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log("FAIL: " + (error && error.stack ? error.stack : error));
  process.exit(1);
});
