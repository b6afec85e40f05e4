'use strict';
// Runs the addons' operations on worker threads so that a key derivation
// (about 256 MiB and most of a second) never blocks the caller's event loop.
const os = require('node:os');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { operation } = require('./operations');
const { sealText, openText } = require('./secret-text');

const workerFile = path.join(__dirname, 'worker.js');

// Memory that one derivation of a standard document takes: 128 * r * N bytes
// with N = 2^18 and r = 8.
const DERIVATION_BYTES = 256 * 1024 * 1024;

// The operations that can run on a pool, with the number of arguments that the
// addon fetches for each (further arguments are ignored, as by the addon).
const OPERATIONS = Object.freeze({
  createWallet: 1,
  importWallet: 2,
  decryptWallet: 2,
  getWalletAddress: 1,
  changePassword: 3,
});

// The positions of the secret arguments (passwords, key text) of each
// operation: they travel to the worker as transferred UTF-8 bytes (see
// secret-text.js). Documents and addresses are not secret.
const SECRET_ARGUMENTS = Object.freeze({
  createWallet: [0],
  importWallet: [0, 1],
  decryptWallet: [1],
  getWalletAddress: [],
  changePassword: [1, 2],
});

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

// Rebuilds a worker's failure as a plain Error with the addon's message and
// code, and with the stack of the call that started the task.
function operationError(message, code, callSite) {
  const error = new Error(message);
  if (code !== undefined) error.code = code;
  const frames = callSite.stack.indexOf('\n');
  if (frames !== -1) error.stack = `Error: ${message}${callSite.stack.slice(frames)}`;
  return error;
}

function poolClosedError() {
  const error = new Error('tolvane-vault: the worker pool was closed before the task finished');
  error.code = 'ERR_TOLVANE_POOL_CLOSED';
  return error;
}

function workerStoppedError(cause) {
  const error = new Error('tolvane-vault: a pool worker stopped before the task finished', {
    cause,
  });
  error.code = 'ERR_TOLVANE_WORKER_STOPPED';
  return error;
}

// Creates a pool of at most `threads` worker threads (default: see
// defaultThreads). Workers start when tasks need them, are reused, and keep
// the process alive only while they run a task.
function createPool(options = {}) {
  if (options === null || typeof options !== 'object') {
    throw new TypeError('tolvane-vault: createPool options must be an object');
  }
  let threads = checkThreads(options.threads);
  const workers = new Set(); // every live worker slot
  const idle = []; // slots without a task, most recently used last
  const queue = []; // tasks waiting for a slot

  function limit() {
    if (threads === undefined) threads = defaultThreads();
    return threads;
  }

  function removeSlot(slot) {
    workers.delete(slot);
    const at = idle.indexOf(slot);
    if (at !== -1) idle.splice(at, 1);
  }

  function finish(slot, settle) {
    const task = slot.task;
    slot.task = null;
    if (task) settle(task);
  }

  function spawn() {
    const slot = { worker: new Worker(workerFile), task: null, closing: false };
    slot.worker.on('message', (reply) => {
      // Opened (and so zeroed) even when no task waits for it any more.
      const value = reply.ok && reply.secret ? openText(reply.value) : reply.value;
      finish(slot, (task) => {
        if (reply.ok) task.resolve(value);
        else task.reject(operationError(reply.message, reply.code, task.callSite));
      });
      if (slot.closing) return;
      if (workers.size > limit()) {
        removeSlot(slot);
        slot.worker.terminate();
      } else {
        slot.worker.unref();
        idle.push(slot);
      }
      dispatch();
    });
    slot.worker.on('error', (error) => {
      removeSlot(slot);
      finish(slot, (task) => task.reject(workerStoppedError(error)));
      dispatch();
    });
    slot.worker.on('exit', () => {
      removeSlot(slot);
      finish(slot, (task) => task.reject(slot.closing ? poolClosedError() : workerStoppedError()));
      dispatch();
    });
    workers.add(slot);
    return slot;
  }

  function dispatch() {
    while (queue.length > 0) {
      let slot = idle.pop();
      if (slot === undefined) {
        if (workers.size >= limit()) return;
        slot = spawn();
      }
      const task = queue.shift();
      slot.task = task;
      slot.worker.ref();
      const secretAt = SECRET_ARGUMENTS[task.name];
      const args = task.args.slice();
      const transfer = [];
      for (const at of secretAt) {
        args[at] = sealText(args[at]);
        transfer.push(args[at]);
      }
      slot.worker.postMessage({ name: task.name, args, secretAt }, transfer);
      task.args = null;
    }
  }

  function run(name, given, method) {
    const args = [];
    let allStrings = true;
    for (let i = 0; i < OPERATIONS[name]; i++) {
      args.push(given[i]);
      if (typeof given[i] !== 'string') allStrings = false;
    }
    if (!allStrings) {
      // The addon rejects a value that is not a string while converting the
      // arguments, before any operation (and so any key derivation) starts.
      // Calling it here gives exactly its message, code and, for a value whose
      // description runs JavaScript (toJSON, a getter of `name`), its thrown
      // value; such values could not be sent to a worker anyway.
      try {
        return Promise.resolve(operation(name)(...args));
      } catch (error) {
        return Promise.reject(error);
      }
    }
    const callSite = {};
    Error.captureStackTrace(callSite, method);
    return new Promise((resolve, reject) => {
      queue.push({ name, args, resolve, reject, callSite });
      dispatch();
    });
  }

  const pool = {
    createWallet(password) {
      return run('createWallet', arguments, pool.createWallet);
    },
    importWallet(privateKeyHex, password) {
      return run('importWallet', arguments, pool.importWallet);
    },
    decryptWallet(keystoreJson, password) {
      return run('decryptWallet', arguments, pool.decryptWallet);
    },
    getWalletAddress(keystoreJson) {
      return run('getWalletAddress', arguments, pool.getWalletAddress);
    },
    changePassword(keystoreJson, oldPassword, newPassword) {
      return run('changePassword', arguments, pool.changePassword);
    },
    get threads() {
      return limit();
    },
    configure(settings = {}) {
      if (settings === null || typeof settings !== 'object') {
        throw new TypeError('tolvane-vault: configure settings must be an object');
      }
      if (settings.threads !== undefined) {
        threads = checkThreads(settings.threads);
        // Idle workers beyond the new size go now, busy ones when they finish.
        while (workers.size > threads && idle.length > 0) {
          const slot = idle.shift();
          removeSlot(slot);
          slot.worker.terminate();
        }
        dispatch();
      }
      return { threads: limit() };
    },
    close() {
      const pending = queue.splice(0);
      for (const task of pending) task.reject(poolClosedError());
      const stopping = [];
      for (const slot of workers) {
        slot.closing = true;
        stopping.push(slot.worker.terminate());
      }
      workers.clear();
      idle.length = 0;
      return Promise.all(stopping).then(() => undefined);
    },
  };
  return pool;
}

module.exports = { createPool };
