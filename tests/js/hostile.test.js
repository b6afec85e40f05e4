'use strict';
// Hostile and broken input: documents that ask for huge scrypt costs, a
// million levels of nesting, 200 MB of unrecognised members, every control
// character in every field, 10 MB passwords and key texts. Each is refused
// with its exact message or read correctly, and after every hostile call the
// process still gives correct results. The largest inputs run in a child
// process that reports its peak memory, so that the figure is the input's own.
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const vault = require('./addon.js');
const { KEY, ADDRESS, DOCUMENT, DOCUMENT_TEXT, sealDocument } = require('../../fixtures');
const { assertVaultError } = require('./helpers/errors.js');

// The process still reads and opens an ordinary document correctly.
function stillSane() {
  assert.strictEqual(vault.getWalletAddress(DOCUMENT_TEXT), ADDRESS);
  assert.strictEqual(vault.decryptWallet(DOCUMENT_TEXT, 'pw'), '0x' + KEY);
}

// Asserts the refusal of `fn`, then that the process is still sane.
function throwsMessage(fn, message) {
  assertVaultError(fn, message);
  stillSane();
}

// DOCUMENT with its kdfparams replaced by `params`.
function withKdf(params) {
  return JSON.stringify({ ...DOCUMENT, crypto: { ...DOCUMENT.crypto, kdfparams: { ...DOCUMENT.crypto.kdfparams, ...params } } });
}

test('documents that ask for huge scrypt costs are refused before any work; their address still reads', () => {
  const beyondCap = 'invalid scrypt params: cost exceeds the supported limit';
  const againstRules = 'invalid scrypt params: invalid scrypt parameters';
  const cases = [
    [{ n: 2 ** 31, r: 8 }, beyondCap], // 2 TiB working array
    [{ n: 2 ** 21, r: 8 }, beyondCap], // 2 GiB, just above the 1 GiB cap
    [{ n: 2 ** 20, r: 9 }, beyondCap],
    [{ n: 2, r: 2 ** 29 }, beyondCap], // 64 GiB mixing buffer
    [{ n: 2, r: 8, p: 2 ** 20 }, beyondCap],
    [{ n: 2 ** 17, r: 8, p: 65 }, beyondCap], // work above 2^26 units
    [{ n: 4294967295, r: 1 }, againstRules], // log2 N = 31 is not below 16 r
    [{ n: 2 ** 16, r: 1 }, againstRules],
    [{ n: 2, r: 4294967295, p: 4294967295 }, againstRules], // r p beyond 2^30
    [{ n: 2, dklen: '@' }, againstRules], // dklen 2^64 - 1, below
  ];
  for (const [params, message] of cases) {
    const text = withKdf(params).replace('"dklen":"@"', '"dklen":18446744073709551615');
    throwsMessage(() => vault.decryptWallet(text, 'pw'), message);
    assert.strictEqual(vault.getWalletAddress(text), ADDRESS);
  }
});

test('a million levels of nesting in unrecognised members read without recursion', () => {
  const depth = 1e6;
  const body = DOCUMENT_TEXT.slice(1);
  // Closed nesting anywhere in the document is skipped: the document opens.
  const closed = [
    '{"x":' + '['.repeat(depth) + ']'.repeat(depth) + ',' + body,
    '{"x":' + '{"a":'.repeat(depth) + 'null' + '}'.repeat(depth) + ',' + body,
    '{"x":' + '[{"a":'.repeat(depth / 2) + '1' + '}]'.repeat(depth / 2) + ',' + body,
    DOCUMENT_TEXT.replace('"kdfparams":{', '"kdfparams":{"deep":' + '['.repeat(depth) + ']'.repeat(depth) + ','),
  ];
  for (const text of closed) {
    assert.strictEqual(vault.getWalletAddress(text), ADDRESS);
    assert.strictEqual(vault.decryptWallet(text, 'pw'), '0x' + KEY);
  }
  // Unclosed nesting ends the text inside the skipped value.
  const unclosed = [
    ['{"x":' + '['.repeat(depth), `EOF while parsing a list at line 1 column ${5 + depth}`],
    ['{"x":' + '{"a":'.repeat(depth), `EOF while parsing a value at line 1 column ${5 + 5 * depth}`],
    ['{"x":' + '['.repeat(depth) + '}', `expected value at line 1 column ${6 + depth}`],
    // Nesting in a record's own place is a wrong type, named at once.
    ['['.repeat(depth), 'invalid type: sequence, expected uint8_t at line 1 column 1'],
  ];
  for (const [text, message] of unclosed) {
    throwsMessage(() => vault.getWalletAddress(text), 'invalid keystore json: ' + message);
    throwsMessage(() => vault.decryptWallet(text, 'pw'), 'invalid keystore json: ' + message);
  }
});

// The JSON escape of a control character, and how hex decoding quotes it.
const CONTROL = Array.from({ length: 32 }, (_, code) => String.fromCharCode(code));
function quoted(c) {
  const named = { 0: '\\0', 9: '\\t', 10: '\\n', 13: '\\r' }[c.charCodeAt(0)];
  return `'${named ?? `\\u{${c.charCodeAt(0).toString(16)}}`}'`;
}

// Each text field, with the way to set it in DOCUMENT.
const TEXT_FIELDS = {
  id: (doc, v) => { doc.id = v; },
  address: (doc, v) => { doc.address = v; },
  cipher: (doc, v) => { doc.crypto.cipher = v; },
  ciphertext: (doc, v) => { doc.crypto.ciphertext = v; },
  iv: (doc, v) => { doc.crypto.cipherparams.iv = v; },
  tag: (doc, v) => { doc.crypto.cipherparams.tag = v; },
  kdf: (doc, v) => { doc.crypto.kdf = v; },
  salt: (doc, v) => { doc.crypto.kdfparams.salt = v; },
};
const HEX_FIELDS = new Set(['ciphertext', 'iv', 'tag', 'salt']);

function docWith(field, value) {
  const doc = structuredClone(DOCUMENT);
  TEXT_FIELDS[field](doc, value);
  return doc;
}

test('every control character raw in every text field is refused at its position', () => {
  for (const field of Object.keys(TEXT_FIELDS)) {
    const marked = JSON.stringify(docWith(field, '@@'));
    for (const c of CONTROL) {
      const text = marked.replace('@@', 'ab' + c + 'cd');
      const offset = marked.indexOf('@@') + 2; // of the control byte
      const where = c === '\n' ? 'line 2 column 0' : `line 1 column ${offset + 1}`;
      const message = `invalid keystore json: control character (\\u0000-\\u001F) found while parsing a string at ${where}`;
      throwsMessage(() => vault.getWalletAddress(text), message);
      throwsMessage(() => vault.decryptWallet(text, 'pw'), message);
    }
  }
});

test('every control character escaped in every text field reads back; hex fields name it', () => {
  for (const field of Object.keys(TEXT_FIELDS)) {
    for (const c of CONTROL) {
      if (HEX_FIELDS.has(field)) {
        // Two digits, the character, one digit: it is the byte at offset 2.
        const text = JSON.stringify(docWith(field, 'ab' + c + 'c'));
        throwsMessage(() => vault.decryptWallet(text, 'pw'),
          `invalid ${field}: Invalid character ${quoted(c)} at position 2`);
        continue;
      }
      const text = JSON.stringify(docWith(field, 'ab' + c + 'cd'));
      assert.strictEqual(vault.getWalletAddress(text), field === 'address' ? 'ab' + c + 'cd' : ADDRESS);
      assert.strictEqual(vault.decryptWallet(text, 'pw'), '0x' + KEY);
    }
  }
  stillSane();
});

test('control characters between tokens and in number places', () => {
  for (const c of CONTROL) {
    const isWhitespace = ['\t', '\n', '\r'].includes(c);
    const beforeKey = '{' + c + DOCUMENT_TEXT.slice(1);
    const inNumber = DOCUMENT_TEXT.replace('"n":16', '"n":' + c + '16');
    const numberOffset = DOCUMENT_TEXT.indexOf('"n":16') + 4;
    if (isWhitespace) {
      assert.strictEqual(vault.getWalletAddress(beforeKey), ADDRESS);
      assert.strictEqual(vault.decryptWallet(inNumber, 'pw'), '0x' + KEY);
      continue;
    }
    throwsMessage(() => vault.getWalletAddress(beforeKey), 'invalid keystore json: key must be a string at line 1 column 2');
    throwsMessage(() => vault.decryptWallet(inNumber, 'pw'),
      `invalid keystore json: expected value at line 1 column ${numberOffset + 1}`);
  }
});

test('control characters in key texts are named with their position; U+0000 in a password is kept', () => {
  for (const c of CONTROL) {
    const trimmed = c >= '\t' && c <= '\r';
    // Leading: White_Space is trimmed (leaving 63 digits), anything else is bad.
    throwsMessage(() => vault.importWallet(c + KEY.slice(1), 'pw'), trimmed
      ? 'invalid private key hex: Odd number of digits'
      : `invalid private key hex: Invalid character ${quoted(c)} at position 0`);
    // Inside the digits every control character is a bad byte.
    throwsMessage(() => vault.importWallet(KEY.slice(0, 10) + c + KEY.slice(11), 'pw'),
      `invalid private key hex: Invalid character ${quoted(c)} at position 10`);
  }
  const nul = sealDocument({ plaintext: Buffer.from(KEY, 'hex'), password: 'a\0b', n: 16, r: 1, p: 1 });
  assert.strictEqual(vault.decryptWallet(JSON.stringify(nul), 'a\0b'), '0x' + KEY);
  throwsMessage(() => vault.decryptWallet(JSON.stringify(nul), 'a'), 'decrypt failed: authentication failed');
});

test('10 MB key texts and passwords are refused or used whole', () => {
  const ten = 10 * 1024 * 1024;
  throwsMessage(() => vault.importWallet('1'.repeat(ten), 'pw'),
    `invalid private key length: expected 32 bytes, got ${ten / 2}`);
  throwsMessage(() => vault.importWallet('a'.repeat(ten - 1), 'pw'), 'invalid private key hex: Odd number of digits');
  throwsMessage(() => vault.importWallet('0x' + '1'.repeat(ten / 2) + 'g' + '1'.repeat(ten / 2 - 1), 'pw'),
    `invalid private key hex: Invalid character 'g' at position ${ten / 2}`);
  throwsMessage(() => vault.getWalletAddress('x'.repeat(ten)), 'invalid keystore json: expected value at line 1 column 1');

  // A key inside 10 MB of White_Space, sealed under a 10 MB password: the
  // document opens with exactly that password.
  const password = 'p\u00e4ss\0'.repeat(ten / 6);
  const document = vault.importWallet(' \t'.repeat(ten / 4) + KEY + '\u3000'.repeat(ten / 6), password);
  assert.strictEqual(vault.getWalletAddress(document), ADDRESS);
  assert.strictEqual(vault.decryptWallet(document, password), '0x' + KEY);
  throwsMessage(() => vault.decryptWallet(document, password.slice(0, -1)), 'decrypt failed: authentication failed');
  stillSane();
});

// Runs `body` (source text) in a fresh Node process with `input` built by
// `build` (source text), and returns what it reports: the call's outcome and
// the peak resident memory before and after the call, in MiB.
function measured(build, body) {
  const script = `
    const vault = require(${JSON.stringify(path.resolve(__dirname, 'addon.js'))});
    const input = (${build})();
    input.indexOf('\\u0001'); // a flat string, before the baseline is taken
    const before = process.resourceUsage().maxRSS;
    const start = process.hrtime.bigint();
    let outcome;
    try { outcome = (${body})(input); } catch (error) { outcome = 'threw: ' + error.message; }
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    const after = process.resourceUsage().maxRSS;
    process.stdout.write(JSON.stringify({ outcome, ms, beforeMiB: before / 1024, afterMiB: after / 1024,
      inputMiB: Buffer.byteLength(input) / 2 ** 20 }));
  `;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', env: process.env });
  assert.strictEqual(child.status, 0, child.stderr);
  return JSON.parse(child.stdout);
}

test('200 MB of unrecognised members: read in one pass; the only memory is the text itself', (t) => {
  const build = `() => {
    const member = '"u":"' + 'x'.repeat(1018) + '",'; // 1 KiB a member, all with the same key
    return '{' + member.repeat(200 * 1024) + ${JSON.stringify(DOCUMENT_TEXT.slice(1))};
  }`;
  const read = measured(build, '(input) => vault.getWalletAddress(input)');
  assert.strictEqual(read.outcome, ADDRESS);
  const opened = measured(build, `(input) => vault.decryptWallet(input, 'pw')`);
  assert.strictEqual(opened.outcome, '0x' + KEY);
  for (const [name, figures] of [['getWalletAddress', read], ['decryptWallet', opened]]) {
    const grown = figures.afterMiB - figures.beforeMiB;
    t.diagnostic(`${name}: ${figures.inputMiB.toFixed(0)} MiB document, peak memory grew ${grown.toFixed(0)} MiB ` +
      `(to ${figures.afterMiB.toFixed(0)} MiB) in ${figures.ms.toFixed(0)} ms`);
    // The boundary's UTF-8 copy of the text, and little else.
    assert.ok(grown < figures.inputMiB + 64, `grew ${grown} MiB`);
  }
  stillSane();
});

test('peak memory of deep nesting and of a 10 MB password stays small', (t) => {
  const cases = [
    ['a million levels of nesting', `() => '{"x":' + '['.repeat(1e6) + ']'.repeat(1e6) + ',' + ${JSON.stringify(DOCUMENT_TEXT.slice(1))}`,
      `(input) => vault.decryptWallet(input, 'pw')`, '0x' + KEY],
    ['a 10 MB password', `() => 'x'.repeat(10 * 2 ** 20)`,
      `(input) => vault.decryptWallet(${JSON.stringify(DOCUMENT_TEXT)}, input)`, 'threw: decrypt failed: authentication failed'],
    ['a 2 TiB scrypt cost', `() => ${JSON.stringify(withKdf({ n: 2 ** 31, r: 8 }))}`,
      `(input) => vault.decryptWallet(input, 'pw')`, 'threw: invalid scrypt params: cost exceeds the supported limit'],
  ];
  for (const [name, build, body, outcome] of cases) {
    const figures = measured(build, body);
    assert.strictEqual(figures.outcome, outcome);
    const grown = figures.afterMiB - figures.beforeMiB;
    t.diagnostic(`${name}: peak memory grew ${grown.toFixed(1)} MiB in ${figures.ms.toFixed(0)} ms`);
    assert.ok(grown < 64, `${name}: grew ${grown} MiB`);
  }
});
