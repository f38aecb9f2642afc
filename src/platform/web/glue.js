// The page around the viewer: it starts the WebAssembly module on the
// document image, draws its 80 x 25 cells on a canvas from the glyph atlas,
// turns key presses into PC scan codes, and does what the viewer asks of the
// browser: a download, the colour in the browser's storage, the print dialog.
//
// The module suspends in two imports, the wait for a key and the print
// dialog: it unwinds its stack into `unwind_data`, the script awaits the key
// or the dialog, then winds it back in by calling `start` again.
(function (wasmBase64, atlasBase64, cp437, notice, name, imageBase64) {
  'use strict';

  const ROWS = 25, COLUMNS = 80, CELL_W = 8, CELL_H = 16;
  const WIDTH = COLUMNS * CELL_W, HEIGHT = ROWS * CELL_H;
  const DOC_COLOR = 3;
  const PRINT_PAGE_LINES = 66;
  // The PC's sixteen text colours, as 0xAABBGGRR for the canvas's pixels.
  const PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500,
    0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55,
    0xFFFFFF].map((rgb) => (0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) |
    (rgb >> 16 & 0xFF)) >>> 0);
  // How a request of the viewer went (the module's PageResult).
  const RESULT = {done: 0, refused: 1, full: 2, failed: 3, unavailable: 4};
  // The cursor blinks at each tick, bit 7 of the attribute at every second.
  const BLINK_MS = 267;

  const script = document.currentScript;
  const scriptText = script.textContent;

  function decode(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  function encode(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  const glyphText = (bytes) => Array.from(bytes, (b) => cp437[b]).join('');

  // The page: the screen, the touch keys, the links, the line shown at the
  // end, and the text laid out for paper.
  const style = document.createElement('style');
  style.textContent =
    'html,body{margin:0;height:100%;background:#1c1c24;color:#c8c8c8;' +
    'font:14px/1.4 sans-serif}' +
    '#sd-page{display:flex;flex-direction:column;align-items:center;' +
    'justify-content:center;min-height:100%;gap:8px}' +
    '#sd-screen{image-rendering:crisp-edges;image-rendering:pixelated;outline:none;' +
    'touch-action:none}' +
    '#sd-keys{display:none;flex-wrap:wrap;justify-content:center;gap:4px}' +
    '#sd-keys button{font:inherit;min-width:44px;min-height:40px;border:1px solid #555;' +
    'border-radius:4px;background:#2c2c38;color:#e0e0e0}' +
    '@media (any-pointer:coarse){#sd-keys{display:flex}}' +
    '#sd-links{font-size:12px}#sd-links a{color:#8cb4ff;margin:0 8px}' +
    '#sd-ended{display:none}#sd-notice{display:none;white-space:pre-wrap;max-width:80ch;' +
    'font-size:12px}#sd-entry{position:absolute;left:-9999px;width:1px;opacity:0}' +
    '#sd-print{display:none}' +
    '@page{margin:12mm 15mm}' +
    '@media print{#sd-page{display:none}#sd-print{display:block;color:#000;' +
    'background:#fff}#sd-print pre{margin:0;font:9pt/3.8mm monospace;' +
    'break-after:page}#sd-print pre:last-child{break-after:auto}}';
  document.head.appendChild(style);
  document.title = name;

  const page = document.createElement('div');
  page.id = 'sd-page';
  const canvas = document.createElement('canvas');
  canvas.id = 'sd-screen';
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  canvas.tabIndex = 0;
  canvas.setAttribute('aria-label', 'The document, 80 columns by 25 rows');
  const keyRow = document.createElement('div');
  keyRow.id = 'sd-keys';
  const entry = document.createElement('input');
  entry.id = 'sd-entry';
  entry.autocapitalize = 'off';
  entry.autocomplete = 'off';
  const ended = document.createElement('p');
  ended.id = 'sd-ended';
  ended.textContent = 'The document has ended. Reload the page to read it again.';
  const links = document.createElement('div');
  links.id = 'sd-links';
  const copyLink = document.createElement('a');
  copyLink.href = '#';
  copyLink.id = 'sd-copy';
  copyLink.textContent = 'Save a copy';
  const noticeLink = document.createElement('a');
  noticeLink.href = '#';
  noticeLink.textContent = 'Font licence';
  const noticeText = document.createElement('pre');
  noticeText.id = 'sd-notice';
  noticeText.textContent = notice;
  links.append(copyLink, noticeLink);
  page.append(canvas, keyRow, entry, ended, links, noticeText);
  const printArea = document.createElement('div');
  printArea.id = 'sd-print';
  document.body.append(page, printArea);
  noticeLink.onclick = (event) => {
    event.preventDefault();
    noticeText.style.display = noticeText.style.display === 'block' ? 'none' : 'block';
  };

  // The screen, scaled by whole device pixels to the room there is.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const spare = keyRow.offsetHeight + links.offsetHeight + 24;
    const scale = Math.max(1, Math.floor(Math.min(window.innerWidth * ratio / WIDTH,
      (window.innerHeight - spare) * ratio / HEIGHT)));
    canvas.style.width = WIDTH * scale / ratio + 'px';
    canvas.style.height = HEIGHT * scale / ratio + 'px';
  }
  window.addEventListener('resize', fit);

  // Glyphs: 16 bytes a glyph, the top bit the leftmost pixel.
  const atlas = decode(atlasBase64);
  const context = canvas.getContext('2d');
  const pixels = context.createImageData(WIDTH, HEIGHT);
  const screenPixels = new Uint32Array(pixels.data.buffer);

  let memory = null, exports = null;
  let blinkOn = true, cursorOn = true, ticks = 0;

  function draw() {
    const bytes = new Uint8Array(memory.buffer, exports.cells(), ROWS * COLUMNS * 2);
    const cursor = exports.cursor();
    const showCursor = (cursor & 0x10000) !== 0 && cursorOn;
    const cursorRow = cursor >> 8 & 0xFF, cursorColumn = cursor & 0xFF;
    for (let row = 0; row < ROWS; ++row) {
      for (let column = 0; column < COLUMNS; ++column) {
        const cell = (row * COLUMNS + column) * 2;
        const glyph = bytes[cell] * CELL_H, attribute = bytes[cell + 1];
        const background = PALETTE[attribute >> 4 & 7], foreground = PALETTE[attribute & 15];
        const shown = attribute & 0x80 && !blinkOn ? background : foreground;
        const underline = showCursor && row === cursorRow && column === cursorColumn;
        let at = row * CELL_H * WIDTH + column * CELL_W;
        for (let line = 0; line < CELL_H; ++line, at += WIDTH) {
          const bits = atlas[glyph + line];
          const cursorLine = underline && (line === 13 || line === 14);
          for (let x = 0; x < CELL_W; ++x)
            screenPixels[at + x] = cursorLine ? foreground : bits & 0x80 >> x ? shown : background;
        }
      }
    }
    context.putImageData(pixels, 0, 0);
  }

  // Keys: KeyboardEvent.code names the physical key, whatever the layout and
  // NumLock say; each has the scan code of the PC key in its place.
  const SCAN = {
    Escape: 0x01, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F,
    BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C, NumpadEnter: 0x1C,
    Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, Backslash: 0x2B, IntlBackslash: 0x56,
    Comma: 0x33, Period: 0x34, Slash: 0x35, NumpadDivide: 0x35, NumpadMultiply: 0x37,
    Space: 0x39, Numpad7: 0x47, Home: 0x47, Numpad8: 0x48, ArrowUp: 0x48,
    Numpad9: 0x49, PageUp: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B, ArrowLeft: 0x4B,
    Numpad5: 0x4C, Numpad6: 0x4D, ArrowRight: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F,
    End: 0x4F, Numpad2: 0x50, ArrowDown: 0x50, Numpad3: 0x51, PageDown: 0x51,
    Numpad0: 0x52, Insert: 0x52, NumpadDecimal: 0x53, Delete: 0x53, F11: 0x57, F12: 0x58,
  };
  'QWERTYUIOP'.split('').forEach((c, i) => { SCAN['Key' + c] = 0x10 + i; });
  'ASDFGHJKL'.split('').forEach((c, i) => { SCAN['Key' + c] = 0x1E + i; });
  'ZXCVBNM'.split('').forEach((c, i) => { SCAN['Key' + c] = 0x2C + i; });
  '1234567890'.split('').forEach((c, i) => { SCAN['Digit' + c] = 0x02 + i; });
  for (let f = 1; f <= 10; ++f) SCAN['F' + f] = 0x3A + f;
  // The scan code of a typed character, for the on-screen keyboard.
  const SCAN_OF_CHARACTER = {};
  for (const code of Object.keys(SCAN)) {
    const m = /^(?:Key|Digit)(.)$/.exec(code);
    if (m) {
      SCAN_OF_CHARACTER[m[1].toLowerCase()] = SCAN[code];
      SCAN_OF_CHARACTER[m[1]] = SCAN[code];
    }
  }
  const CP437_OF = new Map(Array.from(cp437, (c, i) => [c, i]));
  CP437_OF.set(' ', 0x20);

  // The character a key types, as the PC gives it with the scan code: the
  // code page 437 byte of the character, a control code with Ctrl, none
  // with Alt or for keys that type nothing.
  function characterOf(event) {
    if (event.altKey) return 0;
    if (event.code === 'Enter' || event.code === 'NumpadEnter') return 0x0D;
    if (event.code === 'Backspace') return 0x08;
    if (event.code === 'Escape') return 0x1B;
    if (event.ctrlKey) {
      const m = /^Key([A-Z])$/.exec(event.code);
      return m ? m[1].charCodeAt(0) - 0x40 : 0;
    }
    if ([...event.key].length !== 1) return 0;
    const byte = CP437_OF.get(event.key);
    return byte === undefined || byte === 0 ? 0 : byte;
  }

  const queue = [];
  let waiting = null;  // resolves the module's wait for a key
  let finished = false;

  function press(scan, character) {
    if (finished) return;
    if (waiting) {
      const resolve = waiting;
      waiting = null;
      resolve(scan << 8 | character);
    } else if (queue.length < 16) {
      queue.push(scan << 8 | character);
    }
  }

  window.addEventListener('keydown', (event) => {
    if (finished || event.isComposing) return;
    // Alt alone would open the browser's menus.
    if (event.code === 'AltLeft' || event.code === 'AltRight') event.preventDefault();
    const scan = SCAN[event.code];
    if (scan === undefined) return;
    // Tab and the function keys stay the browser's too (focus, reload, full
    // screen), and so do Enter and Space on the page's links and buttons.
    const control = event.target instanceof HTMLAnchorElement ||
      event.target instanceof HTMLButtonElement;
    if (control && (event.code === 'Enter' || event.code === 'Space')) return;
    if (event.code !== 'Tab' && !/^F\d+$/.test(event.code)) event.preventDefault();
    if (event.target === entry) return;  // typed through the input events
    press(scan, characterOf(event));
  }, true);

  // The on-screen keyboard of a touch screen types into a hidden input
  // while the viewer waits at a prompt.
  entry.addEventListener('beforeinput', (event) => {
    event.preventDefault();
    if (event.inputType === 'deleteContentBackward') press(0x0E, 0x08);
    else if (event.inputType === 'insertLineBreak') press(0x1C, 0x0D);
    else if (event.data) {
      for (const c of event.data) {
        const byte = CP437_OF.get(c);
        if (byte) press(SCAN_OF_CHARACTER[c] || 0, byte);
      }
    }
  });
  entry.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') press(0x1C, 0x0D);
    else if (event.key === 'Backspace') press(0x0E, 0x08);
  });

  const BUTTONS = [['PgUp', 0x49, 0], ['PgDn', 0x51, 0], ['Home', 0x47, 0], ['End', 0x4F, 0],
    ['\u2191', 0x48, 0], ['\u2193', 0x50, 0], ['G', 0x22, 0x67], ['C', 0x2E, 0x63],
    ['S', 0x1F, 0x73], ['W', 0x11, 0x77], ['P', 0x19, 0x70], ['Ins', 0x52, 0],
    ['Esc', 0x01, 0x1B]];
  for (const [label, scan, character] of BUTTONS) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.dataset.scan = scan;
    button.addEventListener('click', () => press(scan, character));
    keyRow.appendChild(button);
  }

  // A swipe scrolls a line for each row's height the finger moves.
  let swipeY = null;
  canvas.addEventListener('touchstart', (event) => {
    if (event.touches.length === 1) swipeY = event.touches[0].clientY;
  }, {passive: true});
  canvas.addEventListener('touchmove', (event) => {
    if (swipeY === null || event.touches.length !== 1) return;
    event.preventDefault();
    const rowHeight = canvas.getBoundingClientRect().height / ROWS;
    const y = event.touches[0].clientY;
    while (y - swipeY >= rowHeight) { swipeY += rowHeight; press(0x48, 0); }
    while (swipeY - y >= rowHeight) { swipeY -= rowHeight; press(0x50, 0); }
  }, {passive: false});
  canvas.addEventListener('touchend', () => { swipeY = null; });

  // The image, and the colour this browser keeps for it.
  const image = decode(imageBase64);
  let storageKey = null, savedColor = image[DOC_COLOR];

  // The colour byte of the image that follows the page byte for byte, which
  // `selfdoc view` may have changed: the HTML parser hands it over decoded
  // as windows-1252, where only LF and CR (both become LF) cannot be told
  // apart; the script's copy decides those, and pages served as another
  // charset.
  const WINDOWS_1252_HIGH = '\u20ac\x81\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030' +
    '\u0160\u2039\u0152\x8d\u017d\x8f\x90\u2018\u2019\u201c\u201d\u2022\u2013\u2014' +
    '\u02dc\u2122\u0161\u203a\u0153\x9d\u017e\u0178';
  function fileColor() {
    const raw = document.querySelector('plaintext');
    if (!raw || document.characterSet.toLowerCase() !== 'windows-1252') return null;
    const c = raw.textContent.charCodeAt(DOC_COLOR);
    if (c === 0x0A || Number.isNaN(c)) return null;
    if (c === 0xFFFD) return 0;
    if (c < 0x80 || c >= 0xA0 && c <= 0xFF) return c;
    const high = WINDOWS_1252_HIGH.indexOf(String.fromCharCode(c));
    return high < 0 ? null : 0x80 + high;
  }

  function storedColor() {
    try {
      const value = window.localStorage.getItem(storageKey);
      return value !== null && /^[0-9a-f]{2}$/.test(value) ? parseInt(value, 16) : null;
    } catch (e) {
      return null;
    }
  }

  // The HTML file again, byte for byte, with `color` in its image's colour
  // byte: the page before the image, the image, and the trailer that says
  // where the image lies. The maker writes the same head and tail around
  // this script.
  const PAGE_HEAD = '<!DOCTYPE html>\n<html><head><meta charset="windows-1252">' +
    '<meta name="viewport" content="width=device-width,initial-scale=1">' +
    '<title></title></head>\n<body><script>';
  const PAGE_TAIL = '<\/script><plaintext hidden>';
  function pageCopy(color) {
    const copy = image.slice();
    copy[DOC_COLOR] = color;
    const head = PAGE_HEAD +
      scriptText.replace('"' + imageBase64 + '"', '"' + encode(copy) + '"') + PAGE_TAIL;
    const file = new Uint8Array(head.length + copy.length + 16);
    for (let i = 0; i < head.length; ++i) file[i] = head.charCodeAt(i);
    file.set(copy, head.length);
    const trailer = new DataView(file.buffer, head.length + copy.length);
    'SDOCIMG'.split('').forEach((c, i) => trailer.setUint8(i, c.charCodeAt(0)));
    trailer.setUint8(7, 1);
    trailer.setUint32(8, head.length, true);
    trailer.setUint32(12, copy.length, true);
    return file;
  }

  function offerDownload(fileName, bytes, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type}));
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  copyLink.onclick = (event) => {
    event.preventDefault();
    let fileName = decodeURIComponent(location.pathname.split('/').pop() || '');
    if (!/\.html?$/i.test(fileName)) fileName = name + '.html';
    // The colour as S last kept it, here or in another tab.
    const kept = storedColor();
    offerDownload(fileName, pageCopy(kept !== null ? kept : savedColor), 'text/html');
  };

  // What the viewer asks of the page.
  let rewinding = false, resumeWith = 0, pending = null;
  const DATA_AT = () => exports.unwind_data();

  // Suspends the module: `start` runs once it has unwound, and the value of
  // the promise it returns is the import's result when the module is wound
  // back in.
  function suspend(start) {
    if (rewinding) {
      exports.asyncify_stop_rewind();
      rewinding = false;
      return resumeWith;
    }
    const data = new Uint32Array(memory.buffer, DATA_AT(), 2);
    data[0] = DATA_AT() + 8;
    data[1] = DATA_AT() + exports.unwind_data_size();
    exports.asyncify_start_unwind(DATA_AT());
    pending = start;
    return 0;
  }

  const state = {firstScreen: null, firstFrame: null, printed: null, ended: false};

  const imports = {env: {
    wait_key: () => suspend(() => {
      draw();
      if (state.firstScreen === null) {
        state.firstScreen = performance.now();
        requestAnimationFrame(() => { state.firstFrame = performance.now(); });
      }
      // A prompt waits: on a touch screen, the on-screen keyboard.
      if (exports.cursor() & 0x10000 && matchMedia('(any-pointer:coarse)').matches)
        entry.focus();
      else if (document.activeElement === entry) canvas.focus();
      if (queue.length) return Promise.resolve(queue.shift());
      return new Promise((resolve) => { waiting = resolve; });
    }),
    print_text: (at, length, printer) => suspend(() => {
      draw();
      // Lines end in CR LF; the rest are glyphs, whatever their codes.
      const bytes = new Uint8Array(memory.buffer, at, length);
      const lines = [];
      let start = 0;
      for (let i = 0; i < length; ++i) {
        if (bytes[i] === 0x0D && bytes[i + 1] === 0x0A) {
          lines.push(glyphText(bytes.subarray(start, i)));
          start = ++i + 1;
        }
      }
      if (start < length) lines.push(glyphText(bytes.subarray(start)));
      printArea.textContent = '';
      for (let i = 0; i < lines.length; i += PRINT_PAGE_LINES) {
        const sheet = document.createElement('pre');
        sheet.textContent = lines.slice(i, i + PRINT_PAGE_LINES).join('\n');
        printArea.appendChild(sheet);
      }
      printArea.dataset.printer = printer + 1;
      state.printed = lines.join('\n');
      return new Promise((resolve) => {
        // After the prompt row has been painted; print() returns once the
        // dialog is closed.
        requestAnimationFrame(() => setTimeout(() => {
          if (typeof window.print !== 'function') return resolve(RESULT.unavailable);
          try {
            window.print();
            resolve(RESULT.done);
          } catch (e) {
            resolve(RESULT.unavailable);
          }
        }, 0));
      });
    }),
    download: (nameAt, nameLength, at, length) => {
      const fileName = glyphText(new Uint8Array(memory.buffer, nameAt, nameLength));
      try {
        offerDownload(fileName, new Uint8Array(memory.buffer, at, length).slice(),
          'application/octet-stream');
        return RESULT.done;
      } catch (e) {
        return RESULT.failed;
      }
    },
    store_color: (color) => {
      try {
        window.localStorage.setItem(storageKey, color.toString(16).padStart(2, '0'));
      } catch (e) {
        return e && e.name === 'QuotaExceededError' ? RESULT.full : RESULT.refused;
      }
      savedColor = color;
      return RESULT.done;
    },
    ended: () => {
      finished = true;
      state.ended = true;
      draw();
      ended.style.display = 'block';
      canvas.blur();
    },
  }};

  function blink() {
    ++ticks;
    cursorOn = !cursorOn;
    if (ticks % 2 === 0) blinkOn = !blinkOn;
    if (exports && (exports.cursor() & 0x10000 || hasBlinking())) draw();
  }
  function hasBlinking() {
    const bytes = new Uint8Array(memory.buffer, exports.cells(), ROWS * COLUMNS * 2);
    for (let i = 1; i < bytes.length; i += 2) if (bytes[i] & 0x80) return true;
    return false;
  }

  // The viewer runs until it ends; each await is a wait for a key or the
  // print dialog.
  async function run() {
    const loaded = await WebAssembly.instantiate(decode(wasmBase64), imports);
    exports = loaded.instance.exports;
    memory = exports.memory;
    exports.__wasm_call_ctors();
    if (image.length > exports.image_capacity()) throw new Error('the image is too large');
    if (document.readyState === 'loading')
      await new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve));
    const inFile = fileColor();
    if (inFile !== null) image[DOC_COLOR] = savedColor = inFile;
    // The memory grows to hold the image: its buffer is taken after.
    const imageAt = exports.image_buffer(image.length);
    if (imageAt === 0) throw new Error('the image is too large');
    new Uint8Array(memory.buffer, imageAt, image.length).set(image);
    storageKey = 'selfdoc-color-' + exports.image_key(image.length).toString(16).padStart(16, '0');
    const kept = storedColor();
    if (kept !== null) {
      savedColor = kept;
      new Uint8Array(memory.buffer, imageAt, image.length)[DOC_COLOR] = kept;
    }
    fit();
    canvas.focus();
    setInterval(blink, BLINK_MS);
    for (;;) {
      const error = exports.start(image.length);
      if (exports.asyncify_get_state() !== 1) {
        if (error !== 0) throw new Error('the document image cannot be shown (' + error + ')');
        return;
      }
      exports.asyncify_stop_unwind();
      resumeWith = await pending();
      rewinding = true;
      exports.asyncify_start_rewind(DATA_AT());
    }
  }

  // For tests and tools: the cells as the viewer wrote them, and whether it
  // waits for a key with none queued.
  window.selfdoc = {
    state,
    cells: () => Array.from(new Uint8Array(memory.buffer, exports.cells(), ROWS * COLUMNS * 2)),
    cursor: () => exports.cursor(),
    idle: () => state.ended || (waiting !== null && queue.length === 0),
    storageKey: () => storageKey,
    atlas: () => atlas,
  };

  run().catch((error) => {
    ended.textContent = 'This document cannot be shown: ' + error.message;
    ended.style.display = 'block';
  });
})(
