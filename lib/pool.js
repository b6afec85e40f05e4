'use strict';
// Runs the operations as tasks on native threads of the session module
// (native/boundary/task_exports.h), so that a key derivation (about 256 MiB and most
// of a second) blocks neither the caller's event loop nor libuv's thread
// pool, and needs no worker thread (which an Electron renderer cannot start).
// The arguments are read into native memory once, on the calling thread.
const os = require('node:os');
const { performance } = require('node:perf_hooks');
const { loadSession } = require('./addon');
const { optionsObject } = require('./arguments');
const { OPERATIONS, positionalCount } = require('./operations');
const { lockAfterMsOf, signerOf } = require('./signer');
const { taskOptions, abortError } = require('./task-options');

// Memory that one derivation of a standard document takes: 128 * r * N bytes
// with N = 2^18 and r = 8.
const DERIVATION_BYTES = 256 * 1024 * 1024;

// The events of a task (native/boundary/task.h).
const PROGRESS = 0;
const RESOLVED = 1;
const REJECTED = 2;
const ABORTED = 3;

// The fewest milliseconds between two calls of onProgress before the last.
const PROGRESS_INTERVAL_MS = 50;

// Returns the default number of threads: as many as the machine can run in
// parallel, but no more than half of the memory that is free (or the
// process's memory limit, if that is lower) can give 256 MiB each; at least 1.
function defaultThreads() {
  const cores = os.availableParallelism();
  let memory = os.freemem();
  // Without a limit this is 0, or a figure beyond any real memory.
  const limit = process.constrainedMemory();
  if (limit > 0) memory = Math.min(memory, limit);
  const byMemory = Math.floor(memory / 2 / DERIVATION_BYTES);
  return Math.max(1, Math.min(cores, byMemory));
}

function checkThreads(threads) {
  if (threads === undefined) return undefined;
  if (!Number.isSafeInteger(threads) || threads < 1) {
    const error = new RangeError(
      `tolvane-vault: threads must be a positive integer, got ${String(threads)}`,
    );
    error.code = 'ERR_OUT_OF_RANGE';
    throw error;
  }
  return threads;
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
    process.nextTick(() => {
      throw error;
    });
  }
}

// Creates a pool that runs at most `threads` tasks at a time (default: see
// defaultThreads). Its threads start when tasks need them and are reused;
// only pending tasks keep the process alive.
function createPool(options = {}) {
  if (options === null || typeof options !== 'object') {
    throw new TypeError('tolvane-vault: createPool options must be an object');
  }
  let threads = checkThreads(options.threads);
  let session = null; // the session module, loaded with the first task
  let tasks = null; // the native pool, made with the first task
  const pending = new Set(); // the promises of unsettled tasks

  function limit() {
    if (threads === undefined) threads = defaultThreads();
    return threads;
  }

  function nativePool() {
    if (tasks === null) {
      session = loadSession();
      tasks = session.createTaskPool(limit());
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
      const onAbort = () => session.abortTask(task);
      const onEvent = (event, value, code) => {
        if (event === PROGRESS) {
          const now = performance.now();
          if (now - lastProgress < PROGRESS_INTERVAL_MS) return;
          lastProgress = now;
          report(onProgress, value);
          return;
        }
        signal?.removeEventListener('abort', onAbort);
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
      // Reads the arguments as the synchronous function does, and throws its
      // error for a refused one, before anything is queued.
      task = session.runTask(pool, name, onEvent, onProgress !== undefined, ...native);
      if (signal !== undefined) {
        if (signal.aborted) onAbort();
        else signal.addEventListener('abort', onAbort, { once: true });
      }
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
      return limit();
    },
    configure(settings = {}) {
      if (settings === null || typeof settings !== 'object') {
        throw new TypeError('tolvane-vault: configure settings must be an object');
      }
      if (settings.threads !== undefined) {
        threads = checkThreads(settings.threads);
        if (tasks !== null) session.setTaskThreads(tasks, threads);
      }
      return { threads: limit() };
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
