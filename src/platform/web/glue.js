// The page around the viewer: it starts the WebAssembly module on the
// document image, draws its 80 x 25 cells on a canvas from the glyph atlas,
// turns key presses into PC scan codes, and does what the viewer asks of the
// browser: a download, the colour in the browser's storage, the print dialog.
//
// The module suspends in two imports, the wait for a key and the print
// dialog: it unwinds its stack into `unwind_data`, the script awaits the key
// or the dialog, then winds it back in by calling `start` again.
(function (wasmBase64, atlasBase64, glyphs, notice, name, headerHex, tailHex) {
  'use strict';

  const ROWS = 25, COLUMNS = 80;
  const FONT_FAMILY = 'selfdoc-glyphs';
  const DOC_COLOR = 3;
  const PRINT_PAGE_LINES = 66;
  // The PC's sixteen text colours, as 0xRRGGBB, and as 0xAABBGGRR for the
  // canvas's pixels.
  const RGB = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500,
    0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55,
    0xFFFFFF];
  const PALETTE = RGB.map((rgb) => (0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) |
    (rgb >> 16 & 0xFF)) >>> 0);
  const cssColor = (index) => '#' + RGB[index].toString(16).padStart(6, '0');
  // How a request of the viewer went (the module's PageResult).
  const RESULT = {done: 0, refused: 1, full: 2, failed: 3, unavailable: 4};
  // The cursor blinks at each tick, bit 7 of the attribute at every second.
  const BLINK_MS = 267;
  // A wheel's notch is 100 pixels in most browsers, three lines as a
  // terminal scrolls them.
  const WHEEL_PIXELS_A_LINE = 100 / 3;

  const script = document.currentScript;
  const scriptText = script.textContent;

  function decode(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  const glyphText = (bytes) => Array.from(bytes, (b) => glyphs[b]).join('');
  // The document's bytes as `selfdoc text` gives them: each glyph as its
  // character, CR LF and LF as LF.
  function documentText(bytes) {
    const parts = [];
    let run = '';
    for (let i = 0; i < bytes.length; ++i) {
      const b = bytes[i];
      if (b === 0x0A || b === 0x0D && bytes[i + 1] === 0x0A) {
        run += '\n';
        if (b === 0x0D) ++i;
      } else {
        run += b === 0 ? '\0' : glyphs[b];
      }
      if (run.length > 0x4000) { parts.push(run); run = ''; }
    }
    parts.push(run);
    return parts.join('');
  }

  // The page: the screen (the drawn cells, and their text over them), the
  // touch keys, the links, the line shown at the end, the whole text as a
  // text of its own, and the text laid out for paper.
  const style = document.createElement('style');
  style.textContent =
    'html,body,#sd-page{min-height:100%}html{height:100%}' +
    '#sd-view{display:flex;flex-direction:column;align-items:center;gap:6px;padding:0}' +
    '#sd-screen{position:relative;outline:none;touch-action:pinch-zoom;flex:none;' +
    'aspect-ratio:8/5}' +
    '#sd-screen.sd-zoomed{touch-action:auto}' +
    '#sd-screen:focus-visible{outline:2px solid #8cb4ff}' +
    '#sd-screen canvas{display:block;width:100%;height:100%;image-rendering:pixelated}' +
    '#sd-rows{position:absolute;left:0;top:0;margin:0;color:transparent;' +
    'font:20px/25px monospace;white-space:pre;overflow:hidden;cursor:text;' +
    'transform-origin:0 0;height:625px}' +
    '#sd-rows div{overflow:hidden}' +
    '#sd-rows ::selection{background:rgba(120,170,255,.45);color:transparent}' +
    '#sd-keys{display:none;flex-wrap:wrap;justify-content:center;gap:4px}' +
    '#sd-keys button{font:inherit;min-width:44px;min-height:40px;border:1px solid #555;' +
    'border-radius:4px;background:#2c2c38;color:#e0e0e0}' +
    '@media (any-pointer:coarse){#sd-keys{display:flex}}' +
    '#sd-links{font-size:13px;text-align:center}#sd-links a,#sd-links button{color:#8cb4ff;' +
    'margin:0 8px;background:none;border:0;padding:4px 0;font:inherit;' +
    'text-decoration:underline;cursor:pointer}' +

    '#sd-ended{display:none}#sd-notice{display:none;white-space:pre-wrap;max-width:80ch;' +
    'font-size:12px}#sd-entry{position:absolute;left:-9999px;width:1px;opacity:0}' +
    '#sd-whole{display:none;padding:8px}#sd-whole a{color:#8cb4ff}#sd-whole.sd-open{display:block}' +
    '#sd-whole.sd-open #sd-text{display:block}' +
    '.sd-glyph-font #sd-rows,.sd-glyph-font #sd-text{font-family:' + FONT_FAMILY + ',monospace}' +
    '.sd-glyph-font #sd-text{font-size:16px;line-height:16px}' +
    '#sd-print{display:none}' +
    '@page{margin:12mm 15mm}' +
    '@media print{#sd-page{display:none}#sd-print{display:block;color:#000;' +
    'background:#fff}#sd-print pre{margin:0;font:9pt/3.8mm monospace;' +
    'break-after:page}#sd-print pre:last-child{break-after:auto}}';
  document.head.appendChild(style);

  const element = (tag, id, text) => {
    const e = document.createElement(tag);
    if (id) e.id = id;
    if (text) e.textContent = text;
    return e;
  };
  // The page as the maker wrote it: its main part holds a heading and the
  // whole text; the screen and the rest go before the text.
  const page = document.getElementById('sd-page');
  const wholeText = document.getElementById('sd-text');
  const view = element('div', 'sd-view');
  const screenBox = element('div', 'sd-screen');
  screenBox.tabIndex = 0;
  screenBox.setAttribute('role', 'region');
  screenBox.setAttribute('aria-label', 'The document, 80 columns by 25 rows');
  const canvas = element('canvas');
  canvas.setAttribute('aria-hidden', 'true');
  const rowsLayer = element('div', 'sd-rows');
  rowsLayer.setAttribute('aria-live', 'polite');
  const rowElements = [];
  for (let row = 0; row < ROWS; ++row) {
    const r = element('div');
    r.appendChild(document.createTextNode(''));
    rowElements.push(r);
    rowsLayer.appendChild(r);
  }
  screenBox.append(canvas, rowsLayer);
  const keyRow = element('div', 'sd-keys');
  keyRow.setAttribute('role', 'group');
  keyRow.setAttribute('aria-label', 'Keys');
  const entry = element('input', 'sd-entry');
  entry.autocapitalize = 'off';
  entry.autocomplete = 'off';
  entry.setAttribute('aria-label', 'Typed at the prompt');
  const ended = element('p', 'sd-ended',
    'The document has ended. Reload the page to read it again.');
  const links = element('div', 'sd-links');
  const wholeLink = element('a', 'sd-whole-link', 'Whole text (T)');
  wholeLink.href = '#sd-whole';
  const copyLink = element('button', 'sd-copy', 'Save a copy');
  copyLink.type = 'button';
  const noticeLink = element('button', null, 'Font licence');
  noticeLink.type = 'button';
  noticeLink.setAttribute('aria-expanded', 'false');
  const noticeText = element('pre', 'sd-notice', notice);
  links.append(wholeLink, copyLink, noticeLink);
  view.append(screenBox, keyRow, entry, ended, links, noticeText);
  const whole = element('section', 'sd-whole');
  whole.setAttribute('aria-label', 'The whole text');
  const backLink = element('a', null, 'Back to the screen (T or Esc)');
  backLink.href = '#sd-screen';
  page.insertBefore(view, wholeText);
  page.insertBefore(whole, wholeText);
  whole.append(backLink, wholeText);
  const printArea = element('div', 'sd-print');
  document.body.append(printArea);
  noticeLink.onclick = () => {
    const open = noticeText.style.display !== 'block';
    noticeText.style.display = open ? 'block' : 'none';
    noticeLink.setAttribute('aria-expanded', String(open));
  };

  // Glyphs: each size's atlas, its rows of (width + 7) / 8 bytes, the
  // leftmost pixel in the top bit.
  let atlases = [];
  async function loadAtlases() {
    const packed = decode(atlasBase64);
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
    const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    for (let at = 0; at < bytes.length;) {
      const width = bytes[at], height = bytes[at + 1], rowBytes = (width + 7) >> 3;
      const size = 256 * height * rowBytes;
      // Each row as one number, its leftmost pixel in bit width - 1.
      const rows = new Uint16Array(256 * height);
      for (let i = 0; i < rows.length; ++i)
        rows[i] = rowBytes === 1 ? bytes[at + 2 + i] >> (8 - width) :
          (bytes[at + 2 + 2 * i] << 8 | bytes[at + 3 + 2 * i]) >> (16 - width);
      atlases.push({width, height, rows});
      at += 2 + size;
    }
  }

  // The glyphs as a font of their own, for the text over the screen and the
  // whole text: made in the page from the 8 x 16 atlas and the glyph table,
  // a square of 64 units for each pixel, so that the text shows the PC's
  // glyphs too, and a character's advance is the cell's whatever the
  // reader's fonts lack.
  function glyphFont(atlas) {
    const UNIT = 64, EM = atlas.height * UNIT, ASCENT = Math.round(atlas.height * 3 / 4);
    const advance = atlas.width * UNIT;
    // Glyph 0 is the missing glyph, glyph 1 + b the glyph of byte b.
    const outlines = [new Uint8Array(0)];
    let maxPoints = 0, maxContours = 0;
    for (let code = 0; code < 256; ++code) {
      const rows = atlas.rows.subarray(code * atlas.height, (code + 1) * atlas.height);
      // Each run of ink on a line, carried down while the lines below have it too.
      const boxes = [], open = new Map();
      for (let y = 0; y <= atlas.height; ++y) {
        const runs = new Map();
        const bits = y < atlas.height ? rows[y] : 0;
        for (let x = 0; x < atlas.width;) {
          if (!(bits >> (atlas.width - 1 - x) & 1)) { ++x; continue; }
          let end = x;
          while (end < atlas.width && bits >> (atlas.width - 1 - end) & 1) ++end;
          runs.set(x + ',' + end, [x, end]);
          x = end;
        }
        for (const [key, box] of open) {
          if (runs.has(key)) runs.delete(key);
          else { box.bottom = y; boxes.push(box); open.delete(key); }
        }
        for (const [key, [x0, x1]] of runs) open.set(key, {x0, x1, top: y});
      }
      const points = [];
      for (const b of boxes) {
        const top = (ASCENT - b.top) * UNIT, bottom = (ASCENT - b.bottom) * UNIT;
        points.push([b.x0 * UNIT, top], [b.x1 * UNIT, top], [b.x1 * UNIT, bottom],
          [b.x0 * UNIT, bottom]);
      }
      maxPoints = Math.max(maxPoints, points.length);
      maxContours = Math.max(maxContours, boxes.length);
      if (!boxes.length) { outlines.push(new Uint8Array(0)); continue; }
      const data = new DataView(new ArrayBuffer(10 + boxes.length * 2 + 2 + points.length * 5 + 3));
      const xs = points.map((p) => p[0]), ys = points.map((p) => p[1]);
      data.setInt16(0, boxes.length);
      [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)]
        .forEach((v, i) => data.setInt16(2 + 2 * i, v));
      let at = 10;
      boxes.forEach((b, i) => { data.setUint16(at, i * 4 + 3); at += 2; });
      data.setUint16(at, 0); at += 2;  // no instructions
      for (let i = 0; i < points.length; ++i) data.setUint8(at++, 1);  // on the outline
      let last = 0;
      for (const x of xs) { data.setInt16(at, x - last); last = x; at += 2; }
      last = 0;
      for (const y of ys) { data.setInt16(at, y - last); last = y; at += 2; }
      outlines.push(new Uint8Array(data.buffer, 0, at + 3 & ~3));
    }
    const glyphCount = outlines.length;
    // The characters: each byte's glyph, 00h as U+2400 and the others the
    // page's text holds as U+F700 and the byte.
    const characters = new Map();
    for (let b = 0; b < 256; ++b) {
      characters.set(0xF700 + b, b + 1);
      const c = glyphs[b].codePointAt(0);
      if (b !== 0 && c < 0xFFFF) characters.set(c, b + 1);
    }
    characters.set(0x2400, 1);
    characters.set(0x20, 0x21);
    const codes = [...characters.keys()].sort((a, b) => a - b);
    const table = (size, fill) => { const d = new DataView(new ArrayBuffer(size)); fill(d); return d; };
    const segments = codes.length + 1;
    const log2 = Math.floor(Math.log2(segments));
    const cmap = table(12 + 16 + segments * 8, (d) => {
      d.setUint16(2, 1); d.setUint16(4, 3); d.setUint16(6, 1); d.setUint32(8, 12);
      const f = 12;
      d.setUint16(f, 4); d.setUint16(f + 2, 16 + segments * 8); d.setUint16(f + 6, segments * 2);
      d.setUint16(f + 8, 2 << log2); d.setUint16(f + 10, log2);
      d.setUint16(f + 12, segments * 2 - (2 << log2));
      const end = f + 14, start = end + segments * 2 + 2, delta = start + segments * 2;
      [...codes, 0xFFFF].forEach((c, i) => {
        d.setUint16(end + 2 * i, c);
        d.setUint16(start + 2 * i, c);
        d.setUint16(delta + 2 * i, c === 0xFFFF ? 1 : characters.get(c) - c & 0xFFFF);
      });
    });
    let glyfSize = 0;
    for (const o of outlines) glyfSize += o.length;
    const glyf = new Uint8Array(glyfSize), loca = table((glyphCount + 1) * 4, (d) => {
      let at = 0;
      outlines.forEach((o, i) => { d.setUint32(4 * i, at); glyf.set(o, at); at += o.length; });
      d.setUint32(4 * glyphCount, at);
    });
    const head = table(54, (d) => {
      d.setUint32(0, 0x10000); d.setUint32(4, 0x10000); d.setUint32(12, 0x5F0F3CF5);
      d.setUint16(16, 0x000B); d.setUint16(18, EM);
      d.setInt16(38, -(atlas.height - ASCENT) * UNIT); d.setInt16(40, advance);
      d.setInt16(42, ASCENT * UNIT); d.setInt16(36, 0);
      d.setUint16(46, 6); d.setInt16(48, 2); d.setInt16(50, 1);
    });
    const hhea = table(36, (d) => {
      d.setUint32(0, 0x10000); d.setInt16(4, ASCENT * UNIT);
      d.setInt16(6, -(atlas.height - ASCENT) * UNIT); d.setUint16(10, advance);
      d.setInt16(16, advance); d.setInt16(18, 1); d.setUint16(34, glyphCount);
    });
    const hmtx = table(glyphCount * 4, (d) => {
      for (let i = 0; i < glyphCount; ++i) d.setUint16(4 * i, advance);
    });
    const maxp = table(32, (d) => {
      d.setUint32(0, 0x10000); d.setUint16(4, glyphCount); d.setUint16(6, maxPoints);
      d.setUint16(8, maxContours); d.setUint16(14, 2);
    });
    const names = [[1, FONT_FAMILY], [2, 'Regular'], [3, FONT_FAMILY], [4, FONT_FAMILY],
      [6, FONT_FAMILY]];
    const name = table(6 + names.length * 12 + names.reduce((n, [, t]) => n + t.length * 2, 0),
      (d) => {
        d.setUint16(2, names.length); d.setUint16(4, 6 + names.length * 12);
        let text = 6 + names.length * 12, offset = 0;
        names.forEach(([id, t], i) => {
          const r = 6 + i * 12;
          d.setUint16(r, 3); d.setUint16(r + 2, 1); d.setUint16(r + 4, 0x409);
          d.setUint16(r + 6, id); d.setUint16(r + 8, t.length * 2); d.setUint16(r + 10, offset);
          for (let k = 0; k < t.length; ++k) d.setUint16(text + offset + 2 * k, t.charCodeAt(k));
          offset += t.length * 2;
        });
      });
    const os2 = table(96, (d) => {
      d.setUint16(0, 4); d.setInt16(2, advance); d.setUint16(4, 400); d.setUint16(6, 5);
      d.setUint8(32 + 3, 9);  // panose: monospaced
      'NONE'.split('').forEach((c, i) => d.setUint8(58 + i, c.charCodeAt(0)));
      d.setUint16(62, 0x40); d.setUint16(64, 0x20); d.setUint16(66, 0xFFFF);
      d.setInt16(68, ASCENT * UNIT); d.setInt16(70, -(atlas.height - ASCENT) * UNIT);
      d.setUint16(74, ASCENT * UNIT); d.setUint16(76, (atlas.height - ASCENT) * UNIT);
      d.setUint32(78, 1); d.setUint16(92, 0x20);
    });
    const post = table(32, (d) => { d.setUint32(0, 0x30000); d.setUint32(12, 1); });
    const tables = [['OS/2', os2], ['cmap', cmap], ['glyf', glyf], ['head', head],
      ['hhea', hhea], ['hmtx', hmtx], ['loca', loca], ['maxp', maxp], ['name', name],
      ['post', post]].map(([tag, t]) => [tag, new Uint8Array(t.buffer, t.byteOffset,
      t.byteLength)]);
    let size = 12 + tables.length * 16;
    for (const [, t] of tables) size += t.length + 3 & ~3;
    const font = new Uint8Array(size), view = new DataView(font.buffer);
    view.setUint32(0, 0x10000); view.setUint16(4, tables.length);
    view.setUint16(6, 128); view.setUint16(8, 3); view.setUint16(10, tables.length * 16 - 128);
    let at = 12 + tables.length * 16;
    tables.forEach(([tag, t], i) => {
      const r = 12 + i * 16;
      for (let k = 0; k < 4; ++k) view.setUint8(r + k, tag.charCodeAt(k));
      font.set(t, at);
      let sum = 0;
      for (let k = 0; k < t.length; k += 4) sum = sum + view.getUint32(at + k) >>> 0;
      view.setUint32(r + 4, sum); view.setUint32(r + 8, at); view.setUint32(r + 12, t.length);
      at += t.length + 3 & ~3;
    });
    return font.buffer;
  }
  // Loaded once the first screen is up; the text over the screen and the
  // whole text use it from then on.
  let glyphFontLoaded = false;
  function loadGlyphFont() {
    if (glyphFontLoaded || !window.FontFace || !document.fonts) return;
    glyphFontLoaded = true;
    const atlas = atlases.find((a) => a.height === 16);
    if (!atlas) return;
    try {
      const face = new FontFace(FONT_FAMILY, glyphFont(atlas));
      face.load().then(() => {
        document.fonts.add(face);
        document.documentElement.classList.add('sd-glyph-font');
        textAdvance = 0;
        fit();
      }).catch(() => {});
    } catch (e) {
      // The text keeps the reader's monospace font.
    }
  }

  // The screen fills the width of the window, and its height where the
  // width allows, on every layout; browser zoom makes it larger than that
  // (the page pans), and Ctrl+0 brings it back. The canvas has a pixel for
  // each device pixel, and each cell's glyph comes from the atlas whose size
  // is nearest below the cell's, enlarged by whole pixels, its edge columns
  // and rows repeated over what is left.
  let loadRatio = null, textAdvance = 0;
  const TEXT_ROW = 25, MOST_PIXELS = 4096;
  const layout = {width: 0, height: 0, atlas: null, scale: 1, key: ''};
  let columnOf, glyphXOf, rowOf, glyphYOf;
  const context = canvas.getContext('2d');

  function fit() {
    if (!atlases.length) return;
    const ratio = window.devicePixelRatio || 1;
    if (loadRatio === null) loadRatio = ratio;
    const zoom = ratio / loadRatio;
    const pinch = window.visualViewport ? Math.max(1, window.visualViewport.scale) : 1;
    const roomWidth = document.documentElement.clientWidth || window.innerWidth;
    const spare = (keyRow.offsetHeight ? keyRow.offsetHeight + 6 : 0) + links.offsetHeight + 6;
    // The room there would be without zoom.
    const roomHeight = Math.max(ROWS * 8, window.innerHeight * zoom - spare);
    const cssWidth = Math.min(roomWidth * zoom, roomHeight * 1.6);
    const deviceWidth = Math.max(COLUMNS * atlases[0].width, Math.floor(cssWidth * ratio));
    const deviceHeight = Math.round(deviceWidth * 5 / 8);
    screenBox.style.width = deviceWidth / ratio + 'px';
    // Never wider than the window unless zoomed.
    screenBox.style.maxWidth = zoom > 1.01 ? 'none' : '100%';
    screenBox.classList.toggle('sd-zoomed', pinch > 1.01);
    const cell = Math.floor(Math.min(deviceWidth * pinch, MOST_PIXELS) / COLUMNS);
    // The largest size that fits the cell; where that leaves more than a
    // fifth of the cell blank, the size that covers most of it enlarged by
    // whole pixels.
    let best = atlases[0], scale = 1;
    for (const atlas of atlases) if (atlas.width <= cell) best = atlas;
    if (best.width < cell * 0.8) {
      // Of the enlargements that cover nearly as much, the finest drawing.
      let most = 0;
      for (const atlas of atlases)
        most = Math.max(most, atlas.width * Math.floor(cell / atlas.width));
      for (const atlas of atlases) {
        const k = Math.floor(cell / atlas.width);
        if (k >= 1 && atlas.width * k >= most * 0.95 && atlas.width >= best.width) {
          best = atlas;
          scale = k;
        }
      }
    }
    // A pinch draws the cells at the size they are shown, up to a canvas of
    // MOST_PIXELS across (a phone's memory).
    const width = Math.max(Math.min(Math.round(deviceWidth * pinch), MOST_PIXELS),
      COLUMNS * best.width);
    const height = Math.round(width * 5 / 8);
    const key = [width, height, best.width, scale].join();
    if (key !== layout.key) {
      Object.assign(layout, {width, height, atlas: best, scale, key});
      canvas.width = width;
      canvas.height = height;
      [columnOf, glyphXOf] = cellMap(width, COLUMNS, best.width, scale);
      [rowOf, glyphYOf] = cellMap(height, ROWS, best.height, scale);
      if (state.firstScreen !== null) draw();
    }
    // The text over the cells: a row a row, a character a cell, laid out
    // at a size of its own (rows of TEXT_ROW pixels) and scaled to the
    // screen, so that its font is never smaller than a browser shows.
    const textScale = deviceHeight / ratio / ROWS / TEXT_ROW;
    const cellWidth = deviceWidth / ratio / COLUMNS / textScale;
    if (!textAdvance) {
      const family = document.documentElement.classList.contains('sd-glyph-font') ?
        FONT_FAMILY + ',monospace' : 'monospace';
      context.font = TEXT_ROW * 0.8 + 'px ' + family;
      textAdvance = context.measureText('0'.repeat(COLUMNS)).width / COLUMNS;
    }
    rowsLayer.style.letterSpacing = (cellWidth - textAdvance) + 'px';
    rowsLayer.style.width = cellWidth * COLUMNS + 'px';
    rowsLayer.style.transform = 'scale(' + textScale + ')';
  }

  // For each pixel along one side: its cell, and the line of the glyph it
  // shows, the glyph centred in the cell and its first and last lines drawn
  // again over the rest.
  function cellMap(pixelCount, cells, glyphSize, scale) {
    const cellOf = new Uint8Array(pixelCount), lineOf = new Uint8Array(pixelCount);
    for (let c = 0; c < cells; ++c) {
      const from = Math.floor(c * pixelCount / cells), to = Math.floor((c + 1) * pixelCount / cells);
      const drawn = glyphSize * scale, left = (to - from - drawn) >> 1;
      for (let x = from; x < to; ++x) {
        cellOf[x] = c;
        lineOf[x] = Math.min(glyphSize - 1, Math.max(0, Math.floor((x - from - left) / scale)));
      }
    }
    return [cellOf, lineOf];
  }

  let memory = null, exports = null;
  let blinkOn = true, cursorOn = true, ticks = 0;
  const rowTexts = new Array(ROWS).fill('');

  // The scratch memory the module draws in (web_render.cpp), laid out for
  // the canvas's size and the atlas chosen.
  let drawn = null;
  function prepareDrawing() {
    const {width, height, atlas} = layout;
    const mapsAt = width * height * 4, paletteAt = mapsAt + 2 * width + 2 * height + 3 & ~3;
    const glyphsAt = paletteAt + 64, size = glyphsAt + atlas.rows.length * 2;
    const base = exports.scratch(size);
    if (!base) throw new Error('the browser gives no memory to draw in');
    const bytes = new Uint8Array(memory.buffer, base, size);
    bytes.set(columnOf, mapsAt);
    bytes.set(glyphXOf, mapsAt + width);
    bytes.set(rowOf, mapsAt + 2 * width);
    bytes.set(glyphYOf, mapsAt + 2 * width + height);
    new Uint32Array(memory.buffer, base + paletteAt, 16).set(PALETTE);
    new Uint16Array(memory.buffer, base + glyphsAt, atlas.rows.length).set(atlas.rows);
    drawn = {key: layout.key, base, buffer: null, image: null};
  }

  function draw() {
    if (!drawn || drawn.key !== layout.key) prepareDrawing();
    const bytes = new Uint8Array(memory.buffer, exports.cells(), ROWS * COLUMNS * 2);
    const cursor = exports.cursor();
    const {width, height, atlas} = layout;
    exports.render(width, height, atlas.width, atlas.height,
      (cursor & 0x10000) !== 0 && cursorOn ? cursor & 0xFFFF : 0xFFFF, blinkOn ? 1 : 0);
    // A new view when the memory has grown.
    if (drawn.buffer !== memory.buffer) {
      drawn.buffer = memory.buffer;
      drawn.image = new ImageData(
        new Uint8ClampedArray(memory.buffer, drawn.base, width * height * 4), width, height);
    }
    context.putImageData(drawn.image, 0, 0);
    // The same rows as text, changed only where a row changed.
    for (let row = 0; row < ROWS; ++row) {
      let text = '';
      for (let column = 0; column < COLUMNS; ++column)
        text += glyphs[bytes[(row * COLUMNS + column) * 2]];
      if (text !== rowTexts[row]) {
        rowTexts[row] = text;
        rowElements[row].firstChild.data = text;
      }
    }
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
  const BYTE_OF = new Map(Array.from(glyphs, (c, i) => [c, i]));
  BYTE_OF.set(' ', 0x20);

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
    const byte = BYTE_OF.get(event.key);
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

  // The keys that stay the browser's: Ctrl or Meta with any key (find,
  // print, save, reload, the address bar, select all, copy, zoom), Alt with
  // an arrow (back, forward), F5, F11 and F12.
  function browsersKey(event) {
    return event.ctrlKey || event.metaKey || /^F(5|11|12)$/.test(event.code) ||
      event.altKey && /^Arrow/.test(event.code);
  }

  window.addEventListener('keydown', (event) => {
    if (finished || event.isComposing || browsersKey(event)) return;
    if (wholeShown()) {
      if (event.code === 'KeyT' || event.code === 'Escape') {
        event.preventDefault();
        showWhole(false);
      }
      return;
    }
    // Alt alone would open the browser's menus.
    if (event.code === 'AltLeft' || event.code === 'AltRight') event.preventDefault();
    const scan = SCAN[event.code];
    if (scan === undefined) return;
    // Tab and the function keys stay the browser's too (focus, full
    // screen), and so do Enter and Space on the page's links and buttons.
    const control = event.target instanceof HTMLAnchorElement ||
      event.target instanceof HTMLButtonElement;
    if (control && (event.code === 'Enter' || event.code === 'Space')) return;
    if (event.code !== 'Tab' && !/^F\d+$/.test(event.code)) event.preventDefault();
    if (event.target === entry) return;  // typed through the input events
    // T shows the whole text, while the viewer waits for a command.
    if (event.code === 'KeyT' && !event.altKey && waiting && !(exports.cursor() & 0x10000)) {
      showWhole(true);
      return;
    }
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
        const byte = BYTE_OF.get(c);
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
    ['Find', 0x35, 0x2F], ['Esc', 0x01, 0x1B]];
  for (const [label, scan, character] of BUTTONS) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.dataset.scan = scan;
    button.addEventListener('click', () => press(scan, character));
    keyRow.appendChild(button);
  }

  // A swipe scrolls a line for each row's height the finger moves, unless
  // a pinch has enlarged the page: then it pans.
  let swipeY = null;
  screenBox.addEventListener('touchstart', (event) => {
    const zoomed = window.visualViewport && window.visualViewport.scale > 1.01;
    swipeY = event.touches.length === 1 && !zoomed ? event.touches[0].clientY : null;
  }, {passive: true});
  screenBox.addEventListener('touchmove', (event) => {
    if (swipeY === null || event.touches.length !== 1) return;
    event.preventDefault();
    const rowHeight = screenBox.getBoundingClientRect().height / ROWS;
    const y = event.touches[0].clientY;
    while (y - swipeY >= rowHeight) { swipeY += rowHeight; press(0x48, 0); }
    while (swipeY - y >= rowHeight) { swipeY -= rowHeight; press(0x50, 0); }
  }, {passive: false});
  screenBox.addEventListener('touchend', () => { swipeY = null; });

  // The wheel and a trackpad scroll by lines, as a terminal's wheel does;
  // with Ctrl (a pinch on a trackpad) they zoom as ever.
  let wheelPixels = 0;
  screenBox.addEventListener('wheel', (event) => {
    if (event.ctrlKey || finished) return;
    event.preventDefault();
    wheelPixels += event.deltaMode === 1 ? event.deltaY * WHEEL_PIXELS_A_LINE :
      event.deltaMode === 2 ? event.deltaY * 23 * WHEEL_PIXELS_A_LINE : event.deltaY;
    // A trackpad's small steps add up.
    const near = WHEEL_PIXELS_A_LINE - 1e-6;
    while (wheelPixels >= near) { wheelPixels -= WHEEL_PIXELS_A_LINE; press(0x50, 0); }
    while (wheelPixels <= -near) { wheelPixels += WHEEL_PIXELS_A_LINE; press(0x48, 0); }
  }, {passive: false});

  // The whole text, as one text of its own: shown by its link or T, left by
  // T, Esc or its link back, at the line the screen's top row shows.
  let returnTo = 0;
  const wholeShown = () => whole.classList.contains('sd-open');
  function topLine() {
    const bytes = selfdoc.cells();
    let digits = '';
    for (let column = 75; column < 80; ++column) digits += String.fromCharCode(bytes[(24 * 80 + column) * 2]);
    const n = parseInt(digits.trim(), 10);
    return Number.isNaN(n) ? 1 : n;
  }
  function showWhole(open) {
    if (open === wholeShown()) return;
    if (open) {
      // In the document's colour as the screen shows it now.
      const attribute = selfdoc.cells()[(COLUMNS + 0) * 2 + 1];
      wholeText.style.color = cssColor(attribute & 15);
      wholeText.style.background = cssColor(attribute >> 4 & 7);
      returnTo = window.scrollY;
      view.style.display = 'none';
      whole.classList.add('sd-open');
      wholeText.focus();
      // The line the screen showed at the top.
      const lines = wholeText.textContent.split('\n');
      const before = lines.slice(0, topLine() - 1).join('\n').length;
      const range = document.createRange();
      const node = wholeText.firstChild;
      if (node && before > 0 && before < node.length) {
        range.setStart(node, before + 1);
        range.setEnd(node, before + 1);
        const rect = range.getBoundingClientRect();
        window.scrollTo(0, rect.top + window.scrollY - 8);
      } else {
        window.scrollTo(0, 0);
      }
    } else {
      whole.classList.remove('sd-open');
      view.style.display = '';
      window.scrollTo(0, returnTo);
      screenBox.focus();
      fit();
    }
  }
  wholeLink.addEventListener('click', (event) => { event.preventDefault(); showWhole(true); });
  backLink.addEventListener('click', (event) => { event.preventDefault(); showWhole(false); });

  // The document's text, from the viewer's copy of it.
  function documentBytes() {
    return new Uint8Array(memory.buffer, exports.document_text(), exports.document_length());
  }

  // A print job laid out for paper, 66 lines a sheet: its lines end in CR
  // LF; the rest are glyphs, whatever their codes. The browser's own print
  // prints the document so, as P then Y does.
  function layOutForPaper(bytes) {
    const lines = [];
    let start = 0;
    for (let i = 0; i < bytes.length; ++i) {
      if (bytes[i] === 0x0D && bytes[i + 1] === 0x0A) {
        lines.push(glyphText(bytes.subarray(start, i)));
        start = ++i + 1;
      }
    }
    if (start < bytes.length) lines.push(glyphText(bytes.subarray(start)));
    printArea.textContent = '';
    for (let i = 0; i < lines.length; i += PRINT_PAGE_LINES) {
      const sheet = document.createElement('pre');
      sheet.textContent = lines.slice(i, i + PRINT_PAGE_LINES).join('\n');
      printArea.appendChild(sheet);
    }
    return lines.join('\n');
  }
  let printLaidOut = false;
  function layOutDocument() {
    if (printLaidOut || !exports) return;
    printLaidOut = true;
    layOutForPaper(documentBytes());
  }
  window.addEventListener('beforeprint', layOutDocument);

  // The image: the settings and fixed texts before the document and the end
  // mark after it from the script's copy, which `selfdoc view` changes when
  // S stores a colour in the file, and the document from the page's text.
  const bytesOfHex = (hex) => Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
  const hexOf = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  const header = bytesOfHex(headerHex), tail = bytesOfHex(tailHex);
  function documentOfText(text) {
    const bytes = new Uint8Array(text.length * 2);
    let n = 0;
    for (const c of text) {
      if (c === '\n') {
        bytes[n++] = 0x0D;
        bytes[n++] = 0x0A;
      } else {
        // 00h, and a byte the code page has no character for, as the page's
        // text has them.
        const code = c.codePointAt(0);
        bytes[n++] = code === 0x2400 ? 0 : code >= 0xF700 && code <= 0xF7FF ? code - 0xF700 :
          BYTE_OF.get(c) || 0x20;
      }
    }
    return bytes.subarray(0, n);
  }
  const text = documentOfText(wholeText.textContent);
  const image = new Uint8Array(header.length + text.length + tail.length);
  image.set(header);
  image.set(text, header.length);
  image.set(tail, header.length + text.length);
  let storageKey = null, savedColor = image[DOC_COLOR];

  function storedColor() {
    try {
      const value = window.localStorage.getItem(storageKey);
      return value !== null && /^[0-9a-f]{2}$/.test(value) ? parseInt(value, 16) : null;
    } catch (e) {
      return null;
    }
  }

  // The HTML file again, byte for byte, with `color` in its image's colour
  // byte. The maker writes the same around the text and the script, and
  // fills in the title and the description in ASCII with character
  // references for the rest, as `htmlText` does.
  const PAGE_HEAD = '\ufeff<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width,initial-scale=1">' +
    '<title>@TITLE@</title><meta name="description" content="@DESCRIPTION@">' +
    '<link rel="icon" href="data:image/svg+xml,%3Csvg%20xmlns=%22http://www.w3.org/2000/svg%22' +
    '%20viewBox=%220%200%2016%2016%22%3E%3Crect%20width=%2216%22%20height=%2216%22%20fill=' +
    '%22%230000aa%22/%3E%3Cpath%20d=%22M2%203h12M2%206h9M2%209h12M2%2012h7%22%20stroke=' +
    '%22%23ffff55%22%20stroke-width=%221.5%22/%3E%3C/svg%3E"><script>document.documentElement.className = "sd-script";<\/script>' +
    '<style>html{-webkit-text-size-adjust:100%;text-size-adjust:100%}' +
    'html,body{margin:0;background:#1c1c24;color:#c8c8c8;font:14px/1.4 sans-serif}' +
    '#sd-page>p{margin:8px}#sd-text{margin:0;padding:8px;font:16px/1.25 monospace;' +
    'white-space:pre;overflow-x:auto}.sd-script #sd-text{display:none}' +
    '.sd-hidden{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);' +
    'white-space:nowrap}</style></head>\n' +
    '<body><main id="sd-page"><h1 class="sd-hidden">@TITLE@</h1>' +
    '<noscript><p>The paging viewer of this page needs JavaScript; here is the whole text.' +
    '</p></noscript><pre id="sd-text" tabindex="0" role="document" ' +
    'aria-label="The whole text">\n';
  const PAGE_MIDDLE = '</pre></main>\n<script>';
  const PAGE_TAIL = '<\/script></body></html>\n';
  const htmlText = (text) => Array.from(text, (c) => {
    const code = c.codePointAt(0);
    return code >= 0x20 && code < 0x7F && !'<>&"'.includes(c) ? c :
      '&#x' + code.toString(16).toUpperCase() + ';';
  }).join('');
  const REFERENCE = {'&': '&amp;', '<': '&lt;', '>': '&gt;'};
  function pageCopy(color) {
    const changed = header.slice();
    changed[DOC_COLOR] = color;
    const utf8 = new TextEncoder();
    const description = document.querySelector('meta[name="description"]');
    const title = htmlText(document.querySelector('#sd-page h1').textContent);
    const headerAt = scriptText.indexOf('"' + headerHex + '"') + 1;
    const tailAt = scriptText.indexOf('"' + tailHex + '"', headerAt + headerHex.length) + 1;
    const parts = [
      PAGE_HEAD.split('@TITLE@').join(title)
        .replace('@DESCRIPTION@', () => htmlText(description ? description.content : '')),
      wholeText.textContent.replace(/[&<>]/g, (c) => REFERENCE[c]),
      PAGE_MIDDLE + scriptText.slice(0, headerAt), hexOf(changed),
      scriptText.slice(headerAt + headerHex.length, tailAt), tailHex,
      scriptText.slice(tailAt + tailHex.length) + PAGE_TAIL].map((part) => utf8.encode(part));
    const at = [0];
    for (const part of parts) at.push(at[at.length - 1] + part.length);
    const trailer = utf8.encode('<' + '!--SDOCHTML 1 header ' + at[3] + ' ' + parts[3].length +
      ' text ' + at[1] + ' ' + parts[1].length + ' tail ' + at[5] + ' ' + parts[5].length +
      '-->\n');
    const file = new Uint8Array(at[at.length - 1] + trailer.length);
    parts.forEach((part, i) => file.set(part, at[i]));
    file.set(trailer, at[at.length - 1]);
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
        requestAnimationFrame(() => {
          state.firstFrame = performance.now();
          // The page's layout settled: fit again, then lay the text out for
          // the browser's own print.
          fit();
          setTimeout(() => { layOutDocument(); loadGlyphFont(); }, 0);
        });
      }
      // A prompt waits: on a touch screen, the on-screen keyboard.
      if (exports.cursor() & 0x10000 && matchMedia('(any-pointer:coarse)').matches)
        entry.focus();
      else if (document.activeElement === entry) screenBox.focus({preventScroll: true});
      if (queue.length) return Promise.resolve(queue.shift());
      return new Promise((resolve) => { waiting = resolve; });
    }),
    print_text: (at, length, printer) => suspend(() => {
      draw();
      printArea.dataset.printer = printer + 1;
      state.printed = layOutForPaper(new Uint8Array(memory.buffer, at, length));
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
    // W's file: the text as UTF-8 with LF line ends, which the reader's
    // browser and editors show right, as `selfdoc text` writes it.
    download: (nameAt, nameLength, at, length) => {
      const fileName = glyphText(new Uint8Array(memory.buffer, nameAt, nameLength));
      try {
        offerDownload(fileName, documentText(new Uint8Array(memory.buffer, at, length)),
          'text/plain;charset=utf-8');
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
      screenBox.blur();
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
    // The glyphs come out of their compression while the module compiles.
    const glyphs = loadAtlases();
    const loaded = await WebAssembly.instantiate(decode(wasmBase64), imports);
    exports = loaded.instance.exports;
    memory = exports.memory;
    exports.__wasm_call_ctors();
    if (image.length > exports.image_capacity()) throw new Error('the image is too large');
    if (document.readyState === 'loading')
      await new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve));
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
    await glyphs;
    fit();
    for (const target of [window, window.visualViewport])
      if (target) target.addEventListener('resize', fit);
    window.addEventListener('orientationchange', fit);
    if (window.ResizeObserver) new ResizeObserver(fit).observe(document.documentElement);
    screenBox.focus({preventScroll: true});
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
    atlases: () => atlases,
    layout: () => layout,
    showWhole,
  };

  // Where the viewer cannot run (an old browser, a damaged page), the text
  // is there to read all the same.
  run().catch((error) => {
    ended.textContent = 'The paging viewer cannot run here (' + error.message +
      '); here is the whole text.';
    ended.style.display = 'block';
    screenBox.style.display = keyRow.style.display = 'none';
    whole.classList.add('sd-open');
    backLink.style.display = 'none';
  });
})(
