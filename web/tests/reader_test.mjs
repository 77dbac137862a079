// The reader in headless Chromium: key scripts played on the book's page give
// the simulated machine's screen after the same keys, cell for cell; keys are
// the PC's; send to file downloads the reader's bytes; the place is remembered.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { difference, grid, hook, launch, makeBook, open, play, poll, press, serve, settled,
         simulated, source } from "./harness.mjs";

// The manual, and a book of one section, where Esc asks whether to quit.
let book, server, small, smallServer, chrome;
before(async () => {
  book = await makeBook(path.join(source, "books/manual.qsrc"), "manual");
  server = await serve(book.folder);
  small = await makeBook({ fixture: "menu" }, "small");
  smallServer = await serve(small.folder);
  chrome = await launch();
});
after(async () => {
  await chrome?.close();
  server?.close();
  smallServer?.close();
  for (const b of [book, small]) if (b) fs.rmSync(b.dir, { recursive: true, force: true });
});

// The manual opens on its section menu; Enter reads the chosen section.
const scripts = [
  { name: "paging", keys: ["Enter", "PageDown", "PageDown", "ArrowDown", "PageUp", "End", "Home",
                           "ArrowRight", "Tab", "Shift+Tab"] },
  { name: "the section menu", keys: ["ArrowDown", "ArrowDown", "Enter", "F10", "ArrowDown",
                                     "Enter", "+", "-", "m"] },
  { name: "search and repeat", keys: ["Enter", "f", { type: "the" }, "Enter", "g", "r",
                                      "Control+l", "Enter"] },
  { name: "a search that finds nothing", keys: ["Enter", "f", { type: "xyzzy" }, "Enter", "g"] },
  { name: "block marking", keys: ["Enter", "ArrowDown", "b", "ArrowDown", "ArrowDown",
                                  "PageDown", "b"] },
  { name: "the info window", keys: ["Enter", "i"] },
  { name: "the help window", keys: ["Enter", "F1"] },
  { name: "the help window closed", keys: ["Enter", "h", "Escape", "PageDown"] },
  { name: "colour cycling", keys: ["Enter", "Alt+c", "Alt+c", "Alt+c", "PageDown"] },
  { name: "the quit question", small: true, keys: ["Escape"] },
  { name: "the quit question answered no", small: true, keys: ["Escape", "n", "ArrowDown"] },
  { name: "a bookmark", keys: ["Enter", "PageDown", "s", "Home", "Control+s"] },
  { name: "a program line", keys: ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown",
                                   "ArrowDown", "ArrowDown", "Enter", "x"] },
  { name: "50 rows and scheme 7", query: "?rows=50&scheme=7", settings: ["rows=50", "scheme=7"],
    keys: ["Enter", "PageDown", "F1"] },
  { name: "an EGA with 43 rows", query: "?adapter=ega&rows=50", settings: ["adapter=ega", "rows=50"],
    keys: ["Enter", "PageDown"] },
  { name: "a monochrome adapter", query: "?adapter=mda", settings: ["adapter=mda"],
    keys: ["Enter", "b", "ArrowDown", "i"] },
];

describe("key scripts give the simulated machine's screen", () => {
  for (const script of scripts) {
    test(script.name, async () => {
      const [on, at] = script.small ? [small, smallServer] : [book, server];
      const page = await open(chrome.browser, at.url, script.query || "");
      await play(page, script.keys);
      const web = await grid(page);
      const keystrokes = await hook(page, "keystrokes");
      const sim = await simulated(on.image, keystrokes, script.settings || []);
      assert.equal(difference(web, sim), null);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

test("the quit question answered yes ends the reader as the simulated one ends", async () => {
  const page = await open(chrome.browser, smallServer.url);
  await play(page, ["Escape", "y"]);
  const ended = await hook(page, "ended");
  const sim = await simulated(small.image, await hook(page, "keystrokes"));
  assert.equal(sim.ended, true);
  assert.deepEqual(ended, { code: sim.code, text: "" });
  assert.equal(await page.$eval("#ended", (e) => e.hidden), false);
  await page.close();
});

// How the page ends that opens with `query`, before any key.
async function endOf(query) {
  const page = await chrome.browser.newPage();
  await page.goto(server.url + "index.html" + query);
  const ended = await poll(() => page.evaluate(() => window.quireTestHook?.ended), (e) => e);
  await page.close();
  return ended;
}

test("a bad colour scheme in the URL ends with the reader's own words", async () => {
  const ended = await endOf("?scheme=99");
  assert.equal(ended.code, 0);
  assert.match(ended.text, /Valid colours 0\.\.18/);
});

test("an unknown adapter in the URL is refused in one line", async () => {
  const ended = await endOf("?adapter=tandy");
  assert.equal(ended.code, 1);
  assert.equal(ended.text, "quire: the page's setting adapter=tandy is not one of vga, ega, cga, " +
                           "mda, vga-mono");
});

// Each key as puppeteer presses it, and the PC's keystroke (scan code, character).
const pcKeys = [
  ["F1", 0x3b00], ["Shift+F1", 0x5400], ["Control+F1", 0x5e00], ["Alt+F1", 0x6800],
  ["F5", 0x3f00], ["Shift+F5", 0x5800], ["Control+F5", 0x6200], ["Alt+F5", 0x6c00],
  ["F10", 0x4400], ["Shift+F10", 0x5d00], ["Control+F10", 0x6700], ["Alt+F10", 0x7100],
  ["ArrowUp", 0x4800], ["ArrowDown", 0x5000], ["ArrowLeft", 0x4b00], ["ArrowRight", 0x4d00],
  ["Control+ArrowLeft", 0x7300], ["Control+ArrowRight", 0x7400],
  ["PageUp", 0x4900], ["PageDown", 0x5100], ["Control+PageUp", 0x8400],
  ["Control+PageDown", 0x7600], ["Home", 0x4700], ["End", 0x4f00], ["Control+Home", 0x7700],
  ["Control+End", 0x7500], ["Insert", 0x5200], ["Delete", 0x5300],
  ["Tab", 0x0f09], ["Shift+Tab", 0x0f00], ["Enter", 0x1c0d], ["Backspace", 0x0e08],
  ["a", 0x1e61], ["Shift+A", 0x1e41], ["Control+l", 0x260c], ["Control+s", 0x1f13],
  ["Alt+x", 0x2d00], ["Alt+c", 0x2e00], ["Alt+1", 0x7800], ["Alt+0", 0x8100],
  ["Space", 0x3920], ["+", 0x0d2b], ["-", 0x0c2d], ["Escape", 0x011b],
];

test("keys are the PC keyboard's", async () => {
  const page = await open(chrome.browser, server.url);
  // In the text, where none of these keys ends the reader before the last.
  await play(page, ["Enter", "f"]);
  await page.evaluate(() => window.quireTestHook.keystrokes.splice(0));
  for (const [key] of pcKeys) await press(page, key === "Space" ? " " : key);
  const got = await hook(page, "keystrokes");
  const hex = (n) => n.toString(16).padStart(4, "0");
  assert.deepEqual(got.map(hex), pcKeys.map(([, code]) => hex(code)));
  await page.close();
});

test("the browser's own keys are the reader's while the page has the focus", async () => {
  const page = await open(chrome.browser, server.url);
  const prevented = await page.evaluate(() =>
    ["F1", "F3", "F5", "F6", "F11", "F12", "Tab", "Backspace", "ctrl:l", "ctrl:s", "ctrl:p",
     "ctrl:f", "alt:d", "alt:ArrowLeft"].map((chord) => {
      const [mod, key] = chord.includes(":") ? chord.split(":") : ["", chord];
      const e = new KeyboardEvent("keydown", { key, cancelable: true, bubbles: true,
                                               ctrlKey: mod === "ctrl", altKey: mod === "alt" });
      document.getElementById("quire").dispatchEvent(e);
      return e.defaultPrevented;
    }));
  assert.deepEqual(prevented, prevented.map(() => true));
  await page.close();
});

test("the buttons press F1, Esc, PgUp, PgDn and the menu key", async () => {
  const page = await open(chrome.browser, server.url);
  await play(page, ["Enter"]);
  for (const label of ["F1 Help", "Esc", "PgDn", "PgUp", "Menu"]) {
    const [button] = await page.$$(`xpath/.//button[normalize-space()="${label}"]`);
    await button.click();
    await settled(page);
  }
  const keystrokes = await hook(page, "keystrokes");
  assert.deepEqual(keystrokes.slice(1), [0x3b00, 0x011b, 0x5100, 0x4900, 0x4400]);
  const sim = await simulated(book.image, keystrokes);
  assert.equal(difference(await grid(page), sim), null);
  await page.close();
});

test("the screen's text is in the document, row by row", async () => {
  const page = await open(chrome.browser, server.url);
  await play(page, ["Enter", "PageDown"]);
  const web = await grid(page);
  const rows = await page.$$eval("#text .row", (all) => all.map((r) => r.textContent));
  assert.equal(rows.length, 25);
  const title = rows[0];
  assert.equal([...title].length, 80);
  const ascii = String.fromCharCode(...web.cells.slice(0, 160).filter((_, k) => k % 2 === 0));
  const letters = (s) => s.replace(/[^A-Za-z0-9]/g, "");
  assert.equal(letters(title), letters(ascii));
  // The browser finds a word of the page's text, and Ctrl+C copies it: no key for the reader.
  const word = ascii.match(/[A-Za-z]{4,}/)[0];
  assert.ok(await page.evaluate((w) => window.find(w), word));
  assert.equal(await page.evaluate(() => String(window.getSelection())), word);
  const before = (await hook(page, "keystrokes")).length;
  await press(page, "Control+c");
  assert.equal((await hook(page, "keystrokes")).length, before);
  // Without a selection Ctrl+C is the PC's key again.
  await page.evaluate(() => window.getSelection().removeAllRanges());
  await press(page, "Control+c");
  assert.equal((await hook(page, "keystrokes")).at(-1), 0x2e03);
  await page.close();
});

test("send to file downloads exactly the bytes the reader wrote, an append the whole file",
     async () => {
  const page = await open(chrome.browser, server.url);
  const downloads = path.join(book.dir, "downloads");
  fs.mkdirSync(downloads);
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  const downloaded = async (length) => {
    const file = path.join(downloads, "out.txt");
    return poll(() => (fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0)),
                (bytes) => bytes.length === length);
  };
  // The section, then the screen appended to it: each time the whole file.
  for (const keys of [["Enter", "t", "s", { type: "out.txt" }, "Enter"],
                      ["PageDown", "t", "c", "Enter", "a"]]) {
    await play(page, keys);
    const sim = await simulated(book.image, await hook(page, "keystrokes"));
    const expected = Buffer.from(sim.files["C:\\OUT.TXT"]);
    const bytes = await downloaded(expected.length);
    assert.ok(bytes.equals(expected));
    fs.renameSync(path.join(downloads, "out.txt"), path.join(downloads, "seen.txt"));
  }
  assert.deepEqual((await hook(page, "downloads")).map((d) => d.name), ["out.txt", "out.txt"]);
  await page.close();
});

test("a send to file stopped at its question leaves no download", async () => {
  const page = await open(chrome.browser, server.url);
  await play(page, ["Enter", "t", "s", { type: "gone.txt" }, "Enter", "t", "s", "Enter",
                    "Escape", "PageDown"]);
  const downloads = await hook(page, "downloads");
  assert.deepEqual(downloads.map((d) => d.name), ["gone.txt"]);
  await page.close();
});

test("a printout goes to the print dialog as the pages the printer would print", async () => {
  const page = await open(chrome.browser, server.url);
  await page.evaluate(() => {
    window.print = () => { window.printed = (window.printed || 0) + 1; };
  });
  await play(page, ["Enter", "p", "h", "c", "Enter", "Enter", "Enter"]);
  await poll(() => page.evaluate(() => window.printed || 0), (n) => n === 1);
  const [html] = await hook(page, "printouts");
  const sim = await simulated(book.image, await hook(page, "keystrokes"));
  assert.equal(html, sim.printout);
  assert.match(html, /<pre class="sheet">/);
  const sheets = await page.$$eval("#printout .sheet", (all) => all.length);
  assert.ok(sheets >= 1);
  await page.close();
});

test("the place is remembered after a reload", async () => {
  const page = await open(chrome.browser, server.url, "?remember=1");
  await play(page, ["Enter", "PageDown", "PageDown", "ArrowDown"]);
  const left = await page.$$eval("#text .row", (all) => all.map((r) => r.textContent));
  await play(page, ["q", "y"]);
  assert.equal((await hook(page, "ended")).code, 0);
  const stored = await page.evaluate(() => Object.keys(localStorage));
  assert.equal(stored.length, 1);
  assert.match(stored[0], /^quire\/[0-9a-f]{16}\.place$/);
  await page.reload();
  await page.waitForFunction(() => window.quireTestHook && window.quireTestHook.frames > 0);
  await settled(page);
  // The section menu comes first, as always; closing it shows the place left.
  await play(page, ["c"]);
  const back = await page.$$eval("#text .row", (all) => all.map((r) => r.textContent));
  assert.deepEqual(back.slice(1, 24), left.slice(1, 24));
  await page.close();
});

test("the page works from a file:// address", async () => {
  const page = await open(chrome.browser, "file://" + book.folder + "/");
  await play(page, ["Enter", "PageDown"]);
  const sim = await simulated(book.image, await hook(page, "keystrokes"));
  assert.equal(difference(await grid(page), sim), null);
  await page.close();
});
