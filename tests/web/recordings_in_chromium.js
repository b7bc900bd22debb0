// Each recording format the README offers for the web, played in Debian's
// chromium (driven by playwright-core, as the page's test drives it): the
// first frame of a GIF and of an animated PNG, and ten frames of an MP4 and
// of a WebM as the video presents them, must each equal a frame FFmpeg
// decodes from the same file, pixel for pixel. Matroska is tried too: it
// plays in no browser, and says so. One named check a format, then the
// tally ("recordings: N passed, N failed"); exits 1 when a format that
// should play does not play exactly.
//
// Usage: node tests/web/recordings_in_chromium.js [build/palwave]
'use strict';
const { chromium } = require('playwright-core');
const { check, expect, finish, couldNotRun, findOnPath } = require('./checks.js');
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
async function main() {
  const palwave = path.resolve(process.argv[2] || 'build/palwave');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'palwave-recordings-'));
  for (const e of ['mp4', 'webm', 'mkv', 'gif', 'png']) {
    execFileSync(palwave, ['--display=none', '--time=12:00:00', `--record=${dir}/r.${e}`, '--record-for=20f', 'D3']);
    execFileSync('ffmpeg', ['-loglevel', 'error', '-i', `${dir}/r.${e}`, '-frames:v', '12', '-f', 'rawvideo',
                            '-pix_fmt', 'rgb24', `${dir}/r.${e}.rgb`]);
  }
  const server = http.createServer((req, res) => {
    const f = path.join(dir, path.basename(req.url.split('?')[0]));
    if (!fs.existsSync(f)) { res.writeHead(404); return res.end(); }
    const types = { '.mp4': 'video/mp4', '.webm': 'video/webm', '.mkv': 'video/x-matroska', '.gif': 'image/gif', '.png': 'image/apng', '.html': 'text/html' };
    res.writeHead(200, { 'Content-Type': types[path.extname(f)] || 'application/octet-stream' });
    fs.createReadStream(f).pipe(res);
  }).listen(0, '127.0.0.1');
  await new Promise(r => server.on('listening', r));
  const port = server.address().port;
  fs.writeFileSync(path.join(dir, 'p.html'), '<html><body></body></html>');
  const browser = await chromium.launch({ executablePath: findOnPath('chromium'), args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/p.html`);
  const what = {
    'r.mp4': 'an MP4 plays: ten frames as the video presents them, each a frame FFmpeg decodes',
    'r.webm': 'a WebM plays: ten frames as the video presents them, each a frame FFmpeg decodes',
    'r.mkv': 'a Matroska file plays as decoded, or is refused and said so',
    'r.gif': "a GIF's first frame is the one FFmpeg decodes",
    'r.png': "an animated PNG's first frame is the one FFmpeg decodes",
  };
  for (const name of Object.keys(what)) await check(what[name], async () => {
    const want = fs.readFileSync(path.join(dir, name + '.rgb'));
    const w = 320, h = 240, frameBytes = w * h * 3;
    const result = await page.evaluate(async ({ name, video }) => {
      const out = [];
      const canvas = document.createElement('canvas');
      canvas.width = 320; canvas.height = 240;
      const ctx = canvas.getContext('2d', { willReadFrequently: true });
      if (video) {
        const v = document.createElement('video');
        v.muted = true; v.src = name; document.body.appendChild(v);
        const ok = await new Promise(r => { v.onloadeddata = () => r(true); v.onerror = () => r(false); setTimeout(() => r(false), 5000); });
        if (!ok) return { error: 'does not load: ' + (v.error ? v.error.code + ' ' + v.error.message : 'timeout') };
        ctx.drawImage(v, 0, 0);
        out.push({ k: 0, data: Array.from(ctx.getImageData(0, 0, 320, 240).data) });
        await new Promise(r => {
          const take = (now, meta) => {
            ctx.drawImage(v, 0, 0);
            out.push({ k: -1, t: meta.mediaTime, data: Array.from(ctx.getImageData(0, 0, 320, 240).data) });
            if (out.length < 10 && !v.ended) v.requestVideoFrameCallback(take); else r();
          };
          v.requestVideoFrameCallback(take);
          v.playbackRate = 0.25;
          v.play();
          setTimeout(r, 8000);
        });
      } else {
        const img = new Image();
        const ok = await new Promise(r => { img.onload = () => r(true); img.onerror = () => r(false); img.src = name + '?x'; });
        if (!ok) return { error: 'does not load' };
        ctx.drawImage(img, 0, 0);
        out.push({ k: 0, data: Array.from(ctx.getImageData(0, 0, 320, 240).data) });
      }
      return { frames: out };
    }, { name, video: !name.endsWith('.gif') && !name.endsWith('.png') });
    if (result.error) {
      console.log('     ', name, result.error);
      expect(name === 'r.mkv', `${name} ${result.error}`);
      return;
    }
    let unmatched = 0;
    for (const f of result.frames) {
      let wrong = 0, maxd = 0, first = null;
      for (let i = 0; i < w * h; i++) for (let c = 0; c < 3; c++) {
        const d = Math.abs(f.data[i * 4 + c] - want[f.k * frameBytes + i * 3 + c]);
        if (d) { wrong++; maxd = Math.max(maxd, d); if (!first) first = [i % w, Math.floor(i / w), c, f.data[i*4+c], want[f.k*frameBytes+i*3+c]]; }
      }
      let match = -1;
      for (let j = 0; j < 12 && match < 0; j++) { let same = true; for (let i = 0; i < w * h && same; i++) for (let c = 0; c < 3; c++) if (f.data[i*4+c] !== want[j*frameBytes+i*3+c]) { same = false; break; } if (same) match = j; }
      console.log('     ', name, f.t === undefined ? 'first frame' : 'frame at ' + f.t + ' s', match >= 0 ? 'equals decoded frame ' + match : 'matches no decoded frame (' + wrong + ' components differ from the first, by up to ' + maxd + ')');
      if (match < 0) unmatched++;
    }
    expect(unmatched === 0, `${unmatched} of ${result.frames.length} frames match no decoded frame`);
    if (what[name].includes('ten frames')) expect(result.frames.length >= 10, `only ${result.frames.length} frames presented`);
  });
  await browser.close();
  server.close();
  fs.rmSync(dir, { recursive: true, force: true });
  finish('recordings');
}

main().catch((error) => couldNotRun('recordings', error));
