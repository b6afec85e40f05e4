'use strict';
// Secret strings (passwords, key text) cross between a pool's threads as the
// UTF-8 bytes of an ArrayBuffer that is transferred, not cloned: a transfer
// hands the one backing store to the receiving thread without copying it, so
// after the receiver decodes it and zeroes it no serialized copy is left in
// either thread's native memory (the JavaScript strings themselves stay in
// V8's heap, out of reach). Structured clone of a string, by contrast, leaves
// its bytes in freed buffers on both sides.
const encoder = new TextEncoder();
// ignoreBOM: a leading U+FEFF belongs to the text and must survive the trip.
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

// Returns the UTF-8 bytes of `text` in a fresh ArrayBuffer, to be put in a
// message's transfer list. Lone surrogates become U+FFFD, exactly as the
// addon's own conversion of a string to UTF-8 does, so the bytes it sees are
// unchanged.
function sealText(text) {
  const bytes = encoder.encode(text);
  if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength) return bytes.buffer;
  // A view into a larger buffer: copy out its bytes and zero the original.
  const exact = new Uint8Array(bytes.byteLength);
  exact.set(bytes);
  bytes.fill(0);
  return exact.buffer;
}

// Decodes a buffer made by sealText and zeroes its bytes.
function openText(buffer) {
  const bytes = new Uint8Array(buffer);
  const text = decoder.decode(bytes);
  bytes.fill(0);
  return text;
}

module.exports = { sealText, openText };
