'use strict';
// The least a page can do to show a moving 320 x 200 picture: the browser's
// own frame pipeline, against which the program's page is measured.
//   ?way=css      320 x 200 canvas scaled by CSS, putImageData each animation frame
//   ?way=scaled   960 x 720 canvas, the picture drawn into it scaled each frame
//   ?way=timers   as css, on a timer at every retrace (70.086 Hz) instead
//   ?way=webgl    colour numbers in a texture uploaded once, the 256 colours in
//                 a 256 x 1 texture each frame, looked up by a shader
const query = new URLSearchParams(location.search);
const way = query.get('way') || 'css';
const canvas = document.getElementById('canvas');
if (query.get('w')) canvas.style.width = query.get('w') + 'px';
if (query.get('h')) canvas.style.height = query.get('h') + 'px';
const W = 320, H = 200;
const indices = new Uint8Array(W * H);
for (let y = 0; y < H; ++y) for (let x = 0; x < W; ++x) indices[y * W + x] = (x + y) & 0xFF;
const colours = new Uint8Array(256 * 4);
let step = 0;
window.presented = 0;

function nextColours() {
  ++step;
  for (let i = 0; i < 256; ++i) {
    colours[i * 4] = (i + step) & 0xFF;
    colours[i * 4 + 1] = (i * 3 + step) & 0xFF;
    colours[i * 4 + 2] = (255 - i + step) & 0xFF;
    colours[i * 4 + 3] = 255;
  }
}

if (way === 'webgl') {
  canvas.width = W;
  canvas.height = H;
  const gl = canvas.getContext('webgl', { alpha: false, antialias: false });
  const shader = (type, text) => {
    const s = gl.createShader(type);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    return s;
  };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec2 p; varying vec2 t; void main() { t = vec2(p.x + 1.0, 1.0 - p.y) * 0.5; gl_Position = vec4(p, 0.0, 1.0); }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; varying vec2 t; uniform sampler2D picture, palette;' +
    'void main() { float i = texture2D(picture, t).r * 255.0; gl_FragColor = texture2D(palette, vec2((i + 0.5) / 256.0, 0.5)); }'));
  gl.linkProgram(program);
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  const texture = (unit, w, h, format, data) => {
    gl.activeTexture(gl.TEXTURE0 + unit);
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.texImage2D(gl.TEXTURE_2D, 0, format, w, h, 0, format, gl.UNSIGNED_BYTE, data);
  };
  texture(0, W, H, gl.LUMINANCE, indices);
  texture(1, 256, 1, gl.RGBA, colours);
  gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
  gl.uniform1i(gl.getUniformLocation(program, 'palette'), 1);
  const frame = () => {
    nextColours();
    gl.activeTexture(gl.TEXTURE1);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, colours);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    ++window.presented;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
} else {
  const image = new ImageData(W, H);
  const rgba = new Uint32Array(image.data.buffer);
  const colours32 = new Uint32Array(colours.buffer);
  const paint = () => {
    nextColours();
    for (let i = 0; i < W * H; ++i) rgba[i] = colours32[indices[i]];
  };
  let context;
  let draw;
  if (way === 'scaled') {
    canvas.width = 960;
    canvas.height = 720;
    context = canvas.getContext('2d', { alpha: false });
    context.imageSmoothingEnabled = false;
    const small = new OffscreenCanvas(W, H);
    const smallContext = small.getContext('2d', { alpha: false });
    draw = () => {
      smallContext.putImageData(image, 0, 0);
      context.drawImage(small, 0, 0, 960, 720);
    };
  } else {
    canvas.width = W;
    canvas.height = H;
    context = canvas.getContext('2d', { alpha: false });
    draw = () => context.putImageData(image, 0, 0);
  }
  const frame = () => {
    paint();
    draw();
    ++window.presented;
  };
  if (way === 'timers') {
    const period = 800 * 449 / 25175;  // ms
    const start = performance.now();
    let n = 0;
    const tick = () => {
      frame();
      ++n;
      setTimeout(tick, Math.max(0, start + (n + 1) * period - performance.now()));
    };
    setTimeout(tick, period);
  } else {
    const loop = () => {
      frame();
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
  }
}
