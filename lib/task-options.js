'use strict';
// The options that every promise of a pool takes as its last argument:
// `signal` to stop the work, `onProgress` to hear how far it is.
const { codedError, received, invalidType } = require('./arguments');

// The getter of AbortSignal.prototype.aborted, which throws for any object
// that is not one of this realm's signals, whatever its prototype.
const abortedOf = Object.getOwnPropertyDescriptor(AbortSignal.prototype, 'aborted').get;

// Whether `value` is an AbortSignal: one of this realm's, or one of another
// realm (a window's), known by its tag and the members a task uses. An object
// that only looks like one ({ aborted: false }) would fail later, when the
// task listens to it or stops listening, with the task already running.
function isAbortSignal(value) {
  if (value === null || typeof value !== 'object') return false;
  try {
    abortedOf.call(value);
    return true;
  } catch {
    // Not one of this realm's; perhaps another's.
  }
  try {
    return (
      Object.prototype.toString.call(value) === '[object AbortSignal]' &&
      typeof value.aborted === 'boolean' &&
      typeof value.addEventListener === 'function' &&
      typeof value.removeEventListener === 'function'
    );
  } catch {
    return false; // a getter or proxy that throws
  }
}

// Returns the signal and the progress callback of `options` (an object that
// optionsObject accepted), each undefined when not given.
function taskOptions(options) {
  const { signal, onProgress } = options;
  if (signal !== undefined && !isAbortSignal(signal)) {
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
