// The kit's page: an image opened in the browser, its disks, map and files
// shown, its files saved one by one or as a zip, a patch applied. All the
// reading, listing and patching is the kit's own cores (kitweb.js, compiled
// to WebAssembly); the page hands them the bytes, draws what they answer and
// hashes with hash-wasm (CRC32, MD5, SHA-1, Adler-32), zips and inflates
// with fflate. Nothing leaves the page: no request is made once its files
// are loaded.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const utf8 = new TextEncoder();
  const fromUtf8 = new TextDecoder('utf-8');

  // --- The module -----------------------------------------------------------

  let kit = null;        // the module, once loaded
  let hashers = null;    // hash-wasm's CRC32, MD5 and SHA-1, created once
  let cp932 = null;      // the browser's decoder of code page 932
  let opened = null;     // { name, size, listing, listingText, map, info }
  let patched = null;    // { name, bytes }

  const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

  // What the module asks of the page, synchronously: the three digests of
  // its bytes, a CRC32 alone, and text for code page 932 bytes.
  const pageServices = {
    kitDigests(bytes) {
      hashers.crc32.init(); hashers.crc32.update(bytes);
      hashers.md5.init(); hashers.md5.update(bytes);
      hashers.sha1.init(); hashers.sha1.update(bytes);
      return hashers.crc32.digest('hex') + hashers.md5.digest('hex') + hashers.sha1.digest('hex');
    },
    kitSha1(bytes) {
      hashers.sha1.init(); hashers.sha1.update(bytes);
      return hashers.sha1.digest('binary');
    },
    kitCrc32(bytes) {
      hashers.crc32.init(); hashers.crc32.update(bytes);
      return parseInt(hashers.crc32.digest('hex'), 16) >>> 0;
    },
    kitCp932(bytes) {
      try {
        return cp932.decode(bytes);
      } catch (e) {
        return null;
      }
    },
  };

  // Bytes into the module's memory, for the length of one call; `name`,
  // where given, the file they are, named where they do not fit.
  function withBytes(bytes, use, name) {
    const at = kit._malloc(Math.max(bytes.length, 1));
    if (!at) throw new Error(`${name ? name + ': ' : ''}${bytes.length} bytes do not fit in the page's memory`);
    kit.HEAPU8.set(bytes, at);
    try {
      return use(at, bytes.length);
    } finally {
      kit._free(at);
    }
  }
  function withText(text, use) {
    const bytes = utf8.encode(text);
    const z = new Uint8Array(bytes.length + 1);
    z.set(bytes);
    return withBytes(z, (at) => use(at));
  }
  // The module's last answer, as bytes (a copy) or as text.
  function resultBytes() {
    const at = kit._kit_result();
    return kit.HEAPU8.slice(at, at + kit._kit_result_size());
  }
  function resultText() { return fromUtf8.decode(resultBytes()); }

  // --- Small things ---------------------------------------------------------

  function element(tag, props, ...children) {
    const e = document.createElement(tag);
    if (props) {
      for (const [k, v] of Object.entries(props)) {
        if (k === 'class') e.className = v;
        else if (k === 'text') e.textContent = v;
        else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
        else e.setAttribute(k, v);
      }
    }
    for (const c of children) e.append(c);
    return e;
  }
  function showError(text) {
    $('error').textContent = text;
    $('error').hidden = !text;
  }
  function status(text) { $('status').textContent = text; }
  // A download of `bytes` under `name`, made in the page (a blob URL).
  function save(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type: type || 'application/octet-stream' }));
    const a = element('a', { href: url, download: name });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  function baseName(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }
  function extension(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(dot) : '';
  }
  const hex2 = (v) => v.toString(16).toUpperCase().padStart(2, '0');

  // The page holds a file whole in its memory, a copy in the module's: the
  // module's 2 GiB are the most it can take, and browsers read no more.
  const PAGE_MOST = 2 ** 31 - 1;
  // Why a file is not read at all, or '': larger than ardane reads it as
  // an image or a patch (in its words), or than the page can hold.
  function tooLarge(file, patchFile) {
    const limit = kit._kit_file_limit(patchFile ? 1 : 0);
    if (file.size > limit) return `${file.name} is larger than ${limit} bytes`;
    if (file.size > PAGE_MOST) return `${file.name}: ${file.size} bytes do not fit in the page's memory`;
    return '';
  }

  // A file's bytes, or why the browser could not read them: a folder
  // dropped, or a file moved or changed since it was chosen.
  async function bytesOf(file) {
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      throw new Error(`${file.name}: the browser could not read it (a folder, or a file moved or changed since it was chosen)`);
    }
  }

  // --- Opening an image -------------------------------------------------------

  // No image open, and why.
  function notOpened(reason) {
    opened = null;
    for (const id of ['image', 'map', 'files', 'patch']) $(id).hidden = true;
    status('');
    showError(reason);
  }

  async function openImage(file) {
    if (!kit) return;
    showError('');
    const started = performance.now();
    patched = null;
    $('save-patched').hidden = true;
    $('patch-report').textContent = '';
    $('patch-report').classList.remove('refused');
    const refusal = tooLarge(file, false);
    if (refusal) return notOpened(refusal);
    let bytes;
    try {
      bytes = await bytesOf(file);
    } catch (e) {
      return notOpened(e.message);
    }
    const name = file.name;
    const stages = {};
    let mark = started;
    const stage = (what) => {
      const now = performance.now();
      stages[what] = Math.round(now - mark);
      mark = now;
    };
    stage('read');
    let ok;
    try {
      ok = withBytes(bytes, (at, size) => withText(name, (namePtr) => kit._kit_open(at, size, namePtr)), name);
    } catch (e) {
      return notOpened(String(e && e.message || e));
    }
    stage('open and list');
    if (!ok) return notOpened(resultText());
    const problems = [];
    const answered = (ok) => {
      if (ok) return JSON.parse(resultText());
      problems.push(resultText());
      return null;
    };
    const info = answered(kit._kit_info());
    stage('structure');
    const map = answered(kit._kit_map());
    if (map) {
      const names = ['s', 'c', 'h', 'r', 'n', 'size', 'status', 'deleted', 'file'];
      for (const disk of map.disks) {
        for (const track of disk.tracks) {
          track.cells = track.cells.map((fields) => Object.fromEntries(fields.map((v, k) => [names[k], v])));
        }
      }
    }
    stage('map');
    let listingText = null;
    let listingError = null;
    let listingNote = '';
    if (kit._kit_listing()) {
      listingText = resultText();
      if (kit._kit_value() > 0 && kit._kit_listing_note()) listingNote = resultText();
    } else {
      listingError = resultText();
    }
    opened = { name, size: bytes.length, info, map, listingText, listing: listingText ? JSON.parse(listingText) : null };
    if (info) showImage(info);
    else $('image').hidden = true;
    if (map) showMap(map, opened.listing);
    else $('map').hidden = true;
    showError(problems.join('\n'));
    showListing(opened.listing, listingError);
    $('listing-note').textContent = listingNote;
    $('listing-note').hidden = !listingNote;
    $('patch').hidden = false;
    stage('shown');
    const ms = performance.now() - started;
    // Where the time went, for who measures the page.
    $('status').dataset.stages = JSON.stringify(stages);
    $('status').dataset.ms = ms.toFixed(1);
    status(`${name}: ${bytes.length} bytes, listed and mapped in ${ms.toFixed(0)} ms`);
  }

  // --- The image: format, disks, anomalies ---------------------------------------

  function showImage(info) {
    const facts = $('image-facts');
    facts.replaceChildren();
    const fact = (term, value) => facts.append(element('dt', { text: term }), element('dd', { text: value }));
    fact('image', info.image.path);
    fact('size', `${info.image.size} bytes`);
    if (info.format === 'raw') {
      const g = info.raw;
      fact('format', `raw, ${g.trackCount} tracks of ${g.sectorsPerTrack} sectors of ${128 << g.sizeCode} bytes`);
    } else {
      fact('format', `D88, ${info.disks.length} ${info.disks.length === 1 ? 'disk' : 'disks'}`);
    }
    fact('layout', info.layout);
    const s = info.summary;
    if (s) {
      fact('sectors', `${s.sectors}: ${s.whole} whole, ${s.short} short, ${s.missing} missing, ` +
        `${s.status} with a status, ${s.deleted} deleted, ${s.duplicate} duplicate`);
    }
    const body = $('disks').tBodies[0];
    body.replaceChildren();
    for (const d of info.disks || []) {
      body.append(element('tr', null,
        element('td', { class: 'number', text: String(d.index) }),
        element('td', { class: 'number', text: String(d.offset) }),
        element('td', { text: d.name }),
        element('td', { text: '0x' + hex2(d.mediaType) }),
        element('td', { text: '0x' + hex2(d.writeProtect) }),
        element('td', { class: 'number', text: String(d.size) })));
    }
    $('disks').hidden = !(info.disks && info.disks.length);
    const anomalies = $('anomalies');
    anomalies.replaceChildren();
    const kinds = info.anomalies || [];
    if (kinds.length === 0) anomalies.append(element('p', { text: 'none' }));
    for (const kind of kinds) {
      const list = element('ul');
      for (const example of kind.examples) list.append(element('li', { text: example.message }));
      const rest = kind.count - kind.examples.length;
      if (rest > 0) list.append(element('li', { text: `and ${rest} more: ${placesText(kind.more || [])}` }));
      anomalies.append(element('div', { class: 'anomaly', 'data-kind': kind.kind },
        element('span', { class: 'anomaly-kind', text: `${kind.kind}: ${kind.count}` }), list));
    }
    $('image').hidden = false;
  }

  // Where the anomalies past a kind's examples lie, in info's words:
  // "disk 0 tracks 3-5, 9; disks 1-2 track 4".
  function placesText(places) {
    const run = ([first, last]) => (first === last ? String(first) : `${first}-${last}`);
    return places.map((p) => {
      const [first, last] = p.disks;
      let text = first === last ? `disk ${first}` : `disks ${first}-${last}`;
      const tracks = p.tracks || [];
      if (tracks.length) {
        const one = tracks.length === 1 && tracks[0][0] === tracks[0][1];
        text += (one ? ' track ' : ' tracks ') + tracks.map(run).join(', ');
      }
      return text;
    }).join('; ');
  }

  // --- The map ------------------------------------------------------------------

  // Each state of a sector as the kit's map tells it, with its colour.
  const STATES = [
    ['.', 'whole', null],
    ['s', 'short', '#f08c00'],
    ['-', 'missing', '#ffffff'],
    ['!', 'damaged status', '#d1242f'],
    ['x', 'deleted mark', '#8250df'],
    ['D', 'duplicate ID', '#1f2328'],
  ];
  const STATE_NAME = Object.fromEntries(STATES.map(([c, n]) => [c, n]));
  const STATE_COLOUR = Object.fromEntries(STATES.map(([c, , col]) => [c, col]));
  const FREE_COLOUR = '#c9d1d9';
  const fileColour = (k) => `hsl(${(k * 137.508) % 360}, 62%, ${k % 2 ? 58 : 70}%)`;

  const CELL = 8;          // pixels a cell takes, its gap included
  const LEFT = 26, TOP = 14, HEAD_GAP = 6;

  function showMap(map, listing) {
    const files = map.files || [];
    const legend = $('legend');
    legend.replaceChildren();
    const swatch = (colour, border) => {
      const e = element('span', { class: 'swatch' });
      e.style.background = colour;
      if (border) e.style.borderColor = '#1f2328';
      return e;
    };
    legend.append(element('span', null, swatch(FREE_COLOUR), 'whole, in no file'));
    for (const [c, n, col] of STATES.slice(1)) legend.append(element('span', { 'data-state': c }, swatch(col, c === '-'), n));
    files.forEach((f, k) => legend.append(element('span', { 'data-file': f }, swatch(fileColour(k)), f)));
    const maps = $('maps');
    maps.replaceChildren();
    drawn.clear();
    for (const disk of map.disks) maps.append(diskMap(disk, files));
    if (map.disks.length === 0) maps.append(element('p', { text: 'A raw dump holds no sector headers: there is nothing to map.' }));
    $('map').hidden = false;
  }

  // The cells of a disk laid out: a column per cylinder, head 0's rows
  // above head 1's, a row per position in the track's cells.
  function layoutOf(disk) {
    let last = -1, rows = Math.max(disk.slots || 0, 1);
    for (const t of disk.tracks) {
      last = Math.max(last, t.index);
      let n = t.cells.length;
      if (disk.slots && n > disk.slots) n += 1;  // a gap before the others walked
      rows = Math.max(rows, n);
    }
    const cylinders = Math.max(1, Math.floor(last / 2) + 1);
    return { cylinders, rows };
  }
  function rowOf(disk, position) {
    return disk.slots && position >= disk.slots ? position + 1 : position;
  }

  // The maps drawn, by disk index: what the page's tests look at.
  const drawn = new Map();

  function diskMap(disk, files) {
    const { cylinders, rows } = layoutOf(disk);
    const canvas = element('canvas', {
      tabindex: '0', role: 'img',
      'aria-label': `map of disk ${disk.index}: ${cylinders} cylinders; focus and use the arrow keys to read each sector`,
      'data-disk': String(disk.index),
    });
    const scale = window.devicePixelRatio > 1 ? 2 : 1;
    const width = LEFT + cylinders * CELL + 2, height = TOP + 2 * rows * CELL + HEAD_GAP + 2;
    canvas.width = width * scale;
    canvas.height = height * scale;
    canvas.style.width = `${width}px`;
    const byTrack = new Map(disk.tracks.map((t) => [t.index, t]));
    const g = canvas.getContext('2d');
    g.scale(scale, scale);
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, width, height);
    g.fillStyle = '#57606a';
    g.font = '9px sans-serif';
    g.textBaseline = 'top';
    for (let c = 0; c < cylinders; c += 10) g.fillText(String(c), LEFT + c * CELL, 2);
    g.fillText('h0', 2, TOP);
    g.fillText('h1', 2, TOP + rows * CELL + HEAD_GAP);
    const cellBox = (cyl, head, row) => [LEFT + cyl * CELL, TOP + head * (rows * CELL + HEAD_GAP) + row * CELL];
    for (const t of disk.tracks) {
      const cyl = Math.floor(t.index / 2), head = t.index % 2;
      t.cells.forEach((cell, k) => {
        const [x, y] = cellBox(cyl, head, rowOf(disk, k));
        const inFile = cell.file !== undefined && cell.file >= 0;
        const w = CELL - 1;
        if (cell.s === '.') {
          g.fillStyle = inFile ? fileColour(cell.file) : FREE_COLOUR;
          g.fillRect(x, y, w, w);
        } else {
          g.fillStyle = STATE_COLOUR[cell.s] || '#ff00ff';
          g.fillRect(x, y, w, w);
          if (cell.s === '-') {
            g.strokeStyle = '#1f2328';
            g.lineWidth = 1;
            g.strokeRect(x + 0.5, y + 0.5, w - 1, w - 1);
          }
          if (inFile) {
            g.fillStyle = fileColour(cell.file);
            g.fillRect(x, y + w - 2, w, 2);
          }
        }
      });
    }
    const where = (event) => {
      const box = canvas.getBoundingClientRect();
      const px = (event.clientX - box.left) * (width / box.width);
      const py = (event.clientY - box.top) * (height / box.height);
      const cyl = Math.floor((px - LEFT) / CELL);
      let y = py - TOP, head = 0;
      if (y >= rows * CELL + HEAD_GAP) { head = 1; y -= rows * CELL + HEAD_GAP; }
      const row = Math.floor(y / CELL);
      if (cyl < 0 || cyl >= cylinders || y < 0 || row >= rows) return null;
      return { cyl, head, row };
    };
    const cellAt = (cyl, head, row) => {
      const t = byTrack.get(cyl * 2 + head);
      if (!t) return null;
      const k = disk.slots && row >= disk.slots ? row - 1 : row;
      if (disk.slots && row === disk.slots) return null;
      return t.cells[k] ? { track: t.index, cell: t.cells[k] } : null;
    };
    const tooltip = $('tooltip');
    canvas.addEventListener('mousemove', (event) => {
      const at = where(event);
      const found = at && cellAt(at.cyl, at.head, at.row);
      if (!found) { tooltip.hidden = true; return; }
      tooltip.textContent = describeCell(disk, found.track, found.cell, files);
      tooltip.hidden = false;
      const x = Math.min(event.clientX + 14, window.innerWidth - tooltip.offsetWidth - 4);
      tooltip.style.left = `${Math.max(4, x)}px`;
      tooltip.style.top = `${event.clientY + 14}px`;
    });
    canvas.addEventListener('mouseleave', () => { tooltip.hidden = true; });
    // The keyboard's cursor: the arrows move it, the cell is told below the maps.
    let cursor = { cyl: 0, head: 0, row: 0 };
    let saved = null;
    const drawCursor = () => {
      if (saved) g.putImageData(saved.data, saved.x * scale, saved.y * scale);
      const [x, y] = cellBox(cursor.cyl, cursor.head, cursor.row);
      saved = { x: x - 1, y: y - 1, data: g.getImageData((x - 1) * scale, (y - 1) * scale, (CELL + 1) * scale, (CELL + 1) * scale) };
      g.strokeStyle = '#0b5cad';
      g.lineWidth = 2;
      g.strokeRect(x - 0.5, y - 0.5, CELL, CELL);
      const found = cellAt(cursor.cyl, cursor.head, cursor.row);
      $('sector').textContent = found ? describeCell(disk, found.track, found.cell, files).replace(/\n/g, '; ')
        : `disk ${disk.index} cylinder ${cursor.cyl} head ${cursor.head}: no sector here`;
    };
    canvas.addEventListener('focus', drawCursor);
    canvas.addEventListener('blur', () => {
      if (saved) g.putImageData(saved.data, saved.x * scale, saved.y * scale);
      saved = null;
    });
    canvas.addEventListener('keydown', (event) => {
      const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
      const move = moves[event.key];
      if (!move) return;
      event.preventDefault();
      cursor.cyl = Math.min(cylinders - 1, Math.max(0, cursor.cyl + move[0]));
      let line = cursor.head * rows + cursor.row + move[1];
      line = Math.min(2 * rows - 1, Math.max(0, line));
      cursor.head = Math.floor(line / rows);
      cursor.row = line % rows;
      drawCursor();
    });
    drawn.set(disk.index, { canvas, g, scale, disk, centre: (track, position) => {
      const [x, y] = cellBox(Math.floor(track / 2), track % 2, rowOf(disk, position));
      return [x + (CELL - 1) / 2, y + (CELL - 1) / 2];
    } });
    return element('div', { class: 'disk-map' },
      element('h3', { text: `disk ${disk.index}` + (disk.slots ? '' : ': every sector walked, in order') }), canvas);
  }

  function describeCell(disk, track, cell, files) {
    const id = `C=${hex2(cell.c)} H=${hex2(cell.h)} R=${hex2(cell.r)} N=${hex2(cell.n)}`;
    const lines = [`disk ${disk.index} track ${track}: ${id}`];
    if (cell.s === '-') {
      lines.push('missing');
    } else {
      lines.push(`${cell.size} bytes, status 0x${hex2(cell.status)}` + (cell.deleted ? `, deleted mark 0x${hex2(cell.deleted)}` : ''));
      lines.push(STATE_NAME[cell.s] || cell.s);
    }
    lines.push(cell.file !== undefined && cell.file >= 0 ? `file ${files[cell.file]}` : 'in no file');
    return lines.join('\n');
  }

  // --- The files ------------------------------------------------------------------

  function showListing(listing, problem) {
    const body = $('listing').tBodies[0];
    body.replaceChildren();
    $('save-zip').disabled = !listing;
    $('save-listing').disabled = !listing;
    if (!listing) {
      body.append(element('tr', null, element('td', { colspan: '7', class: 'error', text: problem || '' })));
      $('files').hidden = false;
      return;
    }
    listing.disks.forEach((disk, d) => {
      disk.entries.forEach((entry, e) => {
        const place = 'startSector' in entry
          ? `sectors ${entry.startSector}-${entry.endSector}`
          : `address 0x${entry.startAddress.toString(16).toUpperCase().padStart(4, '0')}, ${entry.blockCount} blocks (as stored)`;
        const label = `save ${entry.file}`;
        body.append(element('tr', { 'data-file': entry.file },
          element('td', { text: entry.file }),
          element('td', { text: place }),
          element('td', { class: 'number', text: String(entry.size) }),
          element('td', { class: 'number', text: String(entry.readable) }),
          element('td', { class: 'hash crc32', text: entry.crc32 || '-' }),
          element('td', { class: 'hash sha1', text: entry.sha1 || '-' }),
          element('td', null, element('button', {
            type: 'button', 'aria-label': label, text: 'save',
            onclick: () => save(entry.file.split('/').pop(), entryBytes(d, e)),
          }))));
      });
    });
    $('files').hidden = false;
  }

  function entryBytes(disk, entry) {
    if (!kit._kit_entry(disk, entry)) throw new Error(resultText());
    return resultBytes();
  }

  // Every file under its path, and manifest.json, as extract writes them.
  function saveZip() {
    if (!opened || !opened.listing) return;
    if (!kit._kit_extractable()) {
      showError(resultText());
      return;
    }
    const files = { 'manifest.json': utf8.encode(opened.listingText) };
    opened.listing.disks.forEach((disk, d) => {
      disk.entries.forEach((entry, e) => { files[entry.file] = entryBytes(d, e); });
    });
    save(`${baseName(opened.name)}.zip`, fflate.zipSync(files, { level: 6 }), 'application/zip');
  }

  // --- Patches ---------------------------------------------------------------------

  async function openPatch(file) {
    if (!kit || !opened) return;
    const report = $('patch-report');
    const newName = `${baseName(opened.name)}-patched${extension(opened.name)}`;
    patched = null;
    $('save-patched').hidden = true;
    report.textContent = '';
    const refusal = tooLarge(file, true);
    if (refusal) {
      report.textContent = refusal;
      report.classList.add('refused');
      return;
    }
    let bytes;
    try {
      bytes = await bytesOf(file);
    } catch (e) {
      report.textContent = e.message;
      report.classList.add('refused');
      return;
    }
    // A body the patch keeps compressed is inflated here; the module asks
    // for it by answering 2 with the stream and its plain size.
    const patchName = file.name;
    let plain = null, inflated = 1;
    const first = withBytes(bytes, (at, size) => withText(patchName, (namePtr) => kit._kit_patch_body(at, size, namePtr)));
    if (first === 2) {
      const stream = resultBytes();
      const size = kit._kit_value();
      try {
        // fflate gives what the stream holds up to the room it has: given
        // a byte more, the body must take exactly its size. fflate reads
        // no Adler-32 and no end: the stream's last four bytes must be the
        // body's Adler-32, as zlib holds a stream to it and to its end.
        plain = fflate.unzlibSync(stream, { out: new Uint8Array(size + 1) });
        hashers.adler32.init(); hashers.adler32.update(plain);
        const adler = hashers.adler32.digest('hex');
        if (plain.length !== size || stream.length < 4 || hex(stream.subarray(stream.length - 4)) !== adler) inflated = 0;
      } catch (e) {
        inflated = 0;
      }
      if (!inflated) plain = new Uint8Array(0);
    }
    const run = (bodyAt, bodySize) => withBytes(bytes, (at, size) => withText(patchName, (namePtr) =>
      withText(newName, (newPtr) => kit._kit_patch(at, size, bodyAt, bodySize, inflated, namePtr, newPtr))));
    const answer = first === 0 ? 0 : plain ? withBytes(plain, (bodyAt, bodySize) => run(bodyAt, bodySize)) : run(0, 0);
    report.textContent = resultText();
    report.classList.toggle('refused', !answer);
    if (!answer) return;
    kit._kit_patched();
    patched = { name: newName, bytes: resultBytes() };
    const button = $('save-patched');
    button.textContent = `Save ${newName}`;
    button.hidden = false;
  }

  // --- Wiring ----------------------------------------------------------------------

  function dropZone(zone, input, take) {
    input.addEventListener('change', () => { if (input.files[0]) take(input.files[0]); input.value = ''; });
    zone.addEventListener('dragover', (event) => { event.preventDefault(); zone.classList.add('over'); });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      const file = event.dataTransfer.files[0];
      if (file) take(file);
    });
  }
  // A file dropped anywhere else is not opened by the browser in place of the page.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());

  const failed = (e) => { showError(String(e && e.message || e)); };
  dropZone($('drop'), $('image-input'), (f) => openImage(f).catch(failed));
  dropZone($('patch-drop'), $('patch-input'), (f) => openPatch(f).catch(failed));
  $('save-zip').addEventListener('click', () => { try { saveZip(); } catch (e) { failed(e); } });
  $('save-listing').addEventListener('click', () => {
    if (opened && opened.listingText) save(`${baseName(opened.name)}.json`, utf8.encode(opened.listingText), 'application/json');
  });
  $('save-patched').addEventListener('click', () => { if (patched) save(patched.name, patched.bytes); });

  // What a test of the page reads: the map the module gave, and where and
  // in which colour a cell is drawn (CSS pixels from the canvas's corner).
  window.ardaneKitPage = {
    map: () => opened && opened.map,
    cellCentre(disk, track, position) {
      const d = drawn.get(disk);
      const [x, y] = d.centre(track, position);
      const box = d.canvas.getBoundingClientRect();
      return [x * box.width / (d.canvas.width / d.scale), y * box.height / (d.canvas.height / d.scale)];
    },
    cellColour(disk, track, position) {
      const d = drawn.get(disk);
      const [x, y] = d.centre(track, position);
      return Array.from(d.g.getImageData(Math.floor(x * d.scale), Math.floor(y * d.scale), 1, 1).data.slice(0, 3));
    },
  };

  Promise.all([hashwasm.createCRC32(), hashwasm.createMD5(), hashwasm.createSHA1(), hashwasm.createAdler32(),
    createKit(pageServices)])
    .then(([crc32, md5, sha1, adler32, module]) => {
      hashers = { crc32, md5, sha1, adler32 };
      cp932 = new TextDecoder('shift_jis', { fatal: true });
      kit = module;
      document.body.dataset.ready = 'true';
      status('Ready: open an image.');
    })
    .catch((e) => { status(''); showError(`The kit could not be loaded: ${e && e.message || e}`); });
})();
