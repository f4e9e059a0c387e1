// The inspector page in headless Chromium against bmpreport natively: the time from dropping a
// bitmap on the page to its verdict and picture, for bitmaps of about 1 MB and 20 MB, and the
// page's total transfer size, gzipped.
//
// Usage: node WebBench.js --page DIR/index.html --modules NODE_MODULES --chromium PATH
//          --bmpreport NATIVE_BMPREPORT --work DIR [--rounds N]
// Prints a Markdown table.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const options = { rounds: "10" };
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i += 2) options[args[i].replace(/^--/, "")] = args[i + 1];
const rounds = Number(options.rounds);
const { chromium } = require(path.join(path.resolve(options.modules), "playwright-core"));

// A 24-bit bitmap of about `bytes` bytes, square.
function bitmapOf(bytes) {
  const side = Math.floor(Math.sqrt(bytes / 3));
  const row = Math.ceil((side * 3) / 4) * 4;
  const data = Buffer.alloc(54 + row * side);
  data.write("BM", 0, "latin1");
  data.writeUInt32LE(data.length, 2);
  data.writeUInt32LE(54, 10);
  data.writeUInt32LE(40, 14);
  data.writeInt32LE(side, 18);
  data.writeInt32LE(side, 22);
  data.writeUInt16LE(1, 26);
  data.writeUInt16LE(24, 28);
  data.writeUInt32LE(row * side, 34);
  for (let i = 54; i < data.length; i++) data[i] = (i * 7) & 255;
  return { data, side };
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One whole run of the native bmpreport, in milliseconds.
function nativeMs(file) {
  const start = process.hrtime.bigint();
  childProcess.execFileSync(options.bmpreport, ["--format", "json", "-j", "1", file], { stdio: "ignore" });
  return Number(process.hrtime.bigint() - start) / 1e6;
}

async function main() {
  fs.mkdirSync(options.work, { recursive: true });
  const launchArgs = ["--disable-background-networking", "--disable-component-update", "--no-first-run"];
  if (process.getuid && process.getuid() === 0) launchArgs.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath: options.chromium, headless: true, args: launchArgs });
  const page = await browser.newPage();
  await page.goto("file://" + path.resolve(options.page));
  await page.waitForFunction(() => window.QuorlinBMPStats !== undefined);

  const rows = [];
  for (const [label, size] of [["1 MB", 1 << 20], ["20 MB", 20 << 20]]) {
    const { data, side } = bitmapOf(size);
    const file = path.join(options.work, "bench-" + side + ".bmp");
    fs.writeFileSync(file, data);
    // What a drop hands the page: a File of the bitmap on disk, which the benchmark takes from a
    // file input of its own (the page's are not told) and drops in every round.
    await page.evaluate(() => {
      const input = Object.assign(document.createElement("input"), { type: "file", id: "bench-file", hidden: true });
      document.body.appendChild(input);
    });
    await page.setInputFiles("#bench-file", file);
    await page.evaluate(() => {
      const input = document.getElementById("bench-file");
      window.__benchFile = input.files[0];
      input.remove();
    });
    // Page and native alternate, round by round, so that a burst of load on the shared machine
    // hits both alike; the ratio is the median of the rounds' ratios.
    const pageTimes = [];
    const native = [];
    const ratios = [];
    for (let i = 0; i < rounds; i++) {
      pageTimes.push(await page.evaluate(() => new Promise((resolve) => {
        const before = Number(document.body.dataset.done || 0);
        const transfer = new DataTransfer();
        transfer.items.add(window.__benchFile);
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (Number(document.body.dataset.done) > before && document.querySelector(".picture canvas")) {
            observer.disconnect();
            resolve(performance.now() - start);
          }
        });
        observer.observe(document.body, { attributes: true, subtree: true, childList: true });
        document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true }));
      })));
      native.push(nativeMs(file));
      ratios.push(pageTimes[i] / native[i]);
    }
    rows.push(`| ${label} (${side} × ${side}, 24 bits) | ${median(pageTimes).toFixed(1)} ms ` +
              `(${Math.min(...pageTimes).toFixed(1)}) | ${median(native).toFixed(1)} ms ` +
              `(${Math.min(...native).toFixed(1)}) | ${median(ratios).toFixed(1)} |`);
  }
  await browser.close();

  const folder = path.dirname(path.resolve(options.page));
  const sizes = fs.readdirSync(folder).map((name) => {
    const bytes = fs.readFileSync(path.join(folder, name));
    return [name, bytes.length, zlib.gzipSync(bytes, { level: 9 }).length];
  });
  const total = sizes.reduce((sum, s) => sum + s[2], 0);
  console.log("| bitmap | page: drop to verdict and picture | bmpreport --format json -j 1 | ratio |");
  console.log("|---|---|---|---|");
  rows.forEach((row) => console.log(row));
  console.log("");
  console.log("| file of the page | bytes | gzipped |");
  console.log("|---|---|---|");
  sizes.forEach(([name, raw, gz]) => console.log(`| \`${name}\` | ${raw} | ${gz} |`));
  console.log(`| all (the page's whole transfer) | ${sizes.reduce((s, x) => s + x[1], 0)} | ${total} |`);
}

main().catch((error) => { console.error(error); process.exit(1); });
