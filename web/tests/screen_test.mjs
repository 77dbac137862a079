// The picture as the browser shows it, read back from screenshots: the PC's
// 16 colours exactly, line and block drawings joined without gaps, the
// picture scaled to the window and centred.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { grid, launch, makeBook, open, play, serve, source } from "./harness.mjs";

const palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
                 0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];

let book, server, chrome;
before(async () => {
  book = await makeBook(path.join(source, "books/manual.qsrc"), "screen");
  server = await serve(book.folder);
  chrome = await launch();
});
after(async () => {
  await chrome?.close();
  server?.close();
  if (book) fs.rmSync(book.dir, { recursive: true, force: true });
});

// The screenshot's pixels over the picture, one sample per PC dot (the
// window is sized for a whole scale), with the screen's cells.
async function shot(page) {
  await page.evaluate(() => { document.getElementById("cursor").hidden = true; });
  const png = await page.screenshot({ encoding: "base64" });
  const seen = await page.evaluate(async (data) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const box = document.getElementById("picture").getBoundingClientRect();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const scale = window.quireTestHook.scale;
    const width = Math.round(box.width / scale), height = Math.round(box.height / scale);
    const all = context.getImageData(0, 0, image.width, image.height).data;
    const dots = [];
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        // The middle of the dot's square of screen pixels.
        const sx = Math.floor(box.left + (x + 0.5) * scale), sy = Math.floor(box.top + (y + 0.5) * scale);
        const at = (sy * image.width + sx) * 4;
        dots.push((all[at] << 16) | (all[at + 1] << 8) | all[at + 2]);
      }
    }
    return { width, height, dots, box: { left: box.left, top: box.top, width: box.width,
                                         height: box.height } };
  }, png);
  const cells = await grid(page);
  return { ...seen, cells, dot: (x, y) => seen.dots[y * seen.width + x] };
}

const hex = (rgb) => "#" + rgb.toString(16).padStart(6, "0");

test("blank cells show their background and full blocks their foreground in the PC's colours",
     async () => {
  const page = await open(chrome.browser, server.url);
  await play(page, ["Enter", "Alt+c", "Alt+c"]);
  const s = await shot(page);
  const cw = s.width / 80, ch = s.height / s.cells.rows;
  const checked = new Set();
  for (let i = 0; i < s.cells.rows * 80; ++i) {
    const character = s.cells.cells[2 * i], attr = s.cells.cells[2 * i + 1];
    const colour = character === 0x20 ? palette[attr >> 4] : character === 0xdb ? palette[attr & 15] : null;
    if (colour === null) continue;
    const x0 = (i % 80) * cw, y0 = Math.floor(i / 80) * ch;
    for (let y = y0; y < y0 + ch; ++y)
      for (let x = x0; x < x0 + cw; ++x)
        assert.equal(hex(s.dot(x, y)), hex(colour), `cell ${i % 80 + 1},${Math.floor(i / 80) + 1}`);
    checked.add(colour);
  }
  assert.ok(checked.size >= 3, `only ${[...checked].map(hex)} seen`);
  // Nothing but the 16 colours anywhere in the picture.
  const seen = new Set(s.dots);
  for (const rgb of seen) assert.ok(palette.includes(rgb), `${hex(rgb)} is not a PC colour`);
  await page.close();
});

// A book whose drawing has a cell of every background and a block of every foreground.
const names = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "lightgrey", "darkgrey",
               "lightblue", "lightgreen", "lightcyan", "lightred", "lightmagenta", "yellow", "white"];
const keys = "0123456789abcdef", backgroundKeys = "ghijklmnopqrstuv";
function colourSource() {
  const lines = ["@title Colours", "@output none"];
  names.forEach((name, i) => lines.push(`@key ${keys[i]} ${name}/${name === "white" ? "black" : "white"}`));
  names.forEach((name, i) => lines.push(`@key ${backgroundKeys[i]} white/${name}`));
  lines.push("@section Colours", "@colour-drawing", "|" + "\u2588".repeat(16), ":" + keys,
             "|" + " ".repeat(16), ":" + backgroundKeys, "@end");
  return lines.join("\n") + "\n";
}

test("every background, the bright ones too, and every foreground in the PC's colours",
     async () => {
  const file = path.join(book.dir, "colours.qsrc");
  fs.writeFileSync(file, colourSource());
  const colours = await makeBook(file, "colours");
  const at = await serve(colours.folder);
  const page = await open(chrome.browser, at.url);
  try {
    await checkColours(await shot(page));
  } finally {
    at.close();
    await page.close();
  }
});

async function checkColours(s) {
  const cw = s.width / 80, ch = s.height / s.cells.rows;
  // Row 2 holds the blocks, row 3 the blank cells, from the first column of text on.
  const row = (r) => Array.from({ length: 80 }, (_, c) => s.cells.cells[2 * (r * 80 + c)]);
  const first = row(1).indexOf(0xdb);
  assert.ok(first >= 0, "no drawing on the screen");
  for (let i = 0; i < 16; ++i) {
    const block = s.dot((first + i) * cw + 4, ch + ch / 2), blank = s.dot((first + i) * cw + 4, 2 * ch + ch / 2);
    assert.equal(hex(block), hex(palette[i]), `foreground ${i}`);
    assert.equal(hex(blank), hex(palette[i]), `background ${i}`);
    assert.equal(s.cells.cells[2 * (2 * 80 + first + i) + 1] >> 4, i);
  }
}

// Line characters with an arm to the right, and those with an arm to the left.
const rightArm = new Set([0xc4, 0xcd, 0xda, 0xc9, 0xc0, 0xc8, 0xc2, 0xcb, 0xc1, 0xca, 0xc3, 0xcc,
                          0xc5, 0xce, 0xd5, 0xd6, 0xd3, 0xd4, 0xc6, 0xc7, 0xd0, 0xd1, 0xd2, 0xd7,
                          0xd8]);
const leftArm = new Set([0xc4, 0xcd, 0xbf, 0xbb, 0xd9, 0xbc, 0xc2, 0xcb, 0xc1, 0xca, 0xb4, 0xb9,
                         0xc5, 0xce, 0xb8, 0xb7, 0xbd, 0xbe, 0xb5, 0xb6, 0xd0, 0xd1, 0xd2, 0xd7,
                         0xd8]);
const downArm = new Set([0xb3, 0xba, 0xda, 0xbf, 0xc9, 0xbb, 0xc2, 0xcb, 0xc3, 0xb4, 0xc5, 0xce,
                         0xcc, 0xb9]);
const upArm = new Set([0xb3, 0xba, 0xc0, 0xd9, 0xc8, 0xbc, 0xc1, 0xca, 0xc3, 0xb4, 0xc5, 0xce,
                       0xcc, 0xb9]);
// Blocks join a block of their own kind.
const blocks = new Set([0xdb, 0xdc, 0xdf]);
const sideBySide = (a, b) => (rightArm.has(a) && leftArm.has(b)) || (a === b && blocks.has(a));
const aboveBelow = (a, b) => (downArm.has(a) && upArm.has(b)) || (a === b && a === 0xdb);

// Every dot of ink on the edge of one cell continues in the next cell:
// the line runs on without a gap.
function joins(s) {
  const cw = s.width / 80, ch = s.height / s.cells.rows;
  const at = (column, row) => s.cells.cells[2 * (row * 80 + column)];
  const ink = (column, row) => palette[s.cells.cells[2 * (row * 80 + column) + 1] & 15];
  let pairs = 0;
  for (let row = 0; row < s.cells.rows; ++row) {
    for (let column = 0; column < 80; ++column) {
      const x0 = column * cw, y0 = row * ch;
      if (column < 79 && sideBySide(at(column, row), at(column + 1, row)) &&
          ink(column, row) === ink(column + 1, row)) {
        let lines = 0;
        for (let y = y0; y < y0 + ch; ++y) {
          if (s.dot(x0 + cw - 2, y) !== ink(column, row)) continue;
          ++lines;
          assert.equal(hex(s.dot(x0 + cw - 1, y)), hex(ink(column, row)), `ninth dot, ${column + 1},${row + 1}`);
          assert.equal(hex(s.dot(x0 + cw, y)), hex(ink(column, row)), `next cell, ${column + 2},${row + 1}`);
        }
        assert.ok(lines > 0, `no line in ${column + 1},${row + 1}`);
        ++pairs;
      }
      if (row + 1 < s.cells.rows && aboveBelow(at(column, row), at(column, row + 1)) &&
          ink(column, row) === ink(column, row + 1)) {
        let dots = 0;
        for (let x = x0; x < x0 + cw; ++x) {
          if (s.dot(x, y0 + ch - 1) !== ink(column, row)) continue;
          ++dots;
          assert.equal(hex(s.dot(x, y0 + ch)), hex(ink(column, row)), `below ${column + 1},${row + 1}`);
        }
        assert.ok(dots > 0, `no line at the foot of ${column + 1},${row + 1}`);
        ++pairs;
      }
    }
  }
  return pairs;
}

for (const [name, keys, query] of [["the help window's frame", ["Enter", "F1"], ""],
                                   ["the manual's drawings", ["Enter"], ""],
                                   ["the info window at 50 rows", ["Enter", "i"], "?rows=50"],
                                   ["the drawing of the screen", ["ArrowDown", "Enter"], ""]]) {
  test(`line drawings join: ${name}`, async () => {
    const page = await open(chrome.browser, server.url, query);
    await play(page, keys);
    const pairs = joins(await shot(page));
    assert.ok(pairs >= 10, `only ${pairs} joins`);
    await page.close();
  });
}

test("the picture scales to the window and stays centred", async () => {
  for (const viewport of [{ width: 1440, height: 900 }, { width: 1000, height: 700 },
                          { width: 600, height: 500 }, { width: 2000, height: 1300 }]) {
    const page = await open(chrome.browser, server.url, "", viewport);
    const box = await page.$eval("#picture", (e) => e.getBoundingClientRect().toJSON());
    const bar = await page.$eval("#keys", (e) => e.offsetHeight);
    const room = { width: viewport.width, height: viewport.height - bar };
    // As large as the room allows (whole dots where there is room for them), and in its middle.
    const fit = Math.min(room.width / 720, room.height / 400);
    const expected = fit >= 1 ? Math.floor(fit) : fit;
    assert.ok(Math.abs(box.width - 720 * expected) < 1, `${box.width} wide in ${viewport.width}`);
    assert.ok(Math.abs(box.left + box.width / 2 - room.width / 2) <= 1);
    assert.ok(Math.abs(box.top + box.height / 2 - room.height / 2) <= 1);
    await page.close();
  }
});
