// Keystore documents sealed with Node's own crypto (an independent
// implementation of scrypt and AES-256-GCM), and addresses derived with
// @noble, for checking the addon against.
'use strict';
const crypto = require('node:crypto');
const { secp256k1 } = require('@noble/curves/secp256k1.js');
const { keccak_256: keccak256 } = require('@noble/hashes/sha3.js');

const hex = (bytes) => Buffer.from(bytes).toString('hex');

// The address text of a private key given as 64 hex digits.
function addressOf(keyHex) {
  const publicKey = secp256k1.getPublicKey(Buffer.from(keyHex, 'hex'), false);
  return '0x' + hex(keccak256(publicKey.subarray(1)).subarray(12));
}

// Seals `plaintext` (a Buffer) under `password` and returns the document as
// an object, so that a test can change any field before writing it out.
// `n` is passed to scrypt rounded down to a power of two, as the reader does.
function sealDocument({
  plaintext = crypto.randomBytes(32),
  password = 'pw',
  n = 1024,
  r = 8,
  p = 1,
  salt = crypto.randomBytes(32),
  iv = crypto.randomBytes(12),
  address = '0x' + '00'.repeat(20),
} = {}) {
  const N = 2 ** Math.floor(Math.log2(n));
  const key = crypto.scryptSync(password, salt, 32, { N, r, p, maxmem: 2 ** 31 });
  const cipher = crypto.createCipheriv('aes-256-gcm', key, iv);
  const ciphertext = Buffer.concat([cipher.update(plaintext), cipher.final()]);
  return {
    version: 3,
    id: crypto.randomUUID(),
    address,
    crypto: {
      cipher: 'aes-256-gcm',
      ciphertext: hex(ciphertext),
      cipherparams: { iv: hex(iv), tag: hex(cipher.getAuthTag()) },
      kdf: 'scrypt',
      kdfparams: { n, r, p, dklen: 32, salt: hex(salt) },
    },
  };
}

// Opens a document written by the addon with Node's crypto; returns the key hex.
function openDocument(text, password) {
  const { crypto: c } = JSON.parse(text);
  const { n, r, p, dklen, salt } = c.kdfparams;
  const key = crypto.scryptSync(password, Buffer.from(salt, 'hex'), dklen, { N: n, r, p, maxmem: 2 ** 30 });
  const decipher = crypto.createDecipheriv('aes-256-gcm', key, Buffer.from(c.cipherparams.iv, 'hex'));
  decipher.setAuthTag(Buffer.from(c.cipherparams.tag, 'hex'));
  return hex(Buffer.concat([decipher.update(Buffer.from(c.ciphertext, 'hex')), decipher.final()]));
}

module.exports = { addressOf, sealDocument, openDocument, hex };
