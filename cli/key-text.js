'use strict';
// The shape of a private-key text, checked before any password is asked for,
// and the one message that the tool gives for a malformed one. The message
// never names a character or its position: if the lines of standard input
// were swapped, the "key" is a password.

// Unicode White_Space, which the library trims from both ends of a key text
// (String.prototype.trim differs: it trims U+FEFF and keeps U+0085).
const WHITE_SPACE =
  '[\\t-\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]';
const KEY_TEXT = new RegExp(`^${WHITE_SPACE}*(?:0x)?[0-9a-fA-F]{64}${WHITE_SPACE}*$`);

const MALFORMED = 'invalid private key text: not 64 hexadecimal digits ("0x" optional)';

// The library's messages that describe the text of a key (and may quote it).
const LIBRARY_KEY_TEXT = /^invalid private key (hex|length): /;

function malformedKeyText() {
  const error = new Error(MALFORMED);
  error.code = 'GenericFailure';
  return error;
}

// Throws unless `text` has the shape of a private key. The library checks it
// again, and also that the key is in range for the curve.
function checkKeyText(text) {
  if (!KEY_TEXT.test(text)) throw malformedKeyText();
}

// Returns `error`, or the tool's message in its place when the library's
// message is about the key text.
function withoutKeyText(error) {
  const message = error !== null && typeof error === 'object' ? error.message : undefined;
  return typeof message === 'string' && LIBRARY_KEY_TEXT.test(message) ? malformedKeyText() : error;
}

module.exports = { checkKeyText, withoutKeyText };
