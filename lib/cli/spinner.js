'use strict';
// A one-line activity indicator on a terminal's standard error while a key is
// derived on a worker thread; does nothing when standard error is not a
// terminal, so that logs and pipes stay clean.
const FRAMES = ['⠋', '⠙', '⠹', '⠸', '⠼', '⠴', '⠦', '⠧', '⠇', '⠏'];

// Resolves with the value of `promise`, showing `label` with a turning frame
// on `stream` meanwhile; the line is erased before the promise settles.
async function withSpinner(label, promise, stream = process.stderr) {
  if (!stream.isTTY) return promise;
  let frame = 0;
  const draw = () => {
    stream.write(`\r${FRAMES[frame]} ${label}`);
    frame = (frame + 1) % FRAMES.length;
  };
  draw();
  const timer = setInterval(draw, 80);
  try {
    return await promise;
  } finally {
    clearInterval(timer);
    stream.write('\r\x1b[K');
  }
}

module.exports = { withSpinner };
