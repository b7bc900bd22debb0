// The page's side of the emulated PC, placed at the top of palwave.js.
//
// Event handlers only fill the queues below and wake a pending sleep; the
// program takes keys and stop requests itself, inside its waits, so no
// handler ever calls into the program while it is suspended.
Module.palwave = (function () {
  const keys = [];
  const controls = [];  // the launcher's: { name, value }
  let stopRequested = false;
  let waiter = null;  // the program's sleep in progress: { wake, onKey }
  let canvas = null;
  let context = null;
  const hooks = { onText() {}, onReport() {}, onWatch() {}, onFrame() {} };
  const counters = { presented: 0 };
  // The newest picture not yet on the canvas: where it is in the program's
  // memory, which holds it until the program's next picture replaces it.
  let latest = null;
  let frameAsked = false;
  // The frame shown, as the page's panel reads it: one object, its views
  // on the program's memory made once (the memory never grows).
  let watch = null;

  // The picture as an ImageData on the program's memory, made again only
  // when the picture moves or changes size.
  let image = null;

  function show() {
    if (!latest) return;
    const pointer = latest.pointer, width = latest.width, height = latest.height;
    latest = null;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (!image || image.data.byteOffset !== pointer || image.width !== width || image.height !== height)
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pointer, width * height * 4), width, height);
    context.putImageData(image, 0, 0);
    counters.presented++;
  }

  // One callback at each of the browser's animation frames that something
  // asked for: the newest picture to the canvas, then the page's panel.
  // While pictures come, the next frame is asked for from here, which costs
  // the browser less than asking between frames (from the program's timer);
  // the first frame with nothing to show ends that.
  function onAnimationFrame() {
    frameAsked = false;
    const busy = latest !== null;
    show();
    hooks.onFrame();
    if (busy) askFrame();
  }

  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(onAnimationFrame);
  }

  // Each sleep ends on a timer at its own moment, never at the browser's
  // next animation frame: the program sees the adapter's status as the
  // host's clock has it, and a wake up to a frame late has it miss
  // retraces, and with them animation steps.
  function sleep(ms, onKey) {
    // What the program presented before this sleep goes to the canvas now,
    // before the browser shows anything: one picture for all the retraces
    // since the last sleep.
    if (Module.palwave.presentOn === 'retrace') show();
    return new Promise((resolve) => {
      let timer = 0;
      const wake = () => {
        if (waiter !== entry) return;
        waiter = null;
        clearTimeout(timer);
        resolve();
      };
      const entry = { wake, onKey };
      waiter = entry;
      if (stopRequested || controls.length > 0 || (onKey && keys.length > 0)) {
        wake();
        return;
      }
      timer = setTimeout(wake, ms);
    });
  }

  return {
    hooks,
    counters,
    attachCanvas(element) {
      canvas = element;
      context = canvas.getContext('2d', { alpha: false });
    },
    pushKey(key) {
      keys.push(key);
      if (keys.length > 64) keys.shift();  // a stuck key must not grow it without end
      // ESC also wakes a sleep that is no key wait: it ends a paused run,
      // whose clock the program's side lets go on for it.
      if (waiter && (waiter.onKey || key.key === 'Escape')) waiter.wake();
    },
    // The clock's controls end any sleep of the program, key wait or not.
    pushControl(control) {
      controls.push(control);
      if (controls.length > 64) controls.shift();
      if (waiter) waiter.wake();
    },
    requestStop() {
      stopRequested = true;
      if (waiter) waiter.wake();
    },
    // Called by the program.
    sleep,
    takeKey() { return keys.length > 0 ? keys.shift() : null; },
    takeControl() { return controls.length > 0 ? controls.shift() : null; },
    // The frame shown, at every retrace: its status line, DAC and last
    // upload's entries (read where the program keeps them, when the page
    // paints), and (mode 13h) where its colour numbers are, for the pointer.
    showWatch(status, dac, marks, frameBuffer, frame, paused, speedLog2) {
      if (!watch || watch.statusAt !== status || watch.dac.byteOffset !== dac || watch.marks.byteOffset !== marks) {
        watch = {
          statusAt: status,
          get status() { return UTF8ToString(this.statusAt); },
          dac: HEAPU8.subarray(dac, dac + 768),
          marks: HEAPU8.subarray(marks, marks + 256),
          pixels: null,
        };
      }
      if (!frameBuffer) watch.pixels = null;
      else if (!watch.pixels || watch.pixels.byteOffset !== frameBuffer)
        watch.pixels = HEAPU8.subarray(frameBuffer, frameBuffer + 64000);
      watch.frame = frame;
      watch.paused = paused;
      watch.speedLog2 = speedLog2;
      hooks.onWatch(watch);
    },
    // hooks.onFrame at the browser's next animation frame, after the
    // newest picture has gone to the canvas.
    requestFrame: askFrame,
    takeStopRequest() {
      const requested = stopRequested;
      stopRequested = false;
      return requested;
    },
    // 'frame': the newest picture goes to the canvas at the browser's next
    // animation frame, whatever number of retraces came before it (60 a
    // second where the program makes 70, and a little cheaper: see
    // web/README.md); 'retrace': when the program next gives the browser
    // control.
    presentOn: 'frame',
    present(pointer, width, height) {
      if (!context) return;
      latest = { pointer: pointer, width: width, height: height };
      if (this.presentOn === 'frame') askFrame();
    },
    // The newest picture now, before the run that made it ends.
    showNow() { show(); },
    showText(rows) { hooks.onText(rows); },
    report(message) { hooks.onReport(message); },
    // What the launcher's parser finds wrong with these lines, in the
    // page's words, or '' (see web_run.cpp).
    check(argumentLines) { return ccall('WebCheck', 'string', ['string'], [argumentLines]); },
    // One run of the program; resolves with its status (see web_run.cpp).
    run(argumentLines, stopFrame) {
      keys.length = 0;
      controls.length = 0;
      stopRequested = false;
      return ccall('WebRun', 'number', ['string', 'number'], [argumentLines, stopFrame], { async: true });
    },
  };
})();
