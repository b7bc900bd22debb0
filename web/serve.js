// Serves a folder on 127.0.0.1, for `make serve` and the browser test.
// Usage: node web/serve.js FOLDER [PORT]   (port 0: any free port)
//
// Any page the browser opens can send requests here, so nothing a request
// holds may stop the server: a malformed one gets 400, a failure of ours
// 500, and the next request is served as ever. Only requests addressed to
// 127.0.0.1 or localhost on our port are answered (a page whose name was
// rebound to 127.0.0.1 gets nothing), only regular files inside the folder
// are served (no symbolic link leads out of it), and every response says
// what its content is and what the page may load.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// What the page needs and nothing more: its own scripts and the
// WebAssembly they compile, its own files to fetch, images of its own or
// inline, the styles of its own <style> elements (by their hashes).
function contentPolicy(styleHashes) {
  const styles = styleHashes.length ? styleHashes.map((h) => `'sha256-${h}'`).join(' ') : "'none'";
  return [
    "default-src 'none'",
    "script-src 'self' 'wasm-unsafe-eval'",
    "connect-src 'self'",
    "img-src 'self' data:",
    `style-src ${styles}`,
    "base-uri 'none'",
    "form-action 'none'",
    "frame-ancestors 'none'",
  ].join('; ');
}

// The SHA-256 of each <style> element's text, as the browser hashes it
// (the parser reads CR LF as LF).
function styleHashes(html) {
  const hashes = [];
  for (const match of html.matchAll(/<style(?:\s[^>]*)?>([\s\S]*?)<\/style\s*>/gi)) {
    const text = match[1].replace(/\r\n?/g, '\n');
    hashes.push(crypto.createHash('sha256').update(text, 'utf8').digest('base64'));
  }
  return hashes;
}

// The Host values that name this server: the address it prints, and
// localhost; on port 80 a browser sends them without the port.
function hostAllowed(host, port) {
  if (typeof host !== 'string') return false;
  const wanted = host.toLowerCase();
  return ['127.0.0.1', 'localhost'].some((name) => wanted === `${name}:${port}` || (port === 80 && wanted === name));
}

class RequestError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// The decoded path of an origin-form request target ("/a/b?q"), or a
// RequestError for one that is malformed.
function requestedPath(target) {
  if (typeof target !== 'string' || !target.startsWith('/'))
    throw new RequestError(400, 'the request target must be a path');
  const end = target.search(/[?#]/);
  let name;
  try {
    name = decodeURIComponent(end < 0 ? target : target.slice(0, end));
  } catch (error) {
    throw new RequestError(400, 'the path has a malformed percent escape');
  }
  if (/[\x00-\x1f\x7f]/.test(name)) throw new RequestError(400, 'the path holds a control character');
  return name;
}

const inside = (root, file) => file === root || file.startsWith(root + path.sep);

// The contents and type of the file the path names, or a RequestError.
async function readServed(root, name) {
  const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
  if (!inside(root, file)) throw new RequestError(403, 'outside the served folder');
  let real;
  try {
    real = await fs.promises.realpath(file);
  } catch (error) {
    if (error.code === 'ENOENT' || error.code === 'ENOTDIR') throw new RequestError(404, 'not found');
    throw error;
  }
  if (!inside(root, real)) throw new RequestError(403, 'outside the served folder');
  // Opened without following a link that replaced the file since, and
  // without waiting on a fifo; only a regular file is read.
  let handle;
  try {
    handle = await fs.promises.open(real, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
  } catch (error) {
    if (['ENOENT', 'ENOTDIR', 'ELOOP', 'ENXIO'].includes(error.code)) throw new RequestError(404, 'not found');
    throw error;
  }
  try {
    if (!(await handle.stat()).isFile()) throw new RequestError(404, 'not found');
    return { data: await handle.readFile(), type: TYPES[path.extname(real)] || 'application/octet-stream' };
  } finally {
    await handle.close();
  }
}

function send(response, status, headers, body, head) {
  response.writeHead(status, {
    'X-Content-Type-Options': 'nosniff',
    'Content-Security-Policy': contentPolicy([]),
    'Cache-Control': 'no-cache',
    'Content-Length': body.length,
    ...headers,
  });
  response.end(head ? undefined : body);
}

async function answer(root, port, request, response) {
  const head = request.method === 'HEAD';
  const hosts = request.rawHeaders.filter((_, i) => i % 2 === 0 && /^host$/i.test(request.rawHeaders[i]));
  if (hosts.length !== 1) throw new RequestError(400, 'the request needs one Host header');
  if (!hostAllowed(request.headers.host, port))
    throw new RequestError(421, `this server answers only to 127.0.0.1:${port} and localhost:${port}`);
  const name = requestedPath(request.url);
  if (request.method !== 'GET' && !head) throw new RequestError(405, 'only GET and HEAD');
  const { data, type } = await readServed(root, name);
  const headers = { 'Content-Type': type };
  if (type.startsWith('text/html')) headers['Content-Security-Policy'] = contentPolicy(styleHashes(data.toString('utf8')));
  send(response, 200, headers, data, head);
}

// Resolves with the server once it listens; its address is server.url.
function serve(folder, port) {
  const root = fs.realpathSync(path.resolve(folder));
  const server = http.createServer((request, response) => {
    answer(root, server.address().port, request, response).catch((error) => {
      const known = error instanceof RequestError;
      if (!known) console.error(`serve: ${request.method} ${JSON.stringify(request.url)}: ${error.stack || error}`);
      if (response.headersSent) {
        response.destroy();
        return;
      }
      const status = known ? error.status : 500;
      const headers = { 'Content-Type': 'text/plain; charset=utf-8' };
      if (status === 405) headers.Allow = 'GET, HEAD';
      send(response, status, headers, Buffer.from(`${known ? error.message : 'internal error'}\n`), request.method === 'HEAD');
    }).catch((error) => {
      console.error(`serve: could not answer: ${error.message}`);
      response.destroy();
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      resolve(server);
    });
  });
}

module.exports = { serve, hostAllowed, styleHashes };

if (require.main === module) {
  const folder = process.argv[2] || 'build-web';
  const port = Number(process.argv[3] || 8080);
  if (!fs.existsSync(path.join(folder, 'index.html'))) {
    console.error(`serve: ${folder}/index.html is missing (run make web)`);
    process.exit(1);
  }
  serve(folder, port)
    .catch((error) => {
      if (error.code !== 'EADDRINUSE' || port === 0) throw error;
      console.error(`serve: port ${port} is taken; using a free one`);
      return serve(folder, 0);
    })
    .then((server) => console.log(`Serving ${folder} at ${server.url}  (Ctrl-C stops)`))
    .catch((error) => {
      console.error(`serve: ${error.message}`);
      process.exit(1);
    });
}
