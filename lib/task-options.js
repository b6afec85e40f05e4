'use strict';
// The options that every promise of a pool takes as its last argument:
// `signal` to stop the work, `onProgress` to hear how far it is.
const { codedError, received, invalidType } = require('./arguments');

// Returns the signal and the progress callback of `options` (an object that
// optionsObject accepted), each undefined when not given.
function taskOptions(options) {
  const { signal, onProgress } = options;
  // As Node's own APIs check a signal: any object with an `aborted` member,
  // so that a signal of another realm passes too.
  if (signal !== undefined && (signal === null || typeof signal !== 'object' || !('aborted' in signal))) {
    throw codedError(
      TypeError,
      'ERR_INVALID_ARG_TYPE',
      `The "options.signal" property must be an instance of AbortSignal. ${received(signal)}`,
    );
  }
  if (onProgress !== undefined && typeof onProgress !== 'function') {
    throw invalidType('The "options.onProgress" property', 'function', onProgress);
  }
  return { signal, onProgress };
}

// The rejection of work stopped by `signal`: the DOMException named
// AbortError that fetch and the Web APIs use, with the signal's reason as
// its cause.
function abortError(signal) {
  return new DOMException('The operation was aborted', { name: 'AbortError', cause: signal?.reason });
}

module.exports = { taskOptions, abortError };
