// The page around the web reader: the canvas that shows the PC's screen, the
// document text that mirrors it, the keyboard as a PC keyboard, the buttons a
// touch screen lacks, downloads, the print dialog and local storage. The
// reader itself (quire-wasm.js) calls the functions of `page` below.
(function () {
  "use strict";

  const $ = (id) => document.getElementById(id);
  const stage = $("stage"), screen = $("screen"), canvas = $("picture"), cursorBox = $("cursor");
  const textLayer = $("text"), statusRow = $("status");
  const context = canvas.getContext("2d", { alpha: false });

  // --- Keys as the PC's keyboard gives them (INT 16h: scan code, character) --
  // The extended keys, plain and with Shift, Ctrl and Alt; with several held
  // the BIOS takes Alt first, then Ctrl, then Shift.
  const extendedKeys = {
    F1: [0x3b00, 0x5400, 0x5e00, 0x6800], F2: [0x3c00, 0x5500, 0x5f00, 0x6900],
    F3: [0x3d00, 0x5600, 0x6000, 0x6a00], F4: [0x3e00, 0x5700, 0x6100, 0x6b00],
    F5: [0x3f00, 0x5800, 0x6200, 0x6c00], F6: [0x4000, 0x5900, 0x6300, 0x6d00],
    F7: [0x4100, 0x5a00, 0x6400, 0x6e00], F8: [0x4200, 0x5b00, 0x6500, 0x6f00],
    F9: [0x4300, 0x5c00, 0x6600, 0x7000], F10: [0x4400, 0x5d00, 0x6700, 0x7100],
    F11: [0x8500, 0x8700, 0x8900, 0x8b00], F12: [0x8600, 0x8800, 0x8a00, 0x8c00],
    ArrowUp: [0x4800, 0x4800, 0x8d00, 0x9800], ArrowDown: [0x5000, 0x5000, 0x9100, 0xa000],
    ArrowLeft: [0x4b00, 0x4b00, 0x7300, 0x9b00], ArrowRight: [0x4d00, 0x4d00, 0x7400, 0x9d00],
    Home: [0x4700, 0x4700, 0x7700, 0x9700], End: [0x4f00, 0x4f00, 0x7500, 0x9f00],
    PageUp: [0x4900, 0x4900, 0x8400, 0x9900], PageDown: [0x5100, 0x5100, 0x7600, 0xa100],
    Insert: [0x5200, 0x5200, 0x9200, 0xa200], Delete: [0x5300, 0x5300, 0x9300, 0xa300],
    Tab: [0x0f09, 0x0f00, 0x9400, 0xa500], Backspace: [0x0e08, 0x0e08, 0x0e7f, 0x0e00],
    Enter: [0x1c0d, 0x1c0d, 0x1c0a, 0x1c00], Escape: [0x011b, 0x011b, 0x011b, 0x0100],
  };
  // The scan code of the key that types each ASCII character on a US keyboard.
  const asciiScan = [
    0x03, 0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x0e, 0x0f, 0x24, 0x25, 0x26, 0x1c, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c, 0x01, 0x2b, 0x1b, 0x07, 0x0c,
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0a, 0x0b, 0x09, 0x0d, 0x33, 0x0c, 0x34, 0x35,
    0x0b, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x27, 0x27, 0x33, 0x0d, 0x34, 0x35,
    0x03, 0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c, 0x1a, 0x2b, 0x1b, 0x07, 0x0c,
    0x29, 0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c, 0x1a, 0x2b, 0x1b, 0x29, 0x0e,
  ];
  // Alt with the top row has scan codes of its own.
  const altTopRow = { 1: 0x78, 2: 0x79, 3: 0x7a, 4: 0x7b, 5: 0x7c, 6: 0x7d, 7: 0x7e, 8: 0x7f,
                      9: 0x80, 0: 0x81, "-": 0x82, "=": 0x83 };
  // Code page 437 from 80h on, for typed characters outside ASCII (scan code 0,
  // as the PC's Alt-number entry gives them).
  const cp437High =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
  const CTRL_BREAK = -2;

  // The keystroke of a key event, or null for keys that no PC key gives
  // (which the browser then keeps).
  function keystrokeOf(e) {
    // AltGr types a character of its own, not an Alt or Ctrl key.
    if (e.getModifierState && e.getModifierState("AltGraph") && e.key.length === 1)
      e = { key: e.key, code: e.code, altKey: false, ctrlKey: false, shiftKey: false };
    const bank = e.altKey ? 3 : e.ctrlKey ? 2 : e.shiftKey ? 1 : 0;
    if (e.ctrlKey && (e.key === "Pause" || e.key === "Cancel" || e.code === "Pause"))
      return CTRL_BREAK;
    if (extendedKeys[e.key]) return extendedKeys[e.key][bank];
    if (e.key.length !== 1 && [...e.key].length !== 1) return null;
    const c = e.key.codePointAt(0);
    if (e.altKey || e.ctrlKey) {
      // With Ctrl or Alt the key counts, not the character it types.
      const k = /^Key([A-Z])$/.exec(e.code);
      const d = /^Digit([0-9])$/.exec(e.code);
      const letter = k ? k[1] : c < 128 && /[a-zA-Z]/.test(e.key) ? e.key.toUpperCase() : null;
      if (e.altKey) {
        if (letter) return asciiScan[letter.charCodeAt(0)] << 8;
        const top = d ? d[1] : e.key;
        if (altTopRow[top] !== undefined) return altTopRow[top] << 8;
        if (e.key === " ") return 0x3920;
        return c < 128 ? asciiScan[c] << 8 : null;
      }
      if (letter) {
        const code = letter.charCodeAt(0) & 0x1f;
        return (asciiScan[letter.charCodeAt(0)] << 8) | code;
      }
      if (e.key === "[") return 0x1a1b;
      if (e.key === "\\") return 0x2b1c;
      if (e.key === "]") return 0x1b1d;
      if (e.key === "6" || e.key === "^") return 0x071e;
      if (e.key === "-" || e.key === "_") return 0x0c1f;
      if (e.key === " ") return 0x3920;
      return null;
    }
    if (c < 128) return (asciiScan[c] << 8) | c;
    const high = cp437High.indexOf(e.key);
    return high >= 0 ? 0x80 + high : null;
  }

  // --- The reader's keyboard buffer, and its waits ----------------------------
  const keys = [];
  let keyWaiter = null;
  let waiting = false;
  const settledWaiters = [];
  // What the tests and the benchmark read: the keystrokes handed over, the
  // frames, the time from a key to its painted and to its displayed frame.
  const hook = { keystrokes: [], printouts: [], downloads: [], ended: null, frames: 0,
                 firstFrameAt: null, latencies: [], keyAt: null };

  function pushKey(keystroke) {
    keys.push(keystroke);
    hook.keystrokes.push(keystroke);
    waiting = false;
    if (keyWaiter) {
      const wake = keyWaiter;
      keyWaiter = null;
      wake();
    }
  }

  function settle() {
    if (!waiting || keys.length) return;
    while (settledWaiters.length) settledWaiters.shift()();
  }

  // One turn of the browser at once, without the 4 ms that a timer of 0 may wait.
  const turns = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => turns.shift()();
  function nextTurn() {
    return new Promise((resolve) => {
      turns.push(resolve);
      channel.port2.postMessage(0);
    });
  }

  // --- The picture, its size and place in the window --------------------------
  let rows = 25, cellWidth = 9, cellHeight = 16, pictureWidth = 720, pictureHeight = 400;
  let rowElements = [];

  function place() {
    const bar = $("keys").offsetHeight;
    const room = { width: window.innerWidth, height: window.innerHeight - bar };
    let scale = Math.min(room.width / pictureWidth, room.height / pictureHeight);
    // Whole device pixels per PC pixel where the window has room: every dot
    // the same size. Smaller windows get the picture smoothly scaled down.
    const ratio = window.devicePixelRatio || 1;
    if (scale * ratio >= 1) scale = Math.floor(scale * ratio + 1e-6) / ratio;
    canvas.style.imageRendering = scale * ratio >= 1 ? "pixelated" : "auto";
    // On whole device pixels, so that the dots are not smeared over two.
    const snap = (v) => Math.max(0, Math.round(v * ratio) / ratio);
    const left = snap((room.width - pictureWidth * scale) / 2);
    const top = snap((room.height - pictureHeight * scale) / 2);
    screen.style.transform = `translate(${left}px, ${top}px) scale(${scale})`;
    stage.style.height = room.height + "px";
    hook.scale = scale;
  }

  function fitTextRows() {
    // Each row's text spans exactly the cells it stands for, so that a
    // selection or a found word lies over its place in the picture.
    const probe = document.createElement("span");
    probe.className = "row";
    probe.style.position = "static";
    probe.textContent = "M".repeat(80);
    textLayer.appendChild(probe);
    const width = probe.getBoundingClientRect().width / (hook.scale || 1);
    probe.remove();
    const stretch = width > 0 ? pictureWidth / width : 1;
    textLayer.style.setProperty("--stretch", String(stretch));
  }

  const page = {
    setPicture(width, height, count) {
      pictureWidth = width;
      pictureHeight = height;
      rows = count;
      cellWidth = width / 80;
      cellHeight = height / count;
      canvas.width = width;
      canvas.height = height;
      screen.style.width = width + "px";
      screen.style.height = height + "px";
      textLayer.style.setProperty("--cell", cellHeight + "px");
      statusRow.textContent = "";
      textLayer.replaceChildren();
      rowElements = [];
      for (let r = 0; r < count; ++r) {
        const row = document.createElement("div");
        row.className = "row";
        row.style.top = r * cellHeight + "px";
        // The bottom row carries the reader's questions and messages.
        (r === count - 1 ? statusRow : textLayer).appendChild(row);
        rowElements.push(row);
      }
      if (statusRow.parentNode !== textLayer) textLayer.appendChild(statusRow);
      place();
      fitTextRows();
    },
    paint(address, width, first, end) {
      const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, address + first * width * 4,
                                          (end - first) * width * 4);
      context.putImageData(new ImageData(bytes, width, end - first), 0, first);
      hook.frames++;
      const now = performance.now();
      if (hook.firstFrameAt === null) hook.firstFrameAt = now;
      if (hook.keyAt !== null) {
        const keyAt = hook.keyAt;
        hook.keyAt = null;
        requestAnimationFrame(() =>
          hook.latencies.push({ painted: now - keyAt, shown: performance.now() - keyAt }));
      }
    },
    rowText(row, text) {
      if (rowElements[row] && rowElements[row].textContent !== text)
        rowElements[row].textContent = text;
    },
    cursor(visible, column, row, top, bottom, rgb) {
      cursorBox.hidden = !visible;
      if (!visible) return;
      cursorBox.style.left = column * cellWidth + "px";
      cursorBox.style.top = row * cellHeight + top + "px";
      cursorBox.style.width = cellWidth + "px";
      cursorBox.style.height = bottom - top + "px";
      cursorBox.style.background = "#" + rgb.toString(16).padStart(6, "0");
      // The blink starts afresh where the cursor moved to, as on the PC.
      cursorBox.style.animation = "none";
      void cursorBox.offsetWidth;
      cursorBox.style.animation = "";
    },
    takeKey() {
      return keys.length ? keys.shift() : -1;
    },
    waitForKey() {
      if (keys.length) return Promise.resolve();
      waiting = true;
      return new Promise((resolve) => {
        keyWaiter = resolve;
        settle();
      });
    },
    pause(milliseconds) {
      if (milliseconds <= 0) return nextTurn();
      return new Promise((resolve) => setTimeout(resolve, milliseconds));
    },
    now() {
      return performance.now();
    },
    beep() {
      try {
        const audio = page.audio || (page.audio = new AudioContext());
        const tone = audio.createOscillator(), level = audio.createGain();
        tone.type = "square";
        tone.frequency.value = 800;
        level.gain.value = 0.05;
        tone.connect(level).connect(audio.destination);
        tone.start();
        tone.stop(audio.currentTime + 0.12);
      } catch (e) {
        // A page without sound stays silent.
      }
    },
    download(name, bytes) {
      hook.downloads.push({ name, bytes: Array.from(bytes) });
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    },
    print(html) {
      hook.printouts.push(html);
      $("printout").innerHTML = html;
      // After the reader has shown its screen again: the dialog holds the page.
      setTimeout(() => window.print(), 0);
    },
    loadItem(key) {
      try {
        return window.localStorage.getItem(key);
      } catch (e) {
        return null;
      }
    },
    storeItem(key, value) {
      try {
        window.localStorage.setItem(key, value);
        return true;
      } catch (e) {
        return false;
      }
    },
    today() {
      const d = new Date();
      return (d.getFullYear() << 16) | ((d.getMonth() + 1) << 8) | d.getDate();
    },
    ended(code, text) {
      hook.ended = { code, text };
      waiting = true;
      $("ended-text").textContent = text;
      $("ended").hidden = false;
      $("again").focus();
      while (settledWaiters.length) settledWaiters.shift()();
    },
  };

  // --- Keyboard, buttons, window ---------------------------------------------
  document.addEventListener("keydown", (e) => {
    if (hook.ended || e.metaKey || e.isComposing) return;
    // Copying a selection of the page's text stays the browser's.
    const copying = (e.ctrlKey && (e.key === "c" || e.key === "Insert")) &&
                    String(window.getSelection()).length > 0;
    if (copying) return;
    const keystroke = keystrokeOf(e);
    if (keystroke === null) return;
    e.preventDefault();
    hook.keyAt = e.timeStamp;
    if (keystroke === CTRL_BREAK) {
      pushKey(-2);
    } else {
      pushKey(keystroke);
    }
  });
  // F1 opens the browser's help through its own event in some browsers.
  window.addEventListener("help", (e) => e.preventDefault());
  for (const button of document.querySelectorAll("#keys button")) {
    button.addEventListener("click", () => {
      pushKey(extendedKeys[button.dataset.key][0]);
      $("quire").focus();
    });
  }
  $("again").addEventListener("click", () => window.location.reload());
  window.addEventListener("resize", () => {
    place();
    fitTextRows();
  });

  // --- The test hook: what the reader shows and what it was given ------------
  hook.grid = () => {
    const address = Module._quire_screen();
    if (!address) return null;
    const cells = Module.HEAPU8.slice(address, address + rows * 160);
    return { rows, cells: Array.from(cells) };
  };
  // Resolves once the reader waits for a key and has none left to take.
  hook.settled = () =>
    new Promise((resolve) => {
      settledWaiters.push(resolve);
      settle();
    });
  hook.canvasPixels = (x, y, w, h) => Array.from(context.getImageData(x, y, w, h).data);
  window.quireTestHook = hook;

  // --- Start: the module, then the reader on the book ------------------------
  function fromBase64(text, size) {
    const raw = atob(text);
    const bytes = new Uint8Array(size === undefined ? raw.length : size);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  function settingsText() {
    const lines = [];
    for (const [name, value] of new URLSearchParams(window.location.search))
      lines.push(name + "=" + value.replace(/\n/g, " "));
    return lines.join("\n");
  }

  let Module = null;
  const book = window.quireBook;
  QuireModule({
    wasmBinary: fromBase64(window.quireWasm),
    quirePage: page,
  }).then((module) => {
    Module = module;
    const put = (bytes) => {
      const address = Module._malloc(bytes.length || 1);
      Module.HEAPU8.set(bytes, address);
      return address;
    };
    for (const [name, data] of Object.entries(window.quireFiles || {})) {
      const bytes = fromBase64(data);
      Module.ccall("quire_add_file", null, ["string", "number", "number"],
                   [name, put(bytes), bytes.length]);
    }
    const image = fromBase64(book.image, book.size);
    Module.ccall("quire_run", "number", ["number", "number", "string"],
                 [put(image), image.length, settingsText()], { async: true });
    $("quire").focus();
  });
})();
