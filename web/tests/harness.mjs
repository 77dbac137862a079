// What the browser tests share: a book's page made by quire-bind --web, a
// local web server for it, headless Chromium driven by puppeteer-core, keys
// played until the reader waits again, and the simulated machine's screen
// after the same keystrokes (quire-web-grid).
import { execFile } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import puppeteer from "puppeteer-core";

const run = promisify(execFile);
export const source = process.env.QUIRE_SOURCE_DIR || path.resolve(import.meta.dirname, "../..");
const bind = process.env.QUIRE_BIND_BIN || path.join(source, "build/test/quire-bind");
const gridTool = process.env.QUIRE_WEB_GRID_BIN || path.join(source, "build/test/quire-web-grid");
const webReader = process.env.QUIRE_WEB_READER || path.join(source, "build/release/web");
export const helpFile = path.join(source, "books/HELP.DOC");

export function scratch(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `quire-web-${name}-`));
}

const fixtureTool = process.env.QUIRE_FIXTURE_BIN || path.join(source, "build/test/quire-e2e-fixture");

// The page of a book and its image, made by quire-bind from `sourceFile`, or
// from the end-to-end tests' fixture publication `{fixture: NAME}`.
export async function makeBook(sourceFile, name = "book") {
  if (!fs.existsSync(path.join(webReader, "quire.js")))
    throw new Error(`no web reader in ${webReader}: run make web`);
  const dir = scratch(name);
  const folder = path.join(dir, "page"), image = path.join(dir, "book.qpub");
  if (sourceFile.fixture) {
    await run(fixtureTool, [sourceFile.fixture, image]);
  } else {
    await run(bind, [sourceFile, "-o", image]);
  }
  await run(bind, [image, "--web", folder, "--web-reader", webReader]);
  return { dir, folder, image };
}

const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8" };

// A static web server for `folder` on a port of the loopback address.
export async function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(folder, name === "/" ? "index.html" : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

// Chromium as QUIRE_CHROMIUM names it, else the first one on PATH.
export function chromium() {
  if (process.env.QUIRE_CHROMIUM) return process.env.QUIRE_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error("no chromium on PATH (or set QUIRE_CHROMIUM)");
}

export async function launch() {
  const profile = scratch("profile");
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-features=Translate,MediaRouter", `--user-data-dir=${profile}`];
  // Chromium refuses to start as root inside its sandbox.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args,
                                           userDataDir: profile, protocolTimeout: 60000 });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A tab on the book's page (with the page's settings in `query`), once the
// reader waits for its first key.
export async function open(browser, url, query = "", viewport = { width: 1440, height: 900 }) {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(() => {
    // The print dialog would hold the page; the test counts it instead.
    window.print = () => {};
  });
  await page.goto(url + "index.html" + query);
  await page.waitForFunction(() => window.quireTestHook && window.quireTestHook.frames > 0,
                             { timeout: 20000 });
  await settled(page);
  return page;
}

export function settled(page) {
  return page.evaluate(() => window.quireTestHook.settled());
}

// Plays `keys` (puppeteer key names, "Shift+F1" with modifiers, or text as
// {type: "..."}), each once the reader waits for a key again.
export async function play(page, keys) {
  for (const key of keys) {
    if (typeof key === "object") {
      for (const c of key.type) {
        await page.keyboard.type(c);
        await settled(page);
      }
      continue;
    }
    await press(page, key);
    await settled(page);
  }
}

// One key, "Control+F1" with its modifiers held ("+" alone is the plus key).
export async function press(page, key) {
  const parts = key === "+" ? ["+"] : key.split("+");
  const main = parts.pop();
  for (const modifier of parts) await page.keyboard.down(modifier);
  await page.keyboard.press(main);
  for (const modifier of parts.reverse()) await page.keyboard.up(modifier);
}

export const hook = (page, what) => page.evaluate((w) => window.quireTestHook[w], what);
export const grid = (page) => page.evaluate(() => window.quireTestHook.grid());

// The simulated machine's screen after `keystrokes`, with the same settings.
export async function simulated(image, keystrokes, settings = []) {
  const { stdout } = await run(gridTool, [image, helpFile, keystrokes.join(","), ...settings],
                               { maxBuffer: 1 << 24 });
  return JSON.parse(stdout);
}

// The first cell where two screens differ, in words; null when they agree.
export function difference(web, sim) {
  if (web.rows !== sim.rows) return `rows ${web.rows} on the web, ${sim.rows} simulated`;
  for (let i = 0; i < sim.cells.length; ++i) {
    if (web.cells[i] === sim.cells[i]) continue;
    const row = Math.floor(i / 160) + 1, column = Math.floor((i % 160) / 2) + 1;
    const text = (cells) => String.fromCharCode(...cells.slice((row - 1) * 160, row * 160)
                                                       .filter((_, k) => k % 2 === 0));
    return `row ${row} column ${column} (${i % 2 ? "attribute" : "character"}): ` +
           `web ${web.cells[i]}, simulated ${sim.cells[i]}\n` +
           `  web:       ${text(web.cells)}\n  simulated: ${text(sim.cells)}`;
  }
  return null;
}

export async function poll(what, condition, { tries = 200, every = 50 } = {}) {
  for (let i = 0; i < tries; ++i) {
    const value = await what();
    if (condition(value)) return value;
    await new Promise((resolve) => setTimeout(resolve, every));
  }
  throw new Error("timed out waiting");
}
