// Writes the seed corpora in tests/fuzz/corpus/<target>/: keystore documents
// sealed with Node crypto at a low scrypt cost (so that the opening target
// starts on its success path), in object, array and mixed forms, plus a few
// hex and key texts. Run with node from anywhere; the seeds are committed.
"use strict";
const fs = require('fs'); const path = require('path'); const crypto = require('crypto');
const { KEY, ADDRESS, DOCUMENT: sealed, sealDocument } = require('../../fixtures');
const root = path.join(__dirname, 'corpus');
function put(dir, name, data) { fs.mkdirSync(path.join(root, dir), { recursive: true }); fs.writeFileSync(path.join(root, dir, name), data); }
const toArray = (d) => [d.version, d.id, d.address, [d.crypto.cipher, d.crypto.ciphertext, [d.crypto.cipherparams.iv, d.crypto.cipherparams.tag], d.crypto.kdf, [d.crypto.kdfparams.n, d.crypto.kdfparams.r, d.crypto.kdfparams.p, d.crypto.kdfparams.dklen, d.crypto.kdfparams.salt]]];
const key = Buffer.from(KEY, 'hex');
// keystore reader
put('keystore_reader', 'object', JSON.stringify(sealed));
put('keystore_reader', 'array', JSON.stringify(toArray(sealed)));
const mixed = JSON.parse(JSON.stringify(sealed)); mixed.crypto.kdfparams = toArray(sealed)[3][4];
put('keystore_reader', 'mixed', JSON.stringify(mixed));
put('keystore_reader', 'unknown-members', JSON.stringify({ extra: [1, { a: [null, true, false, -0.5e3] }], ...sealed, Version: 'x' }).replace('"id"', '"\\u0069d"'));
put('keystore_reader', 'whitespace', JSON.stringify(sealed, null, '\t') + ' \r\n');
put('keystore_reader', 'escapes', JSON.stringify({ ...sealed, address: 'a\u0000"\\\t\u001f\u00e9\ud83d\ude00/' }));
put('keystore_reader', 'bad-version', JSON.stringify({ ...sealed, version: 256 }));
put('keystore_reader', 'empty', '');
// round trip: raw bytes
for (let i = 0; i < 4; i++) put('keystore_roundtrip', `random${i}`, crypto.randomBytes(64 + 64 * i));
// hex
for (const [name, text] of Object.entries({ digits: '00ff7fA0bc', prefix: '0x12', odd: 'abc', letter: 'zz', utf8: '\u00e9\u00e9', key: key.toString('hex') })) put('hex', name, text);
// key text: mode byte, then the text or the bytes to build from
put('key_text', 'plain', Buffer.concat([Buffer.from([0]), Buffer.from(key.toString('hex'))]));
put('key_text', 'spaced', Buffer.concat([Buffer.from([0]), Buffer.from(' \u3000\t0x' + key.toString('hex').toUpperCase() + '\u2028\n')]));
put('key_text', 'capital-x', Buffer.concat([Buffer.from([0]), Buffer.from('0X' + key.toString('hex'))]));
put('key_text', 'built', Buffer.concat([Buffer.from([1]), crypto.randomBytes(80)]));
put('key_text', 'corrupted', Buffer.concat([Buffer.from([2]), crypto.randomBytes(80)]));
// decrypt: [L][password][document]
const framed = (pw, doc) => Buffer.concat([Buffer.from([Buffer.byteLength(pw)]), Buffer.from(pw), Buffer.from(typeof doc === 'string' ? doc : JSON.stringify(doc))]);
put('decrypt_wallet', 'sealed', framed('pw', sealed));
put('decrypt_wallet', 'sealed-array', framed('pw', JSON.stringify(toArray(sealed))));
const r2 = sealDocument({ plaintext: key, password: 'p\u00e4ss', n: 32, r: 2, p: 3 });
put('decrypt_wallet', 'lanes', framed('p\u00e4ss', r2));
const empty = sealDocument({ plaintext: Buffer.alloc(0), password: '', n: 2, r: 1, p: 1 });
put('decrypt_wallet', 'empty-plaintext', framed('', empty));
const moved = JSON.parse(JSON.stringify(sealed));
moved.crypto.ciphertext += moved.crypto.cipherparams.tag; moved.crypto.cipherparams.tag = '';
put('decrypt_wallet', 'tag-in-ciphertext', framed('pw', moved));
put('decrypt_wallet', 'wrong-password', framed('px', sealed));
put('decrypt_wallet', 'bad-dklen', framed('pw', { ...sealed, crypto: { ...sealed.crypto, kdfparams: { ...sealed.crypto.kdfparams, dklen: 16 } } }));
put('decrypt_wallet', 'cost-cap', framed('pw', { ...sealed, crypto: { ...sealed.crypto, kdfparams: { ...sealed.crypto.kdfparams, n: 2 ** 31, r: 8 } } }));
// v3 reader: files of the independent writer, cheap enough to open (password
// "pw"), in the forms other wallets write, and one far over the caps.
{
  const { writeV3File } = require('../../fixtures/v3-file.js');
  const v3 = (options) => writeV3File({ key, password: 'pw', ...options });
  put('keystore_v3_reader', 'scrypt', JSON.stringify(v3({ n: 16, r: 1, p: 1 })));
  put('keystore_v3_reader', 'pbkdf2', JSON.stringify(v3({ kdf: 'pbkdf2', c: 2 })));
  const capital = v3({ kdf: 'pbkdf2', c: 2, address: `0x${ADDRESS.slice(2).toUpperCase()}` });
  capital.Crypto = capital.crypto; delete capital.crypto;
  put('keystore_v3_reader', 'capital-crypto', JSON.stringify(capital, null, 2));
  put('keystore_v3_reader', 'no-address', JSON.stringify(v3({ kdf: 'pbkdf2', c: 1, address: null })));
  put('keystore_v3_reader', 'extra-members', JSON.stringify({ x: [{ y: null }], ...v3({ n: 2, r: 1, p: 1 }), z: -1.5e3 }));
  const costly = v3({ n: 16 }); costly.crypto.kdfparams.n = 2 ** 30;
  put('keystore_v3_reader', 'over-caps', JSON.stringify(costly));
}
