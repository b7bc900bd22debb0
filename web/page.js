'use strict';
// The page: arguments from the address and the form, keys into the
// program's queue, the notices. The program itself is in palwave.js.
const params = new URLSearchParams(location.search);
// A deterministic mode for tests: virtual time from a fixed time of day,
// scripted keys, and a frame at which the run stops.
const clock = params.get('clock') === 'virtual' ? 'virtual' : 'real';
const timeOfDay = params.get('time');
const scriptedKeys = params.get('keys');
// How long the palette upload takes, as --bus: the machine's speed.
const bus = params.get('bus');
// The highest frame --snapshot takes.
const kLastFrame = 4000000000;

// The address's parameters, each checked before anything runs; errors
// name them, not the launcher options they become.
// (present=retrace is for measuring: each picture when the program next
// sleeps, at every retrace, instead of the newest at each of the browser's
// frames.)
const kParameters = ['args', 'clock', 'time', 'keys', 'stopframe', 'bus', 'present', 'speed', 'start', 'paused', 'table'];

// Text quoted in a message, a control character shown as \xNN.
const quoted = (text) => "'" + text.replace(/[\x00-\x1f\x7f]/g,
  (c) => '\\x' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')) + "'";

// What is wrong with the address, or null. Each parameter is one value: the
// launcher's options are handed over one a line, so a control character
// (a line break above all) would start an option of its own. What the
// parameters that become options hold (times, keys, the bus, the speed, the
// start) is the launcher's own parser's to check, once it is loaded.
function addressProblem() {
  for (const name of new Set(params.keys())) {
    if (!kParameters.includes(name))
      return `unknown address parameter ${quoted(name)} (the page takes ${kParameters.join(', ')})`;
    if (params.getAll(name).length > 1) return `the address parameter ${name} is given more than once`;
  }
  for (const name of ['time', 'keys', 'speed', 'start']) {
    const value = params.get(name);
    const control = value === null ? null : /[\x00-\x1f\x7f]/.exec(value);
    if (control) {
      const code = control[0].charCodeAt(0).toString(16).toUpperCase().padStart(2, '0');
      return `the address parameter ${name} holds a control character (\\x${code}); ` +
        'each parameter is one value';
    }
  }
  for (const name of ['paused', 'table']) {
    const value = params.get(name);
    if (value !== null && value !== '0' && value !== '1')
      return `bad value ${quoted(value)} for the address parameter ${name} (0 or 1)`;
  }
  const present = params.get('present');
  if (present !== null && present !== 'frame' && present !== 'retrace')
    return `bad value ${quoted(present)} for the address parameter present (frame or retrace)`;
  const frame = params.get('stopframe');
  if (frame !== null && frame !== '' && !(/^\d{1,10}$/.test(frame) && Number(frame) <= kLastFrame))
    return `bad value ${quoted(frame)} for the address parameter stopframe ` +
      `(a whole number of frames from 0 to ${kLastFrame})`;
  const clockName = params.get('clock');
  if (clockName !== null && clockName !== 'real' && clockName !== 'virtual')
    return `bad value ${quoted(clockName)} for the address parameter clock (real or virtual)`;
  return null;
}
const problem = addressProblem();
const stopFrame = problem === null ? Number(params.get('stopframe') || '0') : 0;
// The clock as the launcher takes it: --speed (real time only), --start-at,
// and a run that starts paused.
const speedParam = params.get('speed');
let startAt = params.get('start');
const startPaused = params.get('paused') === '1';

const $ = (id) => document.getElementById(id);
const canvas = $('canvas');
const form = {
  tiles: $('tiles'), wait: $('wait'), slow: $('slow'), direct: $('direct'),
  duration: $('duration'), help: $('help'), more: $('more'),
};

// The form from program words: what it names goes into its fields, the rest
// into "further arguments", in order.
function fillForm(words) {
  const rest = [];
  words.forEach((word, index) => {
    let m;
    if (index === 0 && word.startsWith('?')) form.help.checked = true;
    else if ((m = /^l([0-8])$/i.exec(word))) form.tiles.value = m[1];
    else if ((m = /^w(\d|10)$/i.exec(word))) form.wait.value = m[1];
    else if ((m = /^s([01]?)$/i.exec(word))) form.slow.value = m[1] === '0' ? '0' : '1';
    else if (/^d$/i.test(word)) form.direct.checked = true;
    else if ((m = /^d(\d+)$/i.exec(word))) { form.direct.checked = true; form.duration.value = m[1]; }
    else rest.push(word);
  });
  form.more.value = rest.join(' ');
}

// A number field's value inside its bounds, a whole number; '' when empty.
function boundedValue(field) {
  if (field.value === '' && !field.validity.badInput) return '';
  let n = Math.round(field.valueAsNumber);
  if (!Number.isFinite(n)) return '';
  if (field.min !== '') n = Math.max(n, Number(field.min));
  if (field.max !== '') n = Math.min(n, Number(field.max));
  return String(n);
}

function formWords() {
  const words = [];
  if (form.help.checked) words.push('?');
  if (form.tiles.value !== '') words.push('L' + form.tiles.value);
  const wait = boundedValue(form.wait), duration = boundedValue(form.duration);
  if (wait !== '') words.push('W' + wait);
  if (form.direct.checked || duration !== '') words.push('D' + duration);
  if (form.slow.value !== '') words.push('S' + form.slow.value);
  return words.concat(form.more.value.split(/\s+/).filter((w) => w !== ''));
}

// The address's words run as given, in their order, as on the command line
// (a later word wins); once the form is used, its words run.
const addressWords = (params.get('args') || '').split(/\s+/).filter((w) => w !== '');
let wordsAsGiven = addressWords.length > 0 ? addressWords : null;
const wordsToRun = () => wordsAsGiven || formWords();

function showCommandLine() { $('commandline').textContent = ['PALWAVE'].concat(wordsToRun()).join(' '); }

function setStatus(text, isError) {
  $('status').textContent = text;
  $('status').classList.toggle('error', !!isError);
}

function setState(state) { document.body.dataset.state = state; }

fillForm(addressWords);
showCommandLine();

let running = false;
let nextWords = null;  // a run asked for while one is still going
let lastWords = [];    // the words of the run that ended, for "Run again"

function launcherLines(words) {
  const lines = ['--clock=' + clock, '--limit=none'];
  if (clock === 'real' && speedParam) lines.push('--speed=' + speedParam);
  if (startAt) lines.push('--start-at=' + startAt);
  if (timeOfDay) lines.push('--time=' + timeOfDay);
  if (scriptedKeys) lines.push('--keys=' + scriptedKeys);
  if (bus) lines.push('--bus=' + bus);
  return lines.concat(['--'], words).join('\n');
}

async function start(words) {
  if (running) {
    nextWords = words;
    Module.palwave.requestStop();
    return;
  }
  running = true;
  lastWords = words;
  $('ended').hidden = true;
  setState('running');
  setStatus(clock === 'virtual' ? 'Running in virtual time.' : 'Running.');
  canvas.focus({ preventScroll: true });
  let status;
  try {
    const run = Module.palwave.run(launcherLines(words), stopFrame);
    if (startPaused || pausedAtRestart) Module.palwave.pushControl({ name: 'pause' });
    pausedAtRestart = false;
    status = await run;
  } catch (error) {
    running = false;
    setState('error');
    setStatus('The program failed: ' + error, true);
    throw error;
  }
  running = false;
  if (nextWords) {
    const again = nextWords;
    nextWords = null;
    start(again);
  } else if (status >= 0) {
    $('ended-text').textContent = 'The program has ended.';
    $('ended').hidden = false;
    setState('ended');
    setStatus('The program has ended (exit code ' + status + ').');
    $('run-again').focus();
  } else if (status === -1) {
    setState('stopped');
    setStatus('Stopped at frame ' + stopFrame + ' (virtual time).');
  } else if (status === -2) {
    setState('stopped');
    setStatus('Stopped.');
  } else {
    setState('error');  // the message came through the report hook
  }
}

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else $('screen').requestFullscreen().then(() => canvas.focus(), () => {});
}

// ---- the colour table, the clock's controls and the pointer ----------------
let watched = null;  // the frame shown: { status, frame, paused, speedLog2, dac, marks, pixels }
let pausedAtRestart = false;
let pointedEntry = -1;
const dacCanvas = $('dac');
const highlight = $('highlight');
const highlightContext = highlight.getContext('2d');
const speedNames = ['1/8', '1/4', '1/2', '1', '2', '4', '8'];
const dacTo8 = (v) => ((v & 63) << 2) | ((v & 63) >> 4);

// The panel is painted at the browser's next animation frame with the
// newest frame shown, and only what changed since it was last painted: the
// machine names a frame at every retrace, faster than the display shows
// them, and each change of text or of a canvas costs the browser a layout
// or a paint of its own.
let panelAsked = false;
const kPanelPeriodMs = 200;
let panelPainted = -Infinity;  // when the panel was last painted (performance.now)
let panelTimer = null;
const shown = { status: null, paused: null, frame: null, speed: null, seek: null };
// The table as painted: each entry's DAC values and outline, 16 x 16 dots a
// swatch, in one ImageData put back where it changed.
const tableImage = new ImageData(256, 256);
const tableDots = new Uint32Array(tableImage.data.buffer);
const paintedDac = new Int16Array(768).fill(-1);
const paintedOutline = new Int8Array(256).fill(-1);
// What the marks over the screen were drawn for.
let highlightEntry = -1;
const highlightPixels = new Uint8Array(64000);
const highlightImage = highlightContext.createImageData(320, 200);
const highlightDots = new Uint32Array(highlightImage.data.buffer);

// A canvas of the panel, drawn in a 2D canvas of its own off the page and
// shown as one picture at each change: the browser keeps a picture handed
// over as it is, where it hands a 2D canvas of the page to the compositor
// again at every frame, changed or not.
class PanelCanvas {
  constructor(element) {
    this.element = element;
    if (typeof OffscreenCanvas === 'function' && 'transferToImageBitmap' in OffscreenCanvas.prototype) {
      this.shown = element.getContext('bitmaprenderer');
      this.drawing = new OffscreenCanvas(element.width, element.height);
    } else {
      // A browser without them draws in the canvas itself.
      this.shown = null;
      this.drawing = element;
    }
    this.context = this.drawing.getContext('2d');
  }

  // Sets the size of the drawing (which clears it) and of the canvas.
  resize(width, height) {
    this.drawing.width = width;
    this.drawing.height = height;
    this.element.width = width;
    this.element.height = height;
  }

  // Shows what was drawn; the drawing is blank after it.
  show() {
    if (this.shown) this.shown.transferFromImageBitmap(this.drawing.transferToImageBitmap());
  }

  clear() {
    if (!this.shown) this.context.clearRect(0, 0, this.drawing.width, this.drawing.height);
  }
}
const table = new PanelCanvas(dacCanvas);

// A dot's value in the ImageData's byte order (RGBA in memory).
const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const dot = (r, g, b) => (littleEndian ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0
  : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0);
const kMagenta = dot(255, 0, 255);

// One swatch: its colour, the last upload's outlined one dot in from the
// edge in the opposite brightness, the one pointed at in magenta two dots
// wide at the edge.
function paintSwatch(e, outline) {
  const d = watched.dac;
  const fill = dot(dacTo8(d[e * 3]), dacTo8(d[e * 3 + 1]), dacTo8(d[e * 3 + 2]));
  const at = (e >> 4) * 16 * 256 + (e & 15) * 16;  // its top left dot
  for (let y = 0; y < 16; y++) {
    const row = at + y * 256;
    for (let x = 0; x < 16; x++) tableDots[row + x] = fill;
  }
  if (outline & 1) {
    // One dot in from the edge, in the opposite brightness.
    const light = d[e * 3] * 3 + d[e * 3 + 1] * 6 + d[e * 3 + 2] > 315;
    const mark = light ? dot(0, 0, 0) : dot(255, 255, 255);
    for (let i = 1; i <= 14; i++) {
      tableDots[at + 256 + i] = mark;
      tableDots[at + 14 * 256 + i] = mark;
      tableDots[at + i * 256 + 1] = mark;
      tableDots[at + i * 256 + 14] = mark;
    }
  }
  if (outline & 2) {
    // Two dots wide at the edge, in magenta.
    for (let i = 0; i < 16; i++) {
      for (const r of [0, 1, 14, 15]) {
        tableDots[at + r * 256 + i] = kMagenta;
        tableDots[at + i * 256 + r] = kMagenta;
      }
    }
  }
}

function drawTable() {
  if (!watched) return;
  let firstRow = 16, lastRow = -1;
  for (let e = 0; e < 256; e++) {
    const outline = (watched.marks[e] ? 1 : 0) | (e === pointedEntry ? 2 : 0);
    const i = e * 3;
    if (paintedOutline[e] === outline && paintedDac[i] === watched.dac[i] && paintedDac[i + 1] === watched.dac[i + 1] &&
        paintedDac[i + 2] === watched.dac[i + 2]) continue;
    paintSwatch(e, outline);
    paintedOutline[e] = outline;
    paintedDac[i] = watched.dac[i];
    paintedDac[i + 1] = watched.dac[i + 1];
    paintedDac[i + 2] = watched.dac[i + 2];
    firstRow = Math.min(firstRow, e >> 4);
    lastRow = Math.max(lastRow, e >> 4);
  }
  if (lastRow < 0) return;
  table.context.putImageData(tableImage, 0, 0);
  table.show();
}

// The pixels of the swatch pointed at, over the screen; the layer is out
// of the page when nothing is marked, so that it costs nothing to show.
function drawHighlight() {
  const pixels = watched && watched.pixels && canvas.width === 320 ? watched.pixels : null;
  const entry = pixels ? pointedEntry : -1;
  if (entry < 0) {
    if (highlightEntry >= 0) {
      highlightContext.clearRect(0, 0, 320, 200);
      highlight.hidden = true;
      highlightEntry = -1;
    }
    return;
  }
  let same = entry === highlightEntry;
  for (let i = 0; same && i < 64000; i++) same = pixels[i] === highlightPixels[i];
  if (same) return;
  highlightPixels.set(pixels);
  highlightEntry = entry;
  for (let i = 0; i < 64000; i++) highlightDots[i] = pixels[i] === entry ? kMagenta : 0;
  highlightContext.putImageData(highlightImage, 0, 0);
  highlight.hidden = false;
}

// Text that changes at every frame (the status line, the seek label's
// frame), drawn in a canvas of its own: a changed canvas costs the browser
// no layout and no paint of the page, where a changed text does both. The
// text itself is the canvas's accessible name. `wrap`: lines as wide as
// the canvas's box, broken between the status line's fields (two spaces
// apart) and, for a field too long for a line, between its words; else
// one line, the canvas as wide as its text.
class CanvasText {
  constructor(element, wrap) {
    this.element = element;
    this.canvas = new PanelCanvas(element);
    this.context = this.canvas.context;
    this.wrap = wrap;
    this.text = null;
    this.boxWidth = 0;
    this.style = null;
    new ResizeObserver((entries) => {
      const width = entries[entries.length - 1].contentRect.width;
      // (A hidden panel's width is 0: its text is drawn again when it shows.)
      if (this.wrap && width > 0 && width !== this.boxWidth && this.text !== null) {
        this.boxWidth = width;
        this.draw();
      }
    }).observe(element);
  }

  set(text) {
    if (text === this.text) return;
    this.text = text;
    this.element.setAttribute('aria-label', text);
    this.draw();
  }

  lines(width) {
    const context = this.context;
    if (!this.wrap) return [this.text];
    const out = [];
    let line = '';
    const add = (piece, separator) => {
      const joined = line === '' ? piece : line + separator + piece;
      if (line === '' || context.measureText(joined).width <= width) line = joined;
      else {
        out.push(line);
        line = piece;
      }
    };
    for (const field of this.text.split('  ')) {
      if (context.measureText(field).width <= width) add(field, '  ');
      else field.split(' ').forEach((word, i) => add(word, i === 0 ? '  ' : ' '));
    }
    out.push(line);
    return out;
  }

  draw() {
    const element = this.element, context = this.context;
    if (!this.style) {
      // Once: the element's own font, colour and line height.
      const s = getComputedStyle(element);
      this.style = {
        font: `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`,
        colour: s.color,
        lineHeight: parseFloat(s.lineHeight) || parseFloat(s.fontSize) * 1.4,
      };
      if (this.wrap) this.boxWidth = element.getBoundingClientRect().width;
    }
    const { font, colour, lineHeight } = this.style;
    const ratio = window.devicePixelRatio || 1;
    context.font = font;
    const lines = this.lines(this.boxWidth);
    const width = this.wrap ? this.boxWidth : Math.ceil(context.measureText(this.text).width);
    const height = Math.ceil(lines.length * lineHeight);
    const pixelWidth = Math.max(1, Math.round(width * ratio)), pixelHeight = Math.max(1, Math.round(height * ratio));
    // Its box changes only when the text's extent does: a new line, a digit more.
    if (element.width !== pixelWidth || element.height !== pixelHeight) {
      this.canvas.resize(pixelWidth, pixelHeight);
      if (!this.wrap) element.style.width = width + 'px';
      element.style.height = height + 'px';
    } else {
      this.canvas.clear();
    }
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.font = font;
    context.fillStyle = colour;
    context.textBaseline = 'middle';
    lines.forEach((line, i) => context.fillText(line, 0, (i + 0.5) * lineHeight));
    this.canvas.show();
  }
}

const statusText = new CanvasText($('watch-status'), true);
const seekText = new CanvasText($('seek-value'), false);
// The slider's width, for moving its thumb only when it would move a dot.
let seekWidth = 0;
new ResizeObserver((entries) => { seekWidth = entries[entries.length - 1].contentRect.width; }).observe($('seek'));
// The panel is painted only while some of it is on the screen (neither
// hidden nor scrolled away), and at once when it comes back. Looked at
// when it would be painted and when the page scrolls or changes size: an
// IntersectionObserver has the browser work it out at every frame.
function panelInView() {
  const box = $('watch').getBoundingClientRect();
  return box.width > 0 && box.bottom > 0 && box.top < window.innerHeight && box.right > 0 &&
    box.left < window.innerWidth;
}
let panelWasInView = false;
function panelMayShow() {
  const now = panelInView();
  if (now && !panelWasInView && watched) showWatch(watched);
  panelWasInView = now;
}
window.addEventListener('scroll', panelMayShow, { passive: true });
window.addEventListener('resize', panelMayShow);

function paintPanel() {
  panelAsked = false;
  const w = watched;
  // While the clock runs the panel is painted five times a second, enough
  // to read: painted with every frame it costs the page half as much again
  // (a repaint of the panel and the screen together in one frame is what
  // costs). A clock that stands (paused, or at the end of a step) has its
  // frame painted at once.
  const now = performance.now();
  if (!w.paused && now - panelPainted < kPanelPeriodMs) {
    if (panelTimer === null) {
      panelTimer = setTimeout(() => {
        panelTimer = null;
        askPanel();
      }, kPanelPeriodMs - (now - panelPainted));
    }
    return;
  }
  panelPainted = now;
  // The frame named, for tests and tools, as often as the panel: a changed
  // attribute of the page costs a little at every frame.
  const speed = speedNames[w.speedLog2 + 3] || '?';
  const data = document.body.dataset;
  if (shown.frame !== w.frame) data.frame = String(w.frame);
  if (data.paused !== String(w.paused)) data.paused = String(w.paused);
  if (data.speed !== speed) data.speed = speed;
  shown.frame = w.frame;
  panelWasInView = panelInView();
  if (!panelWasInView) return;
  statusText.set(w.status);
  if (shown.paused !== w.paused) {
    shown.paused = w.paused;
    $('pause').textContent = w.paused ? 'Go on' : 'Pause';
  }
  if (!seeking && shown.seek !== w.frame) {
    const slider = $('seek'), max = Number(slider.max);
    // The thumb moves a dot every max / width frames: the value follows
    // each frame only when the clock stands still.
    const dots = (f) => Math.floor(Math.min(f, max) * 2 * seekWidth / max);
    if (w.paused || shown.seek === null || dots(w.frame) !== dots(shown.seek)) slider.value = String(w.frame);
    shown.seek = w.frame;
    showSeekValue(w.frame);
  }
  drawTable();
  drawHighlight();
}

// The panel at the browser's next animation frame, in the same callback
// as the screen's picture.
function askPanel() {
  panelAsked = true;
  Module.palwave.requestFrame();
}

function showWatch(w) {
  watched = w;
  if (!panelAsked) askPanel();
}

function control(name, value) {
  if (running) Module.palwave.pushControl({ name, value });
}

for (const name of ['pause', 'frame', 'step', 'slower', 'faster'])
  $(name).addEventListener('click', () => control(name));

// Seeking ahead goes on in virtual time; seeking back starts the run again
// at that moment (paused if it was).
let seeking = false;
function showSeekValue(frame) {
  seekText.set(`${frame} (${(frame * 1796 / 125875).toFixed(1)} s)`);
}
$('seek').addEventListener('input', () => { seeking = true; showSeekValue(parseInt($('seek').value, 10)); });
$('seek').addEventListener('change', () => {
  seeking = false;
  shown.seek = null;
  const frame = parseInt($('seek').value, 10);
  if (watched && running && frame > watched.frame) {
    control('seek', frame);
  } else {
    pausedAtRestart = !!(watched && watched.paused);
    startAt = frame + 'f';
    start(lastWords || wordsToRun());
  }
});

// The colour table and the clock's panel: hidden at the start, as in every
// view, unless the address asks for it (table=1).
function showTable(shown) {
  $('watch').hidden = !shown;
  $('table-button').setAttribute('aria-pressed', String(shown));
  panelMayShow();
}
function toggleTable() { showTable($('watch').hidden); }
showTable(params.get('table') === '1');
$('table-button').addEventListener('click', () => {
  toggleTable();
  canvas.focus({ preventScroll: true });
});

// What the page takes above and below the screen, for fitting the screen's
// 4:3 into the height left: the view's top in the page, the keys under the
// screen and the body's margin below.
function fitScreen() {
  const view = document.querySelector('.view');
  const screen = $('screen');
  const top = view.getBoundingClientRect().top + window.scrollY;
  const below = view.getBoundingClientRect().height - screen.getBoundingClientRect().height;
  const padding = parseFloat(getComputedStyle(document.body).paddingBottom) || 0;
  const above = Math.ceil(top + below + padding);
  const now = document.documentElement.style.getPropertyValue('--above');
  if (now !== above + 'px') document.documentElement.style.setProperty('--above', above + 'px');
}
new ResizeObserver(fitScreen).observe($('about'));
window.addEventListener('resize', fitScreen);
fitScreen();
function toggleKeys() { $('keys').hidden = !$('keys').hidden; }

// The page's own keys: those a PC keyboard never gives a program.
function launcherKey(event) {
  const k = event.key;
  if (k === 'Pause') return () => control('pause');
  if (k === 'ScrollLock') return () => control(event.shiftKey ? 'step' : 'frame');
  if (k === 'ContextMenu') return event.shiftKey ? toggleKeys : toggleTable;
  if (k === 'F11' && event.ctrlKey) return () => control('slower');
  if (k === 'F12' && event.ctrlKey) return () => control('faster');
  if (k === 'F11' && event.shiftKey) return toggleTable;
  if (k === 'F12' && event.shiftKey) return toggleKeys;
  return null;
}

// Where the pointer is on the screen: the pixel, its colour number and the
// DAC's values for it; on a swatch, the pixels that use it.
canvas.addEventListener('mousemove', (event) => {
  if (!watched) return;
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
  const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
  if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
  if (watched.pixels && canvas.width === 320) {
    const n = watched.pixels[y * 320 + x];
    $('pointer').textContent = `x ${x}, y ${y}: colour ${n}, DAC ${watched.dac[n * 3]} ${watched.dac[n * 3 + 1]} ${watched.dac[n * 3 + 2]}`;
  } else {
    const p = canvas.getContext('2d').getImageData(x, y, 1, 1).data;
    $('pointer').textContent = `x ${x}, y ${y}: ${p[0]} ${p[1]} ${p[2]}`;
  }
});
dacCanvas.addEventListener('mousemove', (event) => {
  if (!watched) return;
  const box = dacCanvas.getBoundingClientRect();
  const e = Math.floor((event.clientY - box.top) * 16 / box.height) * 16 + Math.floor((event.clientX - box.left) * 16 / box.width);
  if (e === pointedEntry || e < 0 || e > 255) return;
  pointedEntry = e;
  $('pointer').textContent = `colour ${e}: DAC ${watched.dac[e * 3]} ${watched.dac[e * 3 + 1]} ${watched.dac[e * 3 + 2]} (its pixels marked)`;
  drawTable();
  drawHighlight();
});
dacCanvas.addEventListener('mouseleave', () => { pointedEntry = -1; drawTable(); drawHighlight(); });
// On a touch screen a tap on the screen stays a key press, Space: the way
// on from the title screen where there is no keyboard. (One handler: a
// second would type two.)
canvas.addEventListener('pointerdown', (event) => {
  if (event.pointerType !== 'touch') return;
  canvas.focus({ preventScroll: true });
  if (running) Module.palwave.pushKey({ key: ' ', code: 'Space' });
});

// Keys go into the program's queue, except while a form control has the
// focus and for the browser's own shortcuts.
document.addEventListener('keydown', (event) => {
  const own = launcherKey(event);
  if (own) {
    own();
    event.preventDefault();
    return;
  }
  if (event.target.closest && event.target.closest('form, button')) return;
  if (event.altKey && event.key === 'Enter') {
    toggleFullScreen();
    event.preventDefault();
    return;
  }
  if (event.metaKey || event.key === 'F11' || event.key === 'F12') return;
  if (event.ctrlKey && !/^[a-z]$/i.test(event.key)) return;
  if (!running) return;
  Module.palwave.pushKey({
    key: event.key, code: event.code, shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey,
  });
  event.preventDefault();
});

$('options').addEventListener('input', () => {
  wordsAsGiven = null;
  showCommandLine();
});
// A number typed out of bounds (W 15) becomes the nearest one allowed.
for (const field of [form.wait, form.duration]) {
  field.addEventListener('change', () => {
    field.value = boundedValue(field);
    showCommandLine();
  });
}
$('options').addEventListener('submit', (event) => {
  event.preventDefault();
  wordsAsGiven = null;
  for (const field of [form.wait, form.duration]) field.value = boundedValue(field);
  showCommandLine();
  const words = formWords();
  const address = new URL(location.href);
  if (words.length > 0) address.searchParams.set('args', words.join(' '));
  else address.searchParams.delete('args');
  history.replaceState(null, '', address);
  start(words);
});
$('run-again').addEventListener('click', () => start(lastWords));
// For touch screens: the same keys as typed ones.
for (const button of document.querySelectorAll('button.key')) {
  button.addEventListener('click', () => {
    if (running) Module.palwave.pushKey({ key: button.dataset.key, code: button.dataset.code });
    canvas.focus({ preventScroll: true });
  });
}
$('fullscreen').addEventListener('click', toggleFullScreen);
canvas.addEventListener('mousedown', () => canvas.focus());

var Module = {
  onRuntimeInitialized() {
    Module.palwave.hooks.onText = (rows) => { $('text-copy').textContent = rows; };
    // The launcher's messages name the address parameters (web_run.cpp).
    Module.palwave.hooks.onReport = (message) => setStatus(message, true);
    Module.palwave.hooks.onWatch = showWatch;
    Module.palwave.hooks.onFrame = () => { if (panelAsked && watched) paintPanel(); };
    Module.palwave.attachCanvas(canvas);
    // For measuring: each picture when the program next sleeps instead of
    // the newest at each of the browser's frames.
    if (params.get('present') === 'retrace') Module.palwave.presentOn = 'retrace';
    const refused = problem !== null ? problem : Module.palwave.check(launcherLines([])) || null;
    if (refused !== null) {
      setState('error');
      setStatus(refused, true);
      return;
    }
    start(wordsToRun());
  },
  onAbort(what) {
    running = false;
    setState('error');
    setStatus('The program could not run: ' + what, true);
  },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};
