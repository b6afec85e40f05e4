'use strict';
// Runs the operations as tasks on native threads of the session module
// (native/boundary/task_exports.h), so that a key derivation (about 256 MiB and most
// of a second) blocks neither the caller's event loop nor libuv's thread
// pool, and needs no worker thread (which an Electron renderer cannot start).
// The arguments are read into native memory once, on the calling thread.
// A pool starts tasks while both the number running and the sum of their
// working memory, known from their arguments before they start, stay within
// its settings (native/boundary/task_pool.h).
const os = require('node:os');
const { inspect } = require('node:util');
const { performance } = require('node:perf_hooks');
const { loadSession } = require('./addon');
const { codedError, optionsObject } = require('./arguments');
const { OPERATIONS, positionalCount } = require('./operations');
const { lockAfterMsOf, signerOf } = require('./signer');
const { taskOptions, abortError } = require('./task-options');

// The most threads a pool may have (native/boundary/task_exports.h).
const MAX_THREADS = 4096;

// The events of a task (native/boundary/task.h).
const PROGRESS = 0;
const RESOLVED = 1;
const REJECTED = 2;
const ABORTED = 3;

// The fewest milliseconds between two calls of onProgress before the last.
const PROGRESS_INTERVAL_MS = 50;

// Returns the default number of threads: as many as the machine can run in
// parallel. Memory is the budget's to limit.
function defaultThreads() {
  return Math.min(MAX_THREADS, Math.max(1, os.availableParallelism()));
}

// Returns the default memory budget in bytes: half of the physical memory,
// or the process's memory limit where that is lower.
function defaultMemory() {
  const half = Math.floor(os.totalmem() / 2);
  // Without a limit this is 0 (undefined before Node.js 22), or a figure
  // beyond any real memory.
  const limit = process.constrainedMemory();
  return Math.max(1, limit > 0 ? Math.min(half, Math.floor(limit)) : half);
}

// The pool's settings, each an integer from 1 to its largest value; anything
// else (a number out of range, a fraction, a value that is no number) is a
// RangeError, before anything changes.
const SETTINGS = Object.freeze({ threads: MAX_THREADS, memory: Number.MAX_SAFE_INTEGER });

// Returns `value`, the setting `name`, if it is allowed; undefined stays.
function checkSetting(name, value) {
  if (value === undefined) return undefined;
  const most = SETTINGS[name];
  if (!Number.isSafeInteger(value) || value < 1 || value > most) {
    throw codedError(
      RangeError,
      'ERR_OUT_OF_RANGE',
      `tolvane-vault: ${name} must be an integer from 1 to ${most}, got ${inspect(value)}`,
    );
  }
  return value;
}

// The allowed settings of `options` (an object), each undefined if not given.
function checkSettings(options) {
  return {
    threads: checkSetting('threads', options.threads),
    memory: checkSetting('memory', options.memory),
  };
}

// Throws what a caller's code threw again on its own, as an uncaught
// exception, the way an event listener's would be, so that it never escapes
// from a task's event, which comes from native code.
function rethrowLater(error) {
  process.nextTick(() => {
    throw error;
  });
}

// Rebuilds a task's failure as a plain Error with the operation's message
// and code, and with the stack of the call that started the task.
function operationError(message, code, callSite) {
  const error = new Error(message);
  if (code !== undefined) error.code = code;
  const frames = callSite.stack.indexOf('\n');
  if (frames !== -1) error.stack = `Error: ${message}${callSite.stack.slice(frames)}`;
  return error;
}

function poolClosedError() {
  const error = new Error('tolvane-vault: the pool was closed before the task finished');
  error.code = 'ERR_TOLVANE_POOL_CLOSED';
  return error;
}

// Calls the caller's progress callback. What it throws is thrown again on its
// own, as an uncaught exception, the way an event listener's would be: the
// task goes on.
function report(onProgress, fraction) {
  try {
    onProgress(fraction);
  } catch (error) {
    rethrowLater(error);
  }
}

// Creates a pool that runs at most `threads` tasks at a time (default: see
// defaultThreads) whose working memory together stays within `memory` bytes
// (default: see defaultMemory); a task that needs more than the whole budget
// runs alone. Its threads start when tasks need them and are reused; only
// pending tasks keep the process alive.
function createPool(options = {}) {
  if (options === null || typeof options !== 'object') {
    throw new TypeError('tolvane-vault: createPool options must be an object');
  }
  let { threads, memory } = checkSettings(options);
  let session = null; // the session module, loaded with the first task
  let tasks = null; // the native pool, made with the first task
  const pending = new Set(); // the promises of unsettled tasks

  function threadLimit() {
    if (threads === undefined) threads = defaultThreads();
    return threads;
  }

  function memoryBudget() {
    if (memory === undefined) memory = defaultMemory();
    return memory;
  }

  function nativePool() {
    if (tasks === null) {
      session = loadSession();
      tasks = session.createTaskPool(threadLimit(), memoryBudget());
    }
    return tasks;
  }

  // Runs `operation` with the arguments `given` to `method`; the options
  // object comes right after its positional arguments, and further arguments
  // are ignored, as by the synchronous functions.
  function run(operation, given, method) {
    const { name } = operation;
    const signs = operation.returns === 'signer';
    const count = positionalCount(operation);
    const args = Array.prototype.slice.call(given, 0, count);
    const callSite = {};
    Error.captureStackTrace(callSite, method);
    const work = new Promise((resolve, reject) => {
      const settings = optionsObject(given[count]);
      const native = operation.nativeArguments?.(args, settings) ?? args;
      const { signal, onProgress } = taskOptions(settings);
      const lockAfterMs = signs ? lockAfterMsOf(settings) : undefined;
      const pool = nativePool();
      let task;
      let lastProgress = -Infinity;
      // The task exists once runTask returns; an abort while it reads the
      // arguments (a toJSON that aborts) is caught up with after it.
      const onAbort = () => {
        if (task !== undefined) session.abortTask(pool, task);
      };
      const detach = () => {
        try {
          signal?.removeEventListener('abort', onAbort);
        } catch (error) {
          rethrowLater(error);
        }
      };
      const onEvent = (event, value, code) => {
        if (event === PROGRESS) {
          const now = performance.now();
          if (now - lastProgress < PROGRESS_INTERVAL_MS) return;
          lastProgress = now;
          report(onProgress, value);
          return;
        }
        detach();
        if (event === RESOLVED) {
          if (onProgress !== undefined) report(onProgress, 1);
          resolve(signs ? signerOf(session, value, lockAfterMs) : value);
        } else if (event === REJECTED) {
          reject(operationError(value ?? 'tolvane-vault: the task failed', code, callSite));
        } else if (event === ABORTED) {
          reject(abortError(signal));
        } else {
          reject(poolClosedError());
        }
      };
      // Listening first: a signal that cannot be listened to throws here,
      // with nothing queued.
      if (signal !== undefined && !signal.aborted) {
        signal.addEventListener('abort', onAbort, { once: true });
      }
      // Reads the arguments as the synchronous function does, and throws its
      // error for a refused one, before anything is queued.
      try {
        task = session.runTask(pool, name, onEvent, onProgress !== undefined, ...native);
      } catch (error) {
        detach();
        throw error;
      }
      if (signal?.aborted) onAbort();
    });
    pending.add(work);
    const forget = () => pending.delete(work);
    work.then(forget, forget);
    return work;
  }

  // The operations first, in the order of their list, then the pool's own
  // members.
  const pool = {};
  for (const operation of OPERATIONS) {
    if (!operation.pooled) continue;
    // Named and counted as the synchronous function, with the options after.
    const method = {
      [operation.name]() {
        return run(operation, arguments, method);
      },
    }[operation.name];
    Object.defineProperty(method, 'length', { value: positionalCount(operation) + 1 });
    pool[operation.name] = method;
  }
  const members = {
    get threads() {
      return threadLimit();
    },
    get memory() {
      return memoryBudget();
    },
    configure(settings = {}) {
      if (settings === null || typeof settings !== 'object') {
        throw new TypeError('tolvane-vault: configure settings must be an object');
      }
      // Every setting is checked before any takes effect.
      const checked = checkSettings(settings);
      if (checked.threads !== undefined) {
        threads = checked.threads;
        if (tasks !== null) session.setTaskThreads(tasks, threads);
      }
      if (checked.memory !== undefined) {
        memory = checked.memory;
        if (tasks !== null) session.setTaskMemory(tasks, memory);
      }
      return { threads: threadLimit(), memory: memoryBudget() };
    },
    close() {
      if (tasks !== null) session.closeTaskPool(tasks);
      // Every task ends soon: a queued one at once, a running derivation at
      // its next check. Their secrets are wiped by the time this resolves.
      return Promise.allSettled([...pending]).then(() => undefined);
    },
  };
  Object.defineProperties(pool, Object.getOwnPropertyDescriptors(members));
  return pool;
}

module.exports = { createPool };
