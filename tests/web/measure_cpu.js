// How much CPU the page takes while it animates, beside a bare page that
// only puts a moving 320 x 200 picture on a canvas of the same size every
// animation frame (tests/web/bare_page.html): each in a headless chromium of
// its own, all started together and measured over the same span, so that
// on a shared machine their ratio is what counts. CPU time is that of each
// browser's processes (from /proc); the page's own busy time comes from the
// browser's performance metrics.
//
// Usage: node tests/web/measure_cpu.js BUILD_WEB_DIR [SECONDS] [PROGRAM ARGUMENTS...]
//   PALWAVE_WEB_WAYS=page,page-table,page-retrace,bare-css,bare-timers,bare-scaled,bare-webgl
//   (default page,page-table,bare-css): which pages to run side by side.
//   page: the program's page as served (the panel hidden, as at the start);
//   page-table: the same with the colour table's panel shown (table=1),
//   beside the screen in view; page-retrace: the page presenting
//   each picture when the machine next sleeps (at every retrace) instead of
//   the newest at each animation frame; bare-*: the bare page's ways (see the page).
//   PALWAVE_WEB_VIEWPORT=WIDTHxHEIGHT (default 1200x800): the browsers'
//   viewport; from 1200 x 800 up the panel shown is beside the screen.
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('../../web/serve.js');

const webDir = process.argv[2] || 'build-web';
const seconds = Number(process.argv[3] || 10);
const words = process.argv.slice(4);
const ways = (process.env.PALWAVE_WEB_WAYS || 'page,page-table,bare-css').split(',').filter((w) => w !== '');
const ticksPerSecond = 100;  // USER_HZ, what /proc/PID/stat counts in on Linux
const viewportMatch = /^(\d+)x(\d+)$/.exec(process.env.PALWAVE_WEB_VIEWPORT || '1200x800');
if (!viewportMatch) {
  console.error('measure_cpu: PALWAVE_WEB_VIEWPORT must be WIDTHxHEIGHT, such as 1600x800');
  process.exit(2);
}
const viewport = { width: Number(viewportMatch[1]), height: Number(viewportMatch[2]) };

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir, name);
    if (fs.existsSync(file)) return file;
  }
  throw new Error(`${name} is not on PATH`);
}

// CPU seconds (user + system) of `root` and all its descendants, by kind.
function cpuByKind(root) {
  const parents = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch (e) {
      continue;  // gone meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(Number(entry), Number(fields[1]));
    times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
  }
  const byKind = {};
  for (const [pid, time] of times) {
    let p = pid;
    while (p > 1 && p !== root) p = parents.get(p) || 0;
    if (p !== root) continue;
    let kind = 'browser';
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const match = /--type=([a-z-]+)/.exec(command);
      if (match) kind = match[1];
    } catch (e) { /* gone meanwhile */ }
    byKind[kind] = (byKind[kind] || 0) + time;
  }
  return byKind;
}

async function open(way, server, bareServer, screenSize) {
  const browserServer = await chromium.launchServer({ executablePath: findOnPath('chromium') });
  const browser = await chromium.connect(browserServer.wsEndpoint());
  const page = await browser.newPage({ viewport });
  let url;
  if (way.startsWith('page')) {
    const query = new URLSearchParams();
    if (words.length > 0) query.set('args', words.join(' '));
    if (way === 'page-retrace') query.set('present', 'retrace');
    if (way === 'page-table') query.set('table', '1');
    url = server.url + (query.toString() ? '?' + query : '');
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 20000 });
  } else {
    const query = new URLSearchParams({ way: way.slice(5) });
    if (screenSize) {
      query.set('w', String(Math.round(screenSize.width)));
      query.set('h', String(Math.round(screenSize.height)));
    }
    url = bareServer.url + 'bare_page.html?' + query;
    await page.goto(url);
  }
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  return { way, url, browserServer, browser, page, cdp, root: browserServer.process().pid };
}

async function metrics(run) {
  const all = (await run.cdp.send('Performance.getMetrics')).metrics;
  return Object.fromEntries(all.map((m) => [m.name, m.value]));
}

async function presented(run) {
  return run.page.evaluate(() => (window.Module && Module.palwave ? Module.palwave.counters.presented
    : window.presented));
}

async function main() {
  const server = await serve(webDir, 0);
  const bareServer = await serve(__dirname, 0);
  const runs = [];
  try {
    // The program's page first, for the size its screen takes in this viewport.
    let screenSize = null;
    for (const way of ways.filter((w) => w.startsWith('page'))) {
      const run = await open(way, server, bareServer, null);
      runs.push(run);
      screenSize = screenSize || await run.page.evaluate(() => {
        const box = document.getElementById('canvas').getBoundingClientRect();
        return { width: box.width, height: box.height };
      });
    }
    for (const way of ways.filter((w) => !w.startsWith('page'))) runs.push(await open(way, server, bareServer, screenSize));
    await new Promise((resolve) => setTimeout(resolve, 3000));  // past the start
    const before = await Promise.all(runs.map(async (r) => ({
      cpu: cpuByKind(r.root), metrics: await metrics(r), frames: await presented(r),
    })));
    const start = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const after = await Promise.all(runs.map(async (r) => ({
      cpu: cpuByKind(r.root), metrics: await metrics(r), frames: await presented(r),
    })));
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;

    console.log(`headless chromium, ${runs.length} side by side, ${elapsed.toFixed(1)} s measured after 3 s, ` +
      `viewport ${viewport.width} x ${viewport.height}` +
      (screenSize ? `, screen ${Math.round(screenSize.width)} x ${Math.round(screenSize.height)}` : ''));
    const shares = {};
    runs.forEach((run, i) => {
      let total = 0;
      const parts = [];
      for (const kind of Object.keys(after[i].cpu).sort()) {
        const used = after[i].cpu[kind] - (before[i].cpu[kind] || 0);
        total += used;
        parts.push(`${kind} ${(100 * used / elapsed).toFixed(1)}%`);
      }
      shares[run.way] = 100 * total / elapsed;
      const busy = (name) => after[i].metrics[name] - before[i].metrics[name];
      const frames = after[i].frames - before[i].frames;
      console.log(`  ${run.way.padEnd(13)} ${shares[run.way].toFixed(1).padStart(5)}% of one core ` +
        `(${parts.join(', ')}); ${(frames / elapsed).toFixed(1)} pictures a second; ` +
        `main thread busy ${(100 * busy('TaskDuration') / elapsed).toFixed(1)}%, ` +
        `script ${(100 * busy('ScriptDuration') / elapsed).toFixed(1)}%`);
    });
    if (shares['bare-css']) {
      for (const way of Object.keys(shares)) {
        if (way !== 'bare-css') {
          console.log(`  ${way} / bare-css: ${(shares[way] / shares['bare-css']).toFixed(2)} x`);
        }
      }
    }
  } finally {
    for (const run of runs) {
      await run.browser.close().catch(() => {});
      await run.browserServer.close().catch(() => {});
    }
    server.close();
    bareServer.close();
  }
}

main().catch((error) => {
  console.error(`measure_cpu: ${error.stack || error}`);
  process.exit(1);
});
