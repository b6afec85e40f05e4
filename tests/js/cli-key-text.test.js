'use strict';
// The CLI's check of a private-key text, which runs before any password is
// asked for; it accepts what the library's decoder accepts.
const { test } = require('node:test');
const assert = require('node:assert');
const { checkKeyText, withoutKeyText } = require('../../cli/key-text.js');

const KEY = '0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789';
const MESSAGE = 'invalid private key text: not 64 hexadecimal digits ("0x" optional)';

test('key texts of the shape the library decodes pass, others fail without a trace of them', () => {
  const cases = [
    [KEY, true],
    [`0x${KEY}`, true],
    [` \t\u3000\u0085${KEY}\u00a0\r\n`, true], // Unicode White_Space at both ends
    [`0X${KEY}`, false], // the library takes a lowercase prefix only
    [`\ufeff${KEY}`, false], // not White_Space, though String.prototype.trim drops it
    [KEY.slice(1), false],
    [`${KEY}00`, false],
    [`${KEY.slice(0, 63)}g`, false],
    ['hunter2', false],
    ['', false],
  ];
  for (const [text, accepted] of cases) {
    const label = JSON.stringify(text);
    if (accepted) {
      assert.doesNotThrow(() => checkKeyText(text), label);
    } else {
      assert.throws(() => checkKeyText(text), { message: MESSAGE }, label);
    }
  }
});

test('the library messages that quote a key text are replaced', () => {
  for (const message of [
    "invalid private key hex: Invalid character 'h' at position 0",
    'invalid private key hex: Odd number of digits',
    'invalid private key length: expected 32 bytes, got 3',
  ]) {
    assert.strictEqual(withoutKeyText(new Error(message)).message, MESSAGE);
  }
  const range = new Error('invalid private key: signature error');
  assert.strictEqual(withoutKeyText(range), range);
});
