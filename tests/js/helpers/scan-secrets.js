'use strict';
// The secrets of the memory scan, shared by the test and its child process.
// The child reads this file from disk into native buffers of its own, so it
// holds no secret as text: each secret is computed here, into V8's heap.

// A printable 48-byte pattern: `step` prime to 94 gives no repeats in it, and
// two steps give patterns that share no pair of neighbouring characters.
function passwordFor(step, seed) {
  return Array.from({ length: 48 }, (_, i) =>
    String.fromCharCode(33 + ((i * step + seed) % 94))).join('');
}

// The fixed private key 4c0883a6…3f362318, stored masked with 0xa5 so that
// neither its bytes nor its hex digits appear in this file.
const MASKED_KEY = [
  0xe9, 0xad, 0x26, 0x03, 0x34, 0xa7, 0x36, 0xd8, 0xc7, 0x94, 0xe2, 0xbe, 0xf8, 0x1e, 0xc7, 0xa1,
  0x5b, 0xf4, 0x8c, 0xc4, 0xd5, 0x27, 0xdc, 0x8f, 0x41, 0xcd, 0x75, 0xbf, 0x9a, 0x93, 0x86, 0xbd,
];

function keyHex() {
  return MASKED_KEY.map((b) => (b ^ 0xa5).toString(16).padStart(2, '0')).join('');
}

module.exports = {
  password: () => passwordFor(37, 11),
  wrongPassword: () => passwordFor(41, 60),
  keyHex,
};
