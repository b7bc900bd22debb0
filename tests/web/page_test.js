// The browser test of the page: Debian's chromium, driven by playwright-core,
// against the build served on 127.0.0.1. What the page shows in virtual time
// is compared with the native program's snapshots of the same frames.
//
// Usage: node tests/web/page_test.js BUILD_WEB_DIR NATIVE_PALWAVE
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');
const { check, expect, finish, couldNotRun, findOnPath } = require('./checks.js');
const { serve } = require('../../web/serve.js');

const webDir = process.argv[2] || 'build-web';
const palwave = path.resolve(process.argv[3] || 'build/palwave');

// ---- the native program's view of the same frames --------------------------

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'palwave-web-'));

// Runs the native program in virtual time; returns its exit status.
function native(args) {
  try {
    execFileSync(palwave, ['--display=none', '--time=12:00:00', ...args], { stdio: 'pipe' });
    return 0;
  } catch (error) {
    if (error.status === undefined || error.status === null) throw error;
    return error.status;
  }
}

function readPng(file) {
  const png = PNG.sync.read(fs.readFileSync(file));
  return { width: png.width, height: png.height, data: png.data };
}

// ---- the page ------------------------------------------------------------------

// The dots of one of the panel's canvases (shown pictures, with no 2D
// context of their own to read), as the browser shows them.
async function panelDots(page, id) {
  const result = await page.evaluate((id) => {
    const shown = document.getElementById(id);
    const copy = document.createElement('canvas');
    copy.width = shown.width;
    copy.height = shown.height;
    const context = copy.getContext('2d');
    context.drawImage(shown, 0, 0);
    return { width: copy.width, data: Array.from(context.getImageData(0, 0, copy.width, copy.height).data) };
  }, id);
  const at = (x, y) => result.data.slice((y * result.width + x) * 4, (y * result.width + x) * 4 + 3).join(',');
  return { data: result.data, at };
}

async function canvasPixels(page) {
  const result = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, base64: btoa(binary) };
  });
  return { width: result.width, height: result.height, data: Buffer.from(result.base64, 'base64') };
}

const state = (page) => page.evaluate(() => document.body.dataset.state);
const textCopy = (page) => page.evaluate(() => document.getElementById('text-copy').textContent);

async function waitForState(page, wanted, timeout = 20000) {
  await page.waitForFunction((s) => document.body.dataset.state === s, wanted, { timeout });
}

// ---- comparisons -------------------------------------------------------------

// Null when the two RGB pictures are equal, else what differs.
function comparePictures(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height)
    return `size ${actual.width}x${actual.height}, expected ${expected.width}x${expected.height}`;
  let differing = 0;
  let first = '';
  for (let i = 0; i < actual.width * actual.height; i++) {
    const a = actual.data.subarray(i * 4, i * 4 + 3);
    const e = expected.data.subarray(i * 4, i * 4 + 3);
    if (a[0] !== e[0] || a[1] !== e[1] || a[2] !== e[2]) {
      if (differing++ === 0)
        first = `first at (${i % actual.width}, ${Math.floor(i / actual.width)}): ` +
          `${Array.from(a)} instead of ${Array.from(e)}`;
    }
  }
  return differing === 0 ? null : `${differing} pixels differ, ${first}`;
}

function colourCount(picture) {
  const seen = new Set();
  for (let i = 0; i < picture.data.length; i += 4)
    seen.add((picture.data[i] << 16) | (picture.data[i + 1] << 8) | picture.data[i + 2]);
  return seen.size;
}

// Every 9 x 16 cell of an 80-column text picture holds some lit pixel
// exactly where the text has a character other than a blank (the cursor's
// cell aside). Null when that holds.
function compareTextCells(picture, rows, cursor) {
  if (picture.width !== 720 || picture.height !== 400) return `size ${picture.width}x${picture.height}`;
  const wrong = [];
  for (let row = 0; row < 25; row++) {
    for (let column = 0; column < 80; column++) {
      const character = (rows[row] || '')[column] || ' ';
      if (cursor && cursor.row === row && cursor.column === column) continue;
      let lit = false;
      for (let y = 0; y < 16 && !lit; y++) {
        for (let x = 0; x < 9 && !lit; x++) {
          const i = ((row * 16 + y) * picture.width + column * 9 + x) * 4;
          lit = picture.data[i] + picture.data[i + 1] + picture.data[i + 2] > 0;
        }
      }
      if (lit !== (character !== ' ')) wrong.push(`row ${row} column ${column} ('${character}')`);
    }
  }
  return wrong.length === 0 ? null : `${wrong.length} cells wrong, such as ${wrong.slice(0, 3).join(', ')}`;
}

// ---- the checks ------------------------------------------------------------------

async function main() {
  const server = await serve(webDir, 0);
  const browser = await chromium.launch({ executablePath: findOnPath('chromium') });
  const consoleErrors = [];
  async function openPage(query) {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    page.on('console', (message) => {
      if (message.type() === 'error') consoleErrors.push(`${query}: ${message.text()}`);
    });
    page.on('pageerror', (error) => consoleErrors.push(`${query}: ${error.message}`));
    await page.goto(server.url + query);
    return page;
  }

  try {
    // Virtual time: the title screen at frame 48 (cursor shown), as the
    // native program has it.
    await check('title screen: text rows and canvas pixels as the native program shows them', async () => {
      const status = native(['--snapshot=48:' + path.join(work, 'title.txt'), '--snapshot=48:' + path.join(work, 'title.png')]);
      expect(status === 3, `native run ended with ${status}`);
      const rows = fs.readFileSync(path.join(work, 'title.txt'), 'utf8').split('\n');
      expect(rows[0].includes('Palette_Wave'), 'the native title screen has no title');
      const page = await openPage('?clock=virtual&time=12:00:00&stopframe=48');
      await waitForState(page, 'stopped');
      const text = (await textCopy(page)).split('\n');
      for (let r = 0; r < 25; r++)
        expect((text[r] || '') === (rows[r] || ''), `row ${r} is '${text[r]}', expected '${rows[r]}'`);
      const picture = await canvasPixels(page);
      const difference = comparePictures(picture, readPng(path.join(work, 'title.png')));
      expect(difference === null, difference);
      const cells = compareTextCells(picture, rows, { row: rows.findIndex((r) => r.startsWith('ESC stops')) + 1, column: 0 });
      expect(cells === null, cells);
      await page.close();
    });

    // Virtual time: after a key, the picture at two frames, pixel for pixel.
    await check('picture after a key: canvas equals the native snapshots at frames 120 and 126', async () => {
      const status = native(['--keys=1:SPACE,3:ESC', '--snapshot=120:' + path.join(work, 'f120.png'),
        '--snapshot=126:' + path.join(work, 'f126.png'), '--', 'L2']);
      expect(status === 0, `native run ended with ${status}`);
      const pictures = [];
      for (const frame of [120, 126]) {
        const page = await openPage(`?clock=virtual&time=12:00:00&keys=1:SPACE&stopframe=${frame}&args=L2`);
        await waitForState(page, 'stopped');
        const picture = await canvasPixels(page);
        const difference = comparePictures(picture, readPng(path.join(work, `f${frame}.png`)));
        expect(difference === null, `frame ${frame}: ${difference}`);
        pictures.push(picture);
        await page.close();
      }
      const colours = colourCount(pictures[0]);
      expect(colours >= 8, `frame 120 has only ${colours} colours: no picture`);
      expect(!pictures[0].data.equals(pictures[1].data), 'frames 120 and 126 are the same: no animation');
    });

    // The clock's controls: a run that seeks to frame 300 in virtual time
    // and starts paused there, at 1/8 of real time; one frame, one
    // animation step, a faster speed, a seek ahead and one back. Each frame
    // the panel names is the native program's snapshot of that frame.
    await check('pause, frame, step, speed and seek: the canvas is the native snapshot of the frame the panel names', async () => {
      const frames = [400, 600];
      for (let f = 300; f <= 320; f++) frames.push(f);
      const status = native(['--keys=1:SPACE,12:ESC', ...frames.map((f) => `--snapshot=${f}:${path.join(work, `w${f}.png`)}`),
        '--', 'L2', 'S1']);
      expect(status === 0, `native run ended with ${status}`);
      const page = await openPage('?time=12:00:00&keys=1:SPACE&args=L2%20S1&start=300f&paused=1&speed=1/8&table=1');
      const pausedAt = async (frame) => {
        await page.waitForFunction((f) => document.body.dataset.paused === 'true' &&
          (f === null ? document.body.dataset.frame !== undefined : document.body.dataset.frame === String(f)),
          frame, { timeout: 20000 });
        const shown = parseInt(await page.evaluate(() => document.body.dataset.frame), 10);
        const difference = comparePictures(await canvasPixels(page), readPng(path.join(work, `w${shown}.png`)));
        expect(difference === null, `frame ${shown}: ${difference}`);
        return shown;
      };
      // The panel is painted only while it is on the screen: scrolled
      // into view, its status line names the frame shown.
      const panelStatus = async () => {
        await page.locator('#watch-status').scrollIntoViewIfNeeded();
        await page.waitForFunction(() => document.getElementById('watch-status').getAttribute('aria-label')
          .includes(`frame ${document.body.dataset.frame} `), null, { timeout: 5000 });
        return page.locator('#watch-status').getAttribute('aria-label');
      };
      await pausedAt(300);
      expect((await panelStatus()).includes('speed 1/8'), 'the speed is not shown');
      const ink = (await panelDots(page, 'watch-status')).data.filter((v, i) => i % 4 === 3 && v > 0).length;
      expect(ink > 200, `the status line is drawn with ${ink} dots`);
      await page.click('#frame');
      await pausedAt(301);
      await page.click('#step');
      await page.waitForFunction(() => document.body.dataset.frame !== '301', null, { timeout: 20000 });
      const stepped = await pausedAt(null);
      // A split upload: a step is two retraces, shown from the one after its second half.
      expect(stepped >= 302 && stepped <= 304, `the step stopped at frame ${stepped}`);
      const status1 = await panelStatus();
      expect(/picture\s+\w+ phase, stage [1-4], step \d+/.test(status1), `the panel says '${status1}'`);
      await page.click('#faster');
      await page.waitForFunction(() => document.body.dataset.speed === '1/4', null, { timeout: 5000 });
      const seek = (frame) => page.evaluate((f) => {
        const slider = document.getElementById('seek');
        slider.value = String(f);
        slider.dispatchEvent(new Event('change'));
      }, frame);
      await seek(600);
      await pausedAt(600);
      await seek(400);  // back: the run starts again there, paused as it was
      await pausedAt(400);
      await panelStatus();
      // The table shows the DAC of the frame: entry 103, a shadow colour.
      const swatch = (await panelDots(page, 'dac')).at((103 % 16) * 16 + 8, Math.floor(103 / 16) * 16 + 8);
      expect(swatch === '0,113,97', `swatch 103 is ${swatch}`);
      // Pointing: at a swatch, its pixels are marked over the screen (the
      // canvas itself stays the emulated screen); at the screen, the pixel's
      // colour number and DAC values.
      await page.locator('#dac').scrollIntoViewIfNeeded();
      const dacBox = await page.locator('#dac').boundingBox();
      await page.mouse.move(dacBox.x + (103 % 16) * 16 + 8, dacBox.y + Math.floor(103 / 16) * 16 + 8);
      await page.waitForFunction(() => document.getElementById('pointer').textContent.startsWith('colour 103: DAC 0 28 24'),
        null, { timeout: 5000 });
      // The swatch pointed at is framed in magenta, its middle still its colour.
      const table = await panelDots(page, 'dac');
      const left = (103 % 16) * 16, top = Math.floor(103 / 16) * 16;
      const framed = [[left, top], [left + 15, top + 8], [left + 8, top + 8]].map(([x, y]) => table.at(x, y));
      expect(framed.join(' ') === '255,0,255 255,0,255 0,113,97', `swatch 103 pointed at: ${framed.join(' ')}`);
      const marked = await page.evaluate(() => {
        const data = document.getElementById('highlight').getContext('2d').getImageData(0, 0, 320, 200).data;
        let n = 0;
        for (let i = 3; i < data.length; i += 4) n += data[i] > 0 ? 1 : 0;
        return n;
      });
      expect(marked > 100, `${marked} pixels marked for colour 103`);
      const still = comparePictures(await canvasPixels(page), readPng(path.join(work, 'w400.png')));
      expect(still === null, `with a swatch pointed at, the canvas: ${still}`);
      await page.evaluate(() => window.scrollTo(0, 0));
      const screenBox = await page.locator('#canvas').boundingBox();
      await page.mouse.move(screenBox.x + 2, screenBox.y + 2, { steps: 3 });
      await page.waitForFunction(() => document.getElementById('pointer').textContent.startsWith('x 0, y 0:'),
        null, { timeout: 5000 });
      const pointer = await page.locator('#pointer').innerText();
      expect(await page.locator('#highlight').isHidden(), 'the marks stay over the screen with no swatch pointed at');
      expect(/^x 0, y 0: colour \d+, DAC \d+ \d+ \d+$/.test(pointer), `the pointer line says '${pointer}'`);
      await page.close();
    });

    // A slow machine: each row of a frame whose upload outlasted the blank
    // in the colours the beam drew it in, as the native snapshot has them.
    await check('bus=xt: a frame that tore is the native snapshot, row for row', async () => {
      const file = path.join(work, 'xt300.png');
      const status = native(['--bus=xt', '--snapshot=300:' + file, '--', 'D6']);
      expect(status === 0, `native run ended with ${status}`);
      expect(fs.readFileSync(file)[25] === 2, 'the native frame did not tear (its snapshot is indexed)');
      const page = await openPage('?clock=virtual&time=12:00:00&bus=xt&stopframe=300&args=D6');
      await waitForState(page, 'stopped');
      const difference = comparePictures(await canvasPixels(page), readPng(file));
      expect(difference === null, difference);
      await page.close();
    });

    // The panel's canvases are pictures drawn off the page; a browser
    // without OffscreenCanvas.transferToImageBitmap has them drawn in the
    // canvases themselves, the same dots.
    await check('without off-page pictures the panel is drawn in its canvases, the same table', async () => {
      const query = '?clock=virtual&time=12:00:00&keys=1:SPACE&stopframe=200&args=L2&table=1';
      const stoppedPanel = async (page) => {
        await waitForState(page, 'stopped');
        await page.waitForFunction(() => document.body.dataset.frame === '200' &&
          document.getElementById('watch-status').getAttribute('aria-label').includes('frame 200 '), null, { timeout: 5000 });
        return { table: (await panelDots(page, 'dac')).data, status: (await panelDots(page, 'watch-status')).data };
      };
      const plain = await openPage(query);
      const usual = await stoppedPanel(plain);
      await plain.close();
      const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
      await context.addInitScript(() => { delete OffscreenCanvas.prototype.transferToImageBitmap; });
      const old = await context.newPage();
      old.on('pageerror', (error) => consoleErrors.push(`without transferToImageBitmap: ${error.message}`));
      await old.goto(server.url + query);
      const drawn = await stoppedPanel(old);
      await context.close();
      const ink = drawn.status.filter((v, i) => i % 4 === 3 && v > 0).length;
      expect(ink > 200, `the status line is drawn with ${ink} dots`);
      const colours = new Set();
      for (let i = 0; i < usual.table.length; i += 4) colours.add(usual.table.slice(i, i + 3).join(','));
      expect(colours.size > 16, `the table has ${colours.size} colours`);
      expect(drawn.table.length === usual.table.length && drawn.table.every((v, i) => v === usual.table[i]),
        'the table drawn in its canvas differs from the one shown as a picture');
    });

    // Out of view the panel is not painted; scrolled into view after the
    // run has stopped (no frame comes any more), it shows the last frame.
    await check('the panel is painted when it comes into view, after the run has stopped', async () => {
      const small = await browser.newPage({ viewport: { width: 700, height: 600 } });
      small.on('pageerror', (error) => consoleErrors.push(`700 x 600: ${error.message}`));
      await small.goto(server.url + '?clock=virtual&time=12:00:00&keys=1:SPACE&stopframe=200&args=L2&table=1');
      await waitForState(small, 'stopped');
      // The frame's markers are set where the panel would be painted: the
      // last frame has been looked at, out of view.
      await small.waitForFunction(() => document.body.dataset.frame === '200', null, { timeout: 5000 });
      const before = await small.evaluate(() => ({
        top: document.getElementById('watch').getBoundingClientRect().top, height: window.innerHeight,
        label: document.getElementById('watch-status').getAttribute('aria-label'),
      }));
      expect(before.top >= before.height, `the panel is in view at the start (top ${before.top} of ${before.height})`);
      expect(before.label === '', `the panel out of view was painted: '${before.label}'`);
      await small.locator('#watch-status').scrollIntoViewIfNeeded();
      await small.waitForFunction(() => document.getElementById('watch-status').getAttribute('aria-label')
        .includes('frame 200 '), null, { timeout: 5000 });
      await small.close();
    });

    await check('on a touch screen a tap on the screen is Space: the credits give way to the picture', async () => {
      const context = await browser.newContext({ hasTouch: true, viewport: { width: 1200, height: 800 } });
      const touch = await context.newPage();
      touch.on('pageerror', (error) => consoleErrors.push(`touch: ${error.message}`));
      await touch.goto(server.url + '?time=12:00:00');
      await touch.waitForFunction(() => document.getElementById('text-copy').textContent.includes('Press any key'),
        null, { timeout: 10000 });
      await touch.tap('#canvas');
      await touch.waitForFunction(() => document.getElementById('canvas').width === 320, null, { timeout: 10000 });
      await context.close();
    });

    // The real clock, as a person sees it.
    const page = await openPage('');
    await check('real time: title screen text in the canvas', async () => {
      await page.waitForFunction(() => document.getElementById('text-copy').textContent.includes('Press any key'),
        null, { timeout: 10000 });
      // The text copy is written as the screen changes, the canvas at the
      // browser's next frame, which a slow machine may be late to paint: the
      // canvas is looked at until it shows the text or 10 s have gone.
      const until = Date.now() + 10000;
      let cells;
      for (;;) {
        const rows = (await textCopy(page)).split('\n');
        // The cursor blinks in its cell after "ESC stops execution."
        const cursor = { row: rows.findIndex((r) => r.startsWith('ESC stops')) + 1, column: 0 };
        cells = compareTextCells(await canvasPixels(page), rows, cursor);
        if (cells === null || Date.now() > until) break;
        await page.waitForTimeout(50);
      }
      expect(cells === null, cells);
    });
    await check('the screen is 4:3 with sharp pixels, in the page and in full screen', async () => {
      const look = () => page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const box = canvas.getBoundingClientRect();
        return {
          ratio: box.width / box.height, rendering: getComputedStyle(canvas).imageRendering,
          fullscreen: document.fullscreenElement ? document.fullscreenElement.id : null, height: box.height,
        };
      });
      const inPage = await look();
      expect(Math.abs(inPage.ratio - 4 / 3) < 0.01, `the canvas is ${inPage.ratio}:1`);
      expect(['pixelated', 'crisp-edges'].includes(inPage.rendering), `image-rendering is ${inPage.rendering}`);
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
      const full = await look();
      expect(full.fullscreen === 'screen' && Math.abs(full.ratio - 4 / 3) < 0.01, `full screen: ${JSON.stringify(full)}`);
      expect(full.height > inPage.height, 'full screen is no larger');
      await page.keyboard.press('Alt+Enter');
      await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
    });
    await check('real time: a key starts the picture, and its colours move', async () => {
      await page.keyboard.press('Space');
      await page.waitForFunction(() => document.getElementById('canvas').width === 320, null, { timeout: 10000 });
      await page.waitForTimeout(300);
      const canvas = page.locator('#canvas');
      const first = await canvas.screenshot();
      await page.waitForTimeout(400);
      const second = await canvas.screenshot();
      expect(!first.equals(second), 'two screenshots 400 ms apart are the same');
      expect(colourCount(readPngBuffer(first)) >= 8, 'the screenshot shows no picture');
    });
    await check('real time: ESC ends the run and the page says so', async () => {
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended', 5000);
      const notice = page.locator('#ended');
      expect(await notice.isVisible(), 'the notice is hidden');
      expect((await notice.innerText()).includes('The program has ended'), 'the notice says something else');
    });
    await check('real time: ESC ends a paused run as it ends a running one', async () => {
      const paused = await openPage('?keys=0:SPACE&args=D&paused=1');
      await paused.waitForFunction(() => document.body.dataset.paused === 'true', null, { timeout: 20000 });
      await paused.locator('#canvas').focus();
      await paused.keyboard.press('Escape');
      await waitForState(paused, 'ended', 5000);
      await paused.close();
    });
    await check('real time: "Run again" shows the title screen again', async () => {
      await page.click('#run-again');
      await page.waitForFunction(() => document.getElementById('text-copy').textContent.includes('Palette_Wave  Version'),
        null, { timeout: 10000 });
      expect(!(await page.locator('#ended').isVisible()), 'the notice is still shown');
    });
    await check('the form restarts the run with its arguments and puts them in the address', async () => {
      await page.selectOption('#tiles', '3');
      await page.check('#direct');
      expect((await page.locator('#commandline').innerText()) === 'PALWAVE L3 D', 'the command line shown is wrong');
      await page.click('button[type=submit]');
      // D skips the title screens: the picture comes without a key.
      await page.waitForFunction(() => document.getElementById('canvas').width === 320, null, { timeout: 10000 });
      expect(new URL(page.url()).searchParams.get('args') === 'L3 D', `the address is ${page.url()}`);
      expect((await state(page)) === 'running', 'the run is not going');
    });
    await check('the on-screen Esc key ends the run as the keyboard\'s does', async () => {
      await page.click('button.key[data-code=Escape]');
      await waitForState(page, 'ended', 5000);
    });
    await check('the number fields keep their bounds: W 0 to 10, whole seconds from 0', async () => {
      const cases = [['#wait', '15', 'W10'], ['#wait', '-3', 'W0'], ['#wait', '2.6', 'W3'], ['#wait', '', ''],
        ['#duration', '-5', 'D0'], ['#duration', '7.4', 'D7']];
      await page.selectOption('#tiles', '');
      await page.uncheck('#direct');
      for (const [field, typed, word] of cases) {
        await page.fill('#wait', '');
        await page.fill('#duration', '');
        await page.fill(field, typed);
        await page.locator(field).blur();
        const shown = await page.locator('#commandline').innerText();
        expect(shown === ['PALWAVE', word].join(' ').trim(), `${field} ${typed}: the command line is '${shown}'`);
      }
      await page.fill('#duration', '');
      await page.fill('#wait', '12');
      await page.click('button[type=submit]');  // without leaving the field first
      await page.waitForFunction(() => new URL(location.href).searchParams.get('args') === 'W10', null, { timeout: 5000 });
      await page.click('button.key[data-code=Escape]');
    });
    await check('the page says what it shows and which keys do what', async () => {
      const about = await page.locator('#about').innerText();
      for (const word of ['VGA', 'colour table', 'Space', 'Esc', 'tap'])
        expect(about.includes(word), `the paragraph does not mention ${word}: '${about}'`);
      // The panel's key list (Shift+Menu) has ESC as the README has it.
      const esc = await page.evaluate(() => {
        const term = Array.from(document.querySelectorAll('#keys dt')).find((dt) => dt.textContent === 'Esc');
        return term ? term.nextElementSibling.textContent : null;
      });
      expect(esc !== null && /title and credits, on to the picture/.test(esc) && /running or paused, ends the run/.test(esc),
        `the key list says of Esc: ${esc}`);
    });
    await page.close();

    // A phone: a tap on the screen is a key, the Space and Esc buttons are
    // right under the screen.
    await check('touch screen: the keys sit under the screen, a tap goes on from the title screen', async () => {
      const phone = await browser.newContext({ viewport: { width: 390, height: 800 }, hasTouch: true, isMobile: true });
      const touch = await phone.newPage();
      touch.on('pageerror', (error) => consoleErrors.push(`touch: ${error.message}`));
      await touch.goto(server.url);
      await touch.waitForFunction(() => document.getElementById('text-copy').textContent.includes('Press any key'),
        null, { timeout: 10000 });
      const screenBox = await touch.locator('#canvas').boundingBox();
      for (const code of ['Space', 'Escape']) {
        const box = await touch.locator(`button.key[data-code=${code}]`).boundingBox();
        const gap = box.y - (screenBox.y + screenBox.height);
        expect(gap >= 0 && gap < 40 && box.y + box.height <= 800, `the ${code} button is ${gap} px under the screen`);
      }
      await touch.tap('#canvas');
      await touch.waitForFunction(() => document.getElementById('canvas').width === 320, null, { timeout: 10000 });
      await touch.tap('button.key[data-code=Escape]');
      await waitForState(touch, 'ended', 5000);
      await phone.close();
    });

    // Each parameter is checked before anything runs, and the message names
    // it as the page knows it, never the launcher option it becomes.
    // The whole screen and the keys under it in view, 4:3 in the smaller of
    // the width and the height left; the panel (hidden at the start, shown
    // by table=1 or its button) beside the screen where there is room, else
    // under it.
    await check('the screen fits the window whole, the panel beside it or below', async () => {
      const sizes = [[1280, 900, true], [1366, 768, true], [1600, 900, true], [1200, 800, true], [700, 900, false]];
      for (const [width, height, beside] of sizes) {
        const page = await browser.newPage({ viewport: { width, height } });
        await page.goto(server.url + '?clock=virtual&stopframe=48');
        await waitForState(page, 'stopped');
        const layout = () => page.evaluate(() => {
          const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
          return { screen: box('screen'), keys: box('touch-keys'), dac: box('dac'),
            shown: !document.getElementById('watch').hidden };
        });
        let l = await layout();
        const at = `${width} x ${height}`;
        expect(!l.shown, `${at}: the panel is shown at the start`);
        expect(Math.abs(l.screen.width / l.screen.height - 4 / 3) < 0.01, `${at}: the screen is not 4:3`);
        expect(l.screen.bottom <= height && l.keys.bottom <= height && l.screen.right <= width,
          `${at}: the screen or its keys are cut: ${JSON.stringify(l)}`);
        await page.click('#table-button');
        l = await layout();
        expect(l.shown, `${at}: the button shows no panel`);
        if (beside) {
          expect(l.dac.left >= l.screen.right && l.dac.bottom <= height,
            `${at}: the table is not beside the screen in view: ${JSON.stringify(l)}`);
        } else {
          expect(l.dac.top >= l.screen.bottom, `${at}: the table is not below the screen: ${JSON.stringify(l)}`);
        }
        await page.close();
      }
    });

    await check('a bad address parameter is reported in the page\'s words, and nothing runs', async () => {
      const cases = [
        ['?keys=1:NOKEY', "bad key 'NOKEY'", 'keys'],
        ['?clock=virtual&keys=x:a', "bad time 'x'", 'keys'],
        ['?clock=virtual&keys=1:a,', 'comma', 'keys'],
        ['?clock=virtual&keys=5', 'SECONDS:KEY', 'keys'],
        ['?clock=fast', "'fast'", 'clock'],
        ['?clock=Virtual', 'real or virtual', 'clock'],
        ['?time=25:00:00', "'25:00:00'", 'time'],
        ['?time=12:00', 'HH:MM:SS', 'time'],
        ['?clock=virtual&clock=real', 'more than once', 'clock'],
        ['?arg=L2', "unknown address parameter 'arg'", 'args'],
        ['?table=yes', "'yes'", 'table'],
      ];
      for (const [query, said, named] of cases) {
        const bad = await openPage(query);
        await waitForState(bad, 'error', 10000);
        const status = await bad.locator('#status').innerText();
        expect(status.includes(said) && status.includes(named), `${query}: the page says '${status}'`);
        expect(!/--[a-z]/.test(status), `${query}: the page names a launcher option: '${status}'`);
        expect(await textCopy(bad) === '', `${query}: the program ran`);
        await bad.close();
      }
      // What the launcher reads as one key list or time, the page takes too.
      const good = await openPage('?clock=virtual&time=23:59:59.99&keys=.5:,,1:ESC&stopframe=30&args=' +
        encodeURIComponent('-x --y'));
      await waitForState(good, 'stopped');
      const shown = await good.locator('#commandline').innerText();
      expect(shown === 'PALWAVE -x --y', `args= words shown as '${shown}'`);
      await good.close();
    });

    // The words of args= run as the command line runs them: in their order,
    // a later word winning (L9 L2 is L2; W11 W5 waits 5).
    await check('args= words run in the order given, as the native program runs them', async () => {
      for (const words of [['L9', 'L2', 'D'], ['W11', 'W5', 'D']]) {
        const name = words.join('-');
        const status = native(['--keys=6:ESC', `--snapshot=300:${path.join(work, name + '.png')}`, '--', ...words]);
        expect(status === 0, `native run of ${words.join(' ')} ended with ${status}`);
        const page = await openPage('?clock=virtual&time=12:00:00&stopframe=300&args=' +
          encodeURIComponent(words.join(' ')));
        await waitForState(page, 'stopped');
        const difference = comparePictures(await canvasPixels(page), readPng(path.join(work, name + '.png')));
        expect(difference === null, `${words.join(' ')} at frame 300: ${difference}`);
        const shown = await page.locator('#commandline').innerText();
        expect(shown === ['PALWAVE', ...words].join(' '), `the page shows the command line '${shown}'`);
        await page.close();
      }
    });

    // Each parameter is one value: a line break cannot add a launcher
    // option, and a stop frame is a frame --snapshot would take.
    await check('control characters in time or keys, and stop frames out of range, are refused', async () => {
      const cases = [
        ['?time=12:00:00%0A--adapter=cga', 'time'],
        ['?clock=virtual&keys=1:a%0A--adapter=cga', 'keys'],
        ['?clock=virtual&time=12:00:00&stopframe=4294967297', 'stopframe'],
        ['?clock=virtual&time=12:00:00&stopframe=-1', 'stopframe'],
        ['?clock=virtual&time=12:00:00&stopframe=48x', 'stopframe'],
        ['?clock=virtual&time=12:00:00&bus=isa', 'bus'],
      ];
      for (const [query, named] of cases) {
        const bad = await openPage(query);
        await waitForState(bad, 'error', 10000);
        const status = await bad.locator('#status').innerText();
        expect(status.includes(named), `${query}: the page says '${status}'`);
        expect(!status.includes('\n'), `${query}: the message is more than one line`);
        const text = await textCopy(bad);
        expect(text === '', `${query}: the program ran and showed '${text.slice(0, 40)}'`);
        await bad.close();
      }
    });

    // What the launcher accepts but the page cannot do is refused in the
    // page's words, never taken and left undone; what it can do passes.
    await check('the page refuses the options it cannot honour and takes the rest', async () => {
      const page = await openPage('?clock=virtual&time=12:00:00&stopframe=30');
      await waitForState(page, 'stopped');
      const cases = [
        ['--snapshot=5:a.png', 'writes no files'],
        ['--trace=t.jsonl', 'writes no files'],
        ['--record=a.gif', 'writes no files'],
        ['--scale=2', 'no window or terminal'],
        ['--display=terminal', 'no window or terminal'],
        ['--color-table', 'colour table'],
        ['--help', 'command line'],
        ['--limit=5', ''],
        ['--adapter=ega', ''],
      ];
      for (const [option, said] of cases) {
        const message = await page.evaluate((lines) => Module.palwave.check(lines), option + '\n--');
        if (said === '') expect(message === '', `${option}: the page says '${message}'`);
        else expect(message.includes(said) && message.includes(option.split('=')[0]), `${option}: '${message}'`);
      }
      await page.close();
    });

    await check('no console errors', async () => {
      expect(consoleErrors.length === 0, consoleErrors.join('; '));
    });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  finish('web');
}

function readPngBuffer(buffer) {
  const png = PNG.sync.read(buffer);
  return { width: png.width, height: png.height, data: png.data };
}

main().catch((error) => couldNotRun('web', error));
