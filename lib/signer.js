'use strict';
// The Signer: a document's private key unlocked once and kept in the session
// module's locked native memory, signing digests and messages until it is
// locked. JavaScript holds only a handle; the key never becomes a value here.
// This file checks what comes in (types, lengths, hexadecimal text, the
// options) and keeps the timer of `lockAfterMs`; the handle and every byte
// of the key are the native side's (native/boundary/signer.h).
//
// The timer lives here rather than in native code: Node-API gives an addon no
// timer of the event loop, and setTimeout(...).unref() is exactly one that
// neither keeps the process alive nor outlives the signer's usefulness.

// The longest delay setTimeout keeps; a longer one would fire after 1 ms.
const MAX_LOCK_AFTER_MS = 2 ** 31 - 1;

const HEX_DIGITS = /^[0-9a-fA-F]*$/;

const { codedError, received, optionsObject, invalidType } = require('./arguments');

// Made only by unlockWallet: `new` elsewhere is refused.
const CONSTRUCTING = Symbol('Signer construction');

// Whether `buffer` was transferred away (postMessage, structuredClone): its
// views then read as empty, and a new view over it throws. Node 20 has no
// ArrayBuffer.prototype.detached, and only an empty buffer can be detached.
function detached(buffer) {
  if (typeof buffer.detached === 'boolean') return buffer.detached;
  if (buffer.byteLength !== 0 || !(buffer instanceof ArrayBuffer)) return false;
  try {
    new Uint8Array(buffer);
    return false;
  } catch {
    return true;
  }
}

// The bytes of an ArrayBufferView (Buffer, any TypedArray, DataView) as a
// Uint8Array over the same memory, or undefined for any other value. A view
// of a detached buffer is refused: it would sign nothing in place of what
// the caller meant.
function viewBytes(value, name) {
  if (!ArrayBuffer.isView(value)) return undefined;
  if (detached(value.buffer)) {
    throw codedError(
      TypeError,
      'ERR_INVALID_ARG_VALUE',
      `The "${name}" argument is a view of a detached ArrayBuffer: pass the bytes before transferring them`,
    );
  }
  if (value instanceof Uint8Array) return value;
  return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
}

function digestBytes(digest) {
  if (typeof digest === 'string') {
    const digits = digest.startsWith('0x') ? digest.slice(2) : digest;
    if (digits.length !== 64) {
      throw codedError(
        TypeError,
        'ERR_INVALID_ARG_VALUE',
        `The "digest" argument must be 64 hexadecimal digits after an optional "0x", got ${digits.length} characters`,
      );
    }
    if (!HEX_DIGITS.test(digits)) {
      throw codedError(
        TypeError,
        'ERR_INVALID_ARG_VALUE',
        'The "digest" argument must be 64 hexadecimal digits after an optional "0x"; it holds a character that is not one',
      );
    }
    return Buffer.from(digits, 'hex');
  }
  const bytes = viewBytes(digest, 'digest');
  if (bytes === undefined) {
    throw codedError(
      TypeError,
      'ERR_INVALID_ARG_TYPE',
      `The "digest" argument must be a string of hexadecimal digits or a Uint8Array, Buffer or other ArrayBufferView. ${received(digest)}`,
    );
  }
  if (bytes.byteLength !== 32) {
    throw codedError(
      TypeError,
      'ERR_INVALID_ARG_VALUE',
      `The "digest" argument must be 32 bytes, got ${bytes.byteLength}`,
    );
  }
  return bytes;
}

function messageBytes(message) {
  // Lone surrogates become U+FFFD, as in every other string the addon reads.
  if (typeof message === 'string') return Buffer.from(message, 'utf8');
  const bytes = viewBytes(message, 'message');
  if (bytes === undefined) {
    throw codedError(
      TypeError,
      'ERR_INVALID_ARG_TYPE',
      `The "message" argument must be a string or a Uint8Array, Buffer or other ArrayBufferView. ${received(message)}`,
    );
  }
  return bytes;
}

// The lockAfterMs of `options` (an object that optionsObject accepted), or
// undefined for none.
function lockAfterMsOf(options) {
  const { lockAfterMs } = options;
  if (lockAfterMs === undefined) return undefined;
  if (typeof lockAfterMs !== 'number') {
    throw invalidType('The "options.lockAfterMs" property', 'number', lockAfterMs);
  }
  if (!Number.isInteger(lockAfterMs) || lockAfterMs < 1 || lockAfterMs > MAX_LOCK_AFTER_MS) {
    throw codedError(
      RangeError,
      'ERR_OUT_OF_RANGE',
      `The "options.lockAfterMs" property must be an integer from 1 to ${MAX_LOCK_AFTER_MS} (milliseconds). Received ${String(lockAfterMs)}`,
    );
  }
  return lockAfterMs;
}

function lockedError() {
  return codedError(Error, 'ERR_TOLVANE_SIGNER_LOCKED', 'signer is locked: unlock the document again to sign');
}

class Signer {
  #session;
  // The native handle, or null once locked (the handle is then dropped too).
  #handle;
  #address;
  #timer;

  constructor(constructing, session, handle, lockAfterMs) {
    if (constructing !== CONSTRUCTING) {
      throw codedError(TypeError, 'ERR_ILLEGAL_CONSTRUCTOR', 'Illegal constructor: a Signer comes from unlockWallet');
    }
    this.#session = session;
    this.#handle = handle;
    this.#address = handle.address;
    if (lockAfterMs !== undefined) {
      // A weak reference, so that the timer does not keep a signer that
      // nothing else holds from being collected (its finalizer wipes too).
      const signer = new WeakRef(this);
      this.#timer = setTimeout(() => {
        const alive = signer.deref();
        if (alive !== undefined) Signer.#lockNow(alive);
      }, lockAfterMs).unref();
    }
  }

  // `value` itself, if it is a Signer of this file.
  static #own(value) {
    if (value === null || typeof value !== 'object' || !(#handle in value)) {
      throw codedError(
        TypeError,
        'ERR_INVALID_ARG_TYPE',
        `The "this" value must be a Signer that unlockWallet returned. ${received(value)}`,
      );
    }
    return value;
  }

  static #lockNow(signer) {
    if (signer.#handle === null) return;
    clearTimeout(signer.#timer);
    signer.#session.lockSigner(signer.#handle);
    signer.#handle = null;
  }

  static #unlocked(signer) {
    if (signer.#handle === null) throw lockedError();
    return signer;
  }

  get address() {
    return Signer.#own(this).#address;
  }

  get locked() {
    return Signer.#own(this).#handle === null;
  }

  signDigest(digest) {
    const signer = Signer.#unlocked(Signer.#own(this));
    return signer.#session.signDigest(signer.#handle, digestBytes(digest));
  }

  signMessage(message) {
    const signer = Signer.#unlocked(Signer.#own(this));
    return signer.#session.signMessage(signer.#handle, messageBytes(message));
  }

  lock() {
    Signer.#lockNow(Signer.#own(this));
  }
}

// Opens `keystoreJson` with `password` through `session` (the session
// module's exports) and returns its Signer. The options are checked first,
// before any key derivation starts.
function unlockWallet(session, keystoreJson, password, options) {
  const lockAfterMs = lockAfterMsOf(optionsObject(options));
  return new Signer(CONSTRUCTING, session, session.unlockSigner(keystoreJson, password), lockAfterMs);
}

// The Signer of a handle that a task of `session` unlocked.
function signerOf(session, handle, lockAfterMs) {
  return new Signer(CONSTRUCTING, session, handle, lockAfterMs);
}

module.exports = { unlockWallet, lockAfterMsOf, signerOf };
