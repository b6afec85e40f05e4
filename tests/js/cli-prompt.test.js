'use strict';
// The hidden prompt, driven by a stand-in terminal stream.
const { test } = require('node:test');
const assert = require('node:assert');
const { PassThrough } = require('node:stream');
const { openHiddenPrompt } = require('../../cli/prompt.js');

function fakeTerminal() {
  const input = new PassThrough();
  input.isTTY = true;
  input.isRaw = false;
  input.setRawMode = (raw) => {
    input.isRaw = raw;
  };
  const output = new PassThrough();
  let shown = '';
  output.on('data', (chunk) => (shown += chunk));
  return { input, output, shown: () => shown };
}

test('typed bytes are wiped from the input buffers once read', async () => {
  const { input, output, shown } = fakeTerminal();
  const chunks = [];
  // The buffers a terminal stream hands out, kept to look at afterwards.
  input.on('data', (chunk) => chunks.push(chunk));
  const prompt = openHiddenPrompt(input, output);
  const answer = prompt.ask('Password: ');
  input.write(Buffer.from('s3cr\u00e9'));
  input.write(Buffer.from('t\r'));
  assert.strictEqual(await answer, 's3cr\u00e9t');
  prompt.close();
  assert.strictEqual(input.isRaw, false);
  assert.strictEqual(chunks.length, 2);
  for (const chunk of chunks) assert.ok(chunk.every((byte) => byte === 0), chunk.toString('hex'));
  assert.strictEqual(shown(), 'Password: \n');
});
