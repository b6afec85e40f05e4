'use strict';
// A pool thread: loads its own registration of the addon and runs one
// operation per message, synchronously, replying with the result or with the
// thrown error's message and code (structured clone would drop `code`).
const { parentPort } = require('node:worker_threads');
const { loadAddon } = require('./addon');

const addon = loadAddon();

parentPort.on('message', ({ name, args }) => {
  let reply;
  try {
    reply = { ok: true, value: addon[name](...args) };
  } catch (error) {
    const isObject = error !== null && typeof error === 'object';
    reply = {
      ok: false,
      message: isObject ? String(error.message) : String(error),
      code: isObject ? error.code : undefined,
    };
  }
  // The arguments hold the password: drop this thread's references at once.
  args.length = 0;
  parentPort.postMessage(reply);
});
