// The page's server under hostile requests: raw requests on a socket (bad
// escapes, other hosts, paths and links out of the folder, a failing read),
// then Debian's chromium, driven by playwright-core: another site's page
// that sends the same requests, a name rebound to 127.0.0.1, a frame, and
// the page itself under its content policy.
//
// Usage: node tests/web/serve_test.js BUILD_WEB_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const net = require('net');
const http = require('http');
const path = require('path');
const crypto = require('crypto');
const { chromium } = require('playwright-core');
const { check, expect, finish, couldNotRun, findOnPath } = require('./checks.js');
const { serve, hostAllowed } = require('../../web/serve.js');

const webDir = process.argv[2] || 'build-web';

// Sends the bytes as they are and reads the answer until the server closes
// (every request here says Connection: close). Resolves with the status
// (0 when the connection closed with no answer), the headers and the body.
function raw(port, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    socket.setTimeout(5000, () => socket.destroy(new Error('no answer in 5 s')));
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('close', () => {
      const all = Buffer.concat(chunks).toString('latin1');
      const split = all.indexOf('\r\n\r\n');
      const lines = (split < 0 ? all : all.slice(0, split)).split('\r\n');
      const status = Number((/^HTTP\/1\.[01] (\d{3})/.exec(lines[0]) || [0, 0])[1]);
      const headers = {};
      for (const line of lines.slice(1)) {
        const colon = line.indexOf(':');
        if (colon > 0) headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
      }
      resolve({ status, headers, body: split < 0 ? '' : all.slice(split + 4) });
    });
    socket.write(text);
  });
}
const get = (port, target, host = `127.0.0.1:${port}`, method = 'GET') =>
  raw(port, `${method} ${target} HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);

// A folder to serve, with links in and out of it, a fifo, and a page whose
// inline script must not run while its <style> may apply.
function makeFixture(work) {
  const root = path.join(work, 'root');
  const away = path.join(work, 'away');
  fs.mkdirSync(path.join(root, 'sub'), { recursive: true });
  fs.mkdirSync(away);
  fs.writeFileSync(path.join(away, 'secret.txt'), 'the secret\n');
  fs.writeFileSync(path.join(root, 'page.js'), "document.body.dataset.script = 'file';\n");
  fs.writeFileSync(path.join(root, 'sub', 'inner.txt'), 'inner\n');
  fs.writeFileSync(path.join(root, 'index.html'), [
    '<!DOCTYPE html><html><head><meta charset="utf-8"><title>fixture</title>',
    '<style>\r\n  p { color: rgb(1, 2, 3); }\r\n</style>',
    '</head><body><p id="p">text</p><p id="q" style="color: rgb(9, 9, 9)">attribute</p>',
    "<script>document.body.dataset.inline = 'ran';</script>",
    '<script src="page.js"></script></body></html>',
  ].join('\n'));
  fs.symlinkSync(path.join(away, 'secret.txt'), path.join(root, 'out.txt'));
  fs.symlinkSync(away, path.join(root, 'outdir'));
  fs.symlinkSync('sub/inner.txt', path.join(root, 'in.txt'));
  fs.symlinkSync(path.join(root, 'sub'), path.join(root, 'indir'));
  require('child_process').execFileSync('mkfifo', [path.join(root, 'fifo.txt')]);
  return root;
}

async function rawChecks(server, root) {
  const port = server.address().port;
  const alive = async (after) => {
    const page = await get(port, '/');
    expect(page.status === 200 && page.body.includes('fixture'), `after ${after}: the page is not served (${page.status})`);
  };

  await check('malformed paths get 400 and the server goes on serving', async () => {
    for (const target of ['/%', '/%ff', '/a%zz', '/%e2%82', '/index.html%00.png', '/x%0a', '/?%zz=%']) {
      const answer = await get(port, target);
      const wanted = target === '/?%zz=%' ? 200 : 400;
      expect(answer.status === wanted, `${target}: ${answer.status}, not ${wanted}`);
      await alive(target);
    }
  });

  await check('targets that are not a plain path: 400 or 404, and the server goes on serving', async () => {
    for (const [target, wanted] of [['//[', 404], ['//example.org/', 404], ['http://example.org/', 400], ['*', 400]]) {
      const answer = await get(port, target);
      expect(answer.status === wanted, `${target}: ${answer.status}, not ${wanted}`);
      await alive(target);
    }
  });

  await check('paths and links out of the folder are refused; links within it are followed', async () => {
    for (const [target, wanted, body] of [
      ['/../away/secret.txt', 403], ['/%2e%2e/away/secret.txt', 403], ['/sub/..%2f..%2faway/secret.txt', 403],
      ['/out.txt', 403], ['/outdir/secret.txt', 403],
      ['/in.txt', 200, 'inner'], ['/indir/inner.txt', 200, 'inner'], ['/sub/inner.txt', 200, 'inner'],
      ['/fifo.txt', 404], ['/sub', 404], ['/nothing', 404], ['/index.html/x', 404],
    ]) {
      const answer = await get(port, target);
      expect(answer.status === wanted, `${target}: ${answer.status}, not ${wanted}`);
      expect(!answer.body.includes('secret'), `${target}: the file outside was sent`);
      if (body) expect(answer.body.startsWith(body), `${target}: '${answer.body.slice(0, 20)}'`);
    }
  });

  await check('only requests addressed to this server are answered', async () => {
    for (const [host, wanted] of [
      [`127.0.0.1:${port}`, 200], [`localhost:${port}`, 200], [`LocalHost:${port}`, 200],
      [`evil.example:${port}`, 421], ['evil.example', 421], ['127.0.0.1', 421], ['localhost', 421],
      [`127.0.0.1:${port + 1}`, 421], [`127.0.0.1.evil.example:${port}`, 421], [`[::1]:${port}`, 421], ['', 421],
    ]) {
      const answer = await get(port, '/', host);
      expect(answer.status === wanted, `Host '${host}': ${answer.status}, not ${wanted}`);
      if (wanted !== 200) expect(!answer.body.includes('fixture'), `Host '${host}': the page was sent`);
    }
    const twice = await raw(port, `GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nHost: evil.example\r\nConnection: close\r\n\r\n`);
    expect(twice.status === 400, `two Host headers: ${twice.status}`);
    const none = await raw(port, 'GET / HTTP/1.0\r\n\r\n');
    expect(none.status === 400, `HTTP/1.0 with no Host: ${none.status}`);
  });

  // Port 80 cannot be had here; the rule is the same function.
  await check('on port 80 the host names come without the port', async () => {
    for (const [host, port80, wanted] of [
      ['127.0.0.1', 80, true], ['localhost', 80, true], ['127.0.0.1:80', 80, true], ['localhost:8080', 80, false],
      ['127.0.0.1', 8080, false], ['127.0.0.1:8080', 8080, true], [undefined, 80, false], ['evil.example', 80, false],
    ])
      expect(hostAllowed(host, port80) === wanted, `Host '${host}' on port ${port80}: ${!wanted}`);
  });

  await check('every answer says nosniff and carries the content policy', async () => {
    for (const [target, method, wanted] of [['/', 'GET', 200], ['/page.js', 'GET', 200], ['/nothing', 'GET', 404],
      ['/%', 'GET', 400], ['/', 'POST', 405], ['/', 'HEAD', 200]]) {
      const answer = await get(port, target, undefined, method);
      expect(answer.status === wanted, `${method} ${target}: ${answer.status}, not ${wanted}`);
      expect(answer.headers['x-content-type-options'] === 'nosniff', `${method} ${target}: no nosniff`);
      const policy = answer.headers['content-security-policy'] || '';
      for (const part of ["default-src 'none'", "frame-ancestors 'none'", "script-src 'self' 'wasm-unsafe-eval'"])
        expect(policy.includes(part), `${method} ${target}: the policy lacks ${part}: '${policy}'`);
      if (method === 'HEAD') expect(answer.body === '', 'HEAD has a body');
    }
    const page = await get(port, '/');
    const style = '\n  p { color: rgb(1, 2, 3); }\n';
    const hash = crypto.createHash('sha256').update(style).digest('base64');
    expect(page.headers['content-security-policy'].includes(`style-src 'sha256-${hash}'`),
      `the page's policy does not allow its <style> by its hash: ${page.headers['content-security-policy']}`);
  });

  await check('a failure while reading gets 500, and the next request is served', async () => {
    const open = fs.promises.open;
    fs.promises.open = async () => {
      fs.promises.open = open;
      throw Object.assign(new Error('EIO: i/o error'), { code: 'EIO' });
    };
    const logged = console.error;
    const lines = [];
    console.error = (line) => lines.push(line);
    let answer;
    try {
      answer = await get(port, '/');
    } finally {
      fs.promises.open = open;
      console.error = logged;
    }
    expect(answer.status === 500, `a failing read: ${answer.status}`);
    expect(lines.some((line) => line.includes('EIO')), 'the failure was not logged');
    await alive('a failing read');
  });
}

// ---- a real browser ------------------------------------------------------------

// Another site on this machine, with no policy of its own: its page is the
// one given.
function otherSite(html) {
  const site = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(html);
  });
  return new Promise((resolve) => site.listen(0, '127.0.0.1', () => resolve(site)));
}

async function browserChecks(fixture, real) {
  const browser = await chromium.launch({
    executablePath: findOnPath('chromium'),
    // A name that resolves to this machine, as a rebinding attacker's does.
    args: ['--host-resolver-rules=MAP rebound.example 127.0.0.1'],
  });
  const port = fixture.address().port;
  const sites = [];
  try {
    await check('browser: another site\'s images with malformed paths do not stop the server', async () => {
      const targets = ['%', '%ff', 'a%zz', 'index.html%00.png', '/['];
      const site = await otherSite(`<!DOCTYPE html><body>${targets.map((t) =>
        `<img src="http://127.0.0.1:${port}/${t}">`).join('')}</body>`);
      sites.push(site);
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${site.address().port}/`);
      await page.waitForFunction(() => Array.from(document.images).every((image) => image.complete));
      await page.close();
      const after = await get(port, '/');
      expect(after.status === 200, `after the images: ${after.status}`);
      const again = await browser.newPage();
      const response = await again.goto(fixture.url);
      expect(response.status() === 200, `the page after the images: ${response.status()}`);
      await again.close();
    });

    await check('browser: a name rebound to 127.0.0.1 gets nothing', async () => {
      const page = await browser.newPage();
      const response = await page.goto(`http://rebound.example:${port}/`);
      expect(response.status() === 421, `status ${response.status()}`);
      expect(!(await page.content()).includes('fixture'), 'the page was shown');
      await page.close();
    });

    await check('browser: inline script and style attributes are refused, the <style> and page.js apply', async () => {
      const page = await browser.newPage();
      await page.goto(fixture.url);
      await page.waitForFunction(() => document.body.dataset.script === 'file');
      const seen = await page.evaluate(() => ({
        inline: document.body.dataset.inline || '',
        styled: getComputedStyle(document.getElementById('p')).color,
        attribute: getComputedStyle(document.getElementById('q')).color,
      }));
      expect(seen.inline === '', 'the inline script ran');
      expect(seen.styled === 'rgb(1, 2, 3)', `the <style> did not apply: ${seen.styled}`);
      expect(seen.attribute === 'rgb(1, 2, 3)', `the style attribute applied: ${seen.attribute}`);
      await page.close();
    });

    await check('browser: the page cannot fetch through a link out of the folder, but can through one within it', async () => {
      const page = await browser.newPage();
      await page.goto(fixture.url);
      const got = await page.evaluate(async () => {
        const answers = {};
        for (const name of ['out.txt', 'outdir/secret.txt', 'in.txt', 'sub/inner.txt']) {
          const response = await fetch(name);
          answers[name] = [response.status, await response.text()];
        }
        return answers;
      });
      for (const [name, [status, body]] of Object.entries(got)) {
        const inside = name === 'in.txt' || name === 'sub/inner.txt';
        expect(status === (inside ? 200 : 403), `${name}: ${status}`);
        expect(!body.includes('secret'), `${name}: the file outside was sent`);
      }
      await page.close();
    });

    await check('browser: another site cannot show the page in a frame', async () => {
      const site = await otherSite(`<!DOCTYPE html><body><iframe src="${real.url}"></iframe></body>`);
      sites.push(site);
      const page = await browser.newPage();
      const framed = page.waitForResponse((r) => r.url() === real.url);
      await page.goto(`http://127.0.0.1:${site.address().port}/`);
      expect((await framed).status() === 200, 'the frame was not requested');
      await page.waitForFunction(() => document.querySelector('iframe').contentWindow.length >= 0);
      const frame = page.frames().find((f) => f !== page.mainFrame());
      const shown = frame ? await frame.evaluate(() => !!document.getElementById('canvas')).catch(() => false) : false;
      expect(!shown, 'the page is shown inside the other site\'s frame');
      await page.close();
    });

    await check('browser: the page runs under its policy with no violation', async () => {
      const page = await browser.newPage();
      const problems = [];
      page.on('console', (message) => {
        if (message.type() === 'error') problems.push(message.text());
      });
      page.on('pageerror', (error) => problems.push(error.message));
      await page.addInitScript(() => {
        window.violations = [];
        document.addEventListener('securitypolicyviolation', (event) =>
          window.violations.push(`${event.violatedDirective} ${event.blockedURI}`));
      });
      const response = await page.goto(`http://localhost:${real.address().port}/?clock=virtual&time=12:00:00&keys=1:SPACE&stopframe=130`);
      expect(response.headers()['content-security-policy'].includes("'sha256-"), 'the page has no style hash');
      await page.waitForFunction(() => document.body.dataset.state === 'stopped', null, { timeout: 30000 });
      const violations = await page.evaluate(() => window.violations);
      expect(violations.length === 0, `violations: ${violations.join('; ')}`);
      const scheme = await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme);
      expect(scheme === 'dark', `the page's own styles did not apply (color-scheme '${scheme}')`);
      expect(problems.length === 0, problems.join('; '));
      await page.close();
    });
  } finally {
    await browser.close();
    for (const site of sites) site.close();
  }
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'palwave-serve-'));
  const fixture = await serve(makeFixture(work), 0);
  const real = await serve(webDir, 0);
  try {
    await rawChecks(fixture, path.join(work, 'root'));
    await browserChecks(fixture, real);
  } finally {
    fixture.close();
    real.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  finish('serve');
}

main().catch((error) => couldNotRun('serve', error));
