'use strict';
// Hidden input from a terminal: the terminal is put in raw mode, so the
// characters typed are not echoed, and this code does the line editing itself
// (backspace, Ctrl-U) without printing anything but the prompt and a newline.
const { StringDecoder } = require('node:string_decoder');

class PromptCancelled extends Error {
  constructor(message, signal) {
    super(message);
    this.name = 'PromptCancelled';
    this.signal = signal;
  }
}

const ENTER = new Set(['\r', '\n']);
const BACKSPACE = new Set(['\u007f', '\b']);
const CTRL_C = '\u0003';
const CTRL_D = '\u0004';
const CTRL_U = '\u0015';
const ESC = '\u001b';

// Opens hidden prompting on the terminal `input`, writing the questions to
// `output`. Returns { ask(question, { echo }) -> Promise<string>, close() }:
// `echo` shows what is typed, for answers that are no secret; characters
// typed ahead (a pasted password and its confirmation) carry over to the next
// question. close() gives the terminal back in the mode it had.
function openHiddenPrompt(input = process.stdin, output = process.stderr) {
  const decoder = new StringDecoder('utf8');
  const wasRaw = input.isRaw;
  let pending = ''; // decoded characters not yet consumed by a question
  let waiting = null; // the question being answered: { chars, echo, resolve, reject }
  let escape = 0; // 0: text; 1: after ESC; 2: inside a CSI/SS3 sequence

  input.setRawMode(true);

  function consume() {
    let used = 0;
    for (const ch of pending) {
      used += ch.length;
      // Escape sequences (arrow keys, function keys) are swallowed whole.
      if (escape === 1) {
        escape = ch === '[' || ch === 'O' ? 2 : 0;
        continue;
      }
      if (escape === 2) {
        if (ch >= '@' && ch <= '~') escape = 0;
        continue;
      }
      if (ch === ESC) {
        escape = 1;
      } else if (ENTER.has(ch)) {
        const { chars, resolve } = waiting;
        waiting = null;
        output.write('\n');
        pending = pending.slice(used);
        resolve(chars.join(''));
        chars.length = 0;
        return;
      } else if (ch === CTRL_C) {
        return cancel(new PromptCancelled('cancelled', 'SIGINT'));
      } else if (ch === CTRL_D && waiting.chars.length === 0) {
        return cancel(new PromptCancelled('no input (end of file at the prompt)'));
      } else if (BACKSPACE.has(ch)) {
        if (waiting.chars.pop() !== undefined && waiting.echo) output.write('\b \b');
      } else if (ch === CTRL_U) {
        if (waiting.echo) output.write('\b \b'.repeat(waiting.chars.length));
        waiting.chars.length = 0;
      } else if (ch >= ' ') {
        waiting.chars.push(ch);
        if (waiting.echo) output.write(ch);
      }
    }
    pending = '';
  }

  function cancel(error) {
    const { reject } = waiting;
    waiting.chars.length = 0;
    waiting = null;
    pending = '';
    output.write('\n');
    close();
    reject(error);
  }

  function onData(chunk) {
    if (typeof chunk === 'string') {
      pending += chunk;
    } else {
      pending += decoder.write(chunk);
      // The raw bytes are what was typed: no copy is left in the buffer (the
      // decoded string itself cannot be wiped).
      chunk.fill(0);
    }
    if (waiting) consume();
  }

  function onEnd() {
    if (waiting) cancel(new PromptCancelled('no input (end of file at the prompt)'));
  }

  input.on('data', onData);
  input.on('end', onEnd);
  input.resume();

  function ask(question, { echo = false } = {}) {
    return new Promise((resolve, reject) => {
      waiting = { chars: [], echo, resolve, reject };
      output.write(question);
      consume();
    });
  }

  let closed = false;
  function close() {
    if (closed) return;
    closed = true;
    input.off('data', onData);
    input.off('end', onEnd);
    input.pause();
    input.setRawMode(Boolean(wasRaw));
    pending = '';
  }

  return { ask, close };
}

module.exports = { openHiddenPrompt, PromptCancelled };
