// How much CPU the page takes while it animates: headless chromium's
// processes' CPU time (from /proc) over a span of real time, and the page's
// own busy time from the browser's performance metrics.
//
// Usage: node tests/web/measure_cpu.js BUILD_WEB_DIR [SECONDS] [PROGRAM ARGUMENTS...]
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('../../web/serve.js');

const webDir = process.argv[2] || 'build-web';
const seconds = Number(process.argv[3] || 10);
const words = process.argv.slice(4);
const ticksPerSecond = 100;  // USER_HZ, what /proc/PID/stat counts in on Linux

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

async function main() {
  const server = await serve(webDir, 0);
  const browserServer = await chromium.launchServer({ executablePath: findOnPath('chromium') });
  const root = browserServer.process().pid;
  const browser = await chromium.connect(browserServer.wsEndpoint());
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    const query = words.length > 0 ? '?args=' + encodeURIComponent(words.join(' ')) : '';
    await page.goto(server.url + query);
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 10000 });
    await page.waitForTimeout(2000);  // past the start
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const metrics = async () => {
      const all = (await cdp.send('Performance.getMetrics')).metrics;
      return Object.fromEntries(all.map((m) => [m.name, m.value]));
    };
    const presented = () => page.evaluate(() => Module.palwave.counters.presented);
    const before = cpuByKind(root);
    const metricsBefore = await metrics();
    const framesBefore = await presented();
    const start = process.hrtime.bigint();
    await page.waitForTimeout(seconds * 1000);
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    const after = cpuByKind(root);
    const metricsAfter = await metrics();
    const frames = (await presented()) - framesBefore;

    let total = 0;
    const parts = [];
    for (const kind of Object.keys(after).sort()) {
      const used = after[kind] - (before[kind] || 0);
      total += used;
      parts.push(`${kind} ${used.toFixed(2)} s`);
    }
    const busy = (name) => (metricsAfter[name] - metricsBefore[name]);
    console.log(`page: ${server.url}${query}  (headless chromium, ${elapsed.toFixed(1)} s of real time)`);
    console.log(`frames presented: ${frames} (${(frames / elapsed).toFixed(1)} per second)`);
    console.log(`chromium CPU time: ${total.toFixed(2)} s = ${(100 * total / elapsed).toFixed(1)}% of one core` +
      ` (${parts.join(', ')})`);
    console.log(`page main thread busy: ${busy('TaskDuration').toFixed(2)} s = ` +
      `${(100 * busy('TaskDuration') / elapsed).toFixed(1)}%, of it script ${busy('ScriptDuration').toFixed(2)} s`);
  } finally {
    await browser.close();
    await browserServer.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(`measure_cpu: ${error.stack || error}`);
  process.exit(1);
});
