// The web reader's budget, measured on the bundled manual's page in headless
// Chromium: the first frame after the page starts loading, a key to its
// painted and to its displayed frame (median of 500 keys), and the size of
// the folder, as it is and compressed.
//   node web/bench/web_bench.mjs   (make bench runs it after make web)
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { launch, makeBook, open, play, serve, settled, source } from "../tests/harness.mjs";

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const kb = (bytes) => (bytes / 1024).toFixed(1) + " KB";

const book = await makeBook(path.join(source, "books/manual.qsrc"), "bench");
const server = await serve(book.folder);
const chrome = await launch();
try {
  const loads = [];
  for (let i = 0; i < 20; ++i) {
    const page = await open(chrome.browser, server.url);
    loads.push(await page.evaluate(() => ({
      frame: window.quireTestHook.firstFrameAt,
      load: performance.getEntriesByType("navigation")[0].loadEventEnd,
    })));
    await page.close();
  }
  console.log(`first frame:        ${median(loads.map((l) => l.frame)).toFixed(1)} ms after the ` +
              `page started loading (median of ${loads.length}; its load event at ` +
              `${median(loads.map((l) => l.load)).toFixed(1)} ms)`);

  const page = await open(chrome.browser, server.url);
  await play(page, ["Enter"]);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  await page.evaluate(() => window.quireTestHook.latencies.splice(0));
  for (let i = 0; i < 500; ++i) {
    await page.keyboard.press(i % 2 ? "ArrowUp" : "ArrowDown");
    await settled(page);
  }
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  const latencies = await page.evaluate(() => window.quireTestHook.latencies);
  console.log(`key to painted:     ${median(latencies.map((l) => l.painted)).toFixed(2)} ms ` +
              `(median of ${latencies.length} keys; slowest ` +
              `${Math.max(...latencies.map((l) => l.painted)).toFixed(2)} ms)`);
  console.log(`key to displayed:   ${median(latencies.map((l) => l.shown)).toFixed(2)} ms ` +
              `(to the next animation frame)`);
  await page.close();

  let raw = 0, gzip = 0, brotli = 0;
  for (const name of fs.readdirSync(book.folder)) {
    const bytes = fs.readFileSync(path.join(book.folder, name));
    raw += bytes.length;
    gzip += zlib.gzipSync(bytes, { level: 9 }).length;
    brotli += zlib.brotliCompressSync(bytes).length;
    console.log(`  ${name.padEnd(16)} ${kb(bytes.length).padStart(10)}`);
  }
  console.log(`folder:             ${kb(raw)}, ${kb(gzip)} with gzip -9, ${kb(brotli)} with brotli`);
} finally {
  await chrome.close();
  server.close();
  fs.rmSync(book.dir, { recursive: true, force: true });
}
