'use strict';
// A pool thread: loads its own registration of the addons and runs one
// operation per message, synchronously, replying with the result or with the
// thrown error's message and code (structured clone would drop `code`).
// Secret arguments arrive, and the key text of decryptWallet leaves, as
// transferred UTF-8 bytes (see secret-text.js), which are zeroed once decoded.
// The decoded strings stay in this thread's V8 heap until it collects them:
// JavaScript has no way to wipe a string, and dropping references to it does
// not erase its bytes.
const { parentPort } = require('node:worker_threads');
const { operation } = require('./operations');
const { sealText, openText } = require('./secret-text');

// Results that are secret: the private key text.
const SECRET_RESULTS = new Set(['decryptWallet']);

parentPort.on('message', ({ name, args, secretAt }) => {
  for (const at of secretAt) args[at] = openText(args[at]);
  let reply;
  const transfer = [];
  try {
    const value = operation(name)(...args);
    if (SECRET_RESULTS.has(name)) {
      reply = { ok: true, secret: true, value: sealText(value) };
      transfer.push(reply.value);
    } else {
      reply = { ok: true, value };
    }
  } catch (error) {
    const isObject = error !== null && typeof error === 'object';
    reply = {
      ok: false,
      message: isObject ? String(error.message) : String(error),
      code: isObject ? error.code : undefined,
    };
  }
  parentPort.postMessage(reply, transfer);
});
