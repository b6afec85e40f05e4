'use strict';
// A one-line progress bar on a terminal's standard error while a key is
// derived: the share done, as a bar and a percentage, and the time elapsed.
// Draws nothing when standard error is not a terminal, so that logs and pipes
// stay clean.
const WIDTH = 24;
// The elapsed time moves on between progress reports, too.
const REDRAW_MS = 100;

// Returns the line for `fraction` (0 to 1) after `elapsedMs`.
function progressLine(label, fraction, elapsedMs) {
  const filled = Math.round(fraction * WIDTH);
  const percent = String(Math.floor(fraction * 100)).padStart(3);
  const seconds = (elapsedMs / 1000).toFixed(1);
  return `[${'#'.repeat(filled)}${'.'.repeat(WIDTH - filled)}] ${percent}% ${seconds} s  ${label}`;
}

// Calls start(onProgress), which returns a promise of the work, and resolves
// with its value; shows `label` with the progress meanwhile. The line is
// erased before the promise settles.
async function withProgress(label, start, stream = process.stderr) {
  if (!stream.isTTY) return start(undefined);
  const began = performance.now();
  let fraction = 0;
  const draw = () => stream.write(`\r${progressLine(label, fraction, performance.now() - began)}`);
  draw();
  const timer = setInterval(draw, REDRAW_MS);
  try {
    return await start((done) => {
      fraction = done;
      draw();
    });
  } finally {
    clearInterval(timer);
    stream.write('\r\x1b[K');
  }
}

module.exports = { withProgress, progressLine };
