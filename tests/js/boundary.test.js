'use strict';
// The Node-API boundary in the real host: the export table, argument intake,
// descriptions of rejected arguments and the errors JavaScript receives.
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');

const addonPath = require('./addon-path.js');
const { DOCUMENT, EXPORT_NAMES } = require('../../fixtures');
const { thrownBy, assertVaultError } = require('./helpers/errors.js');
const vault = require(addonPath);

// A document the keystore reader accepts; its address is any text.
const documentWithAddress = (address) => JSON.stringify({ ...DOCUMENT, address });

const rejected = (description) => `Failed to convert JavaScript value \`${description}\` into std::string`;

test('exports: five functions in table order, each named by its key', () => {
  assert.deepStrictEqual(Object.keys(vault), EXPORT_NAMES);
  for (const name of EXPORT_NAMES) {
    assert.strictEqual(typeof vault[name], 'function');
    assert.strictEqual(vault[name].name, name);
  }
});

test('a worker thread registers its own exports and calls them independently', async () => {
  const { Worker } = require('node:worker_threads');
  const source = `const { parentPort } = require('node:worker_threads');
    const v = require(${JSON.stringify(addonPath)});
    let code;
    try { v.createWallet(); } catch (e) { code = e.code; }
    parentPort.postMessage({ keys: Object.keys(v), code });`;
  const worker = new Worker(source, { eval: true });
  const [message] = await require('node:events').once(worker, 'message');
  await worker.terminate();
  assert.deepStrictEqual(message, { keys: EXPORT_NAMES, code: 'StringExpected' });
});

test('each of the two modules exports napi_register_module_v1 alone', (t) => {
  // The session module is built next to the wallet module.
  const { dirname, join } = require('node:path');
  const sessionPath = join(dirname(addonPath), 'tolvane_vault_session.node');
  for (const file of [addonPath, sessionPath]) {
    const command = process.platform === 'darwin' ? ['nm', ['-gU', file]] : ['nm', ['-D', '--defined-only', file]];
    let listing;
    try {
      listing = execFileSync(command[0], command[1]).toString();
    } catch (e) {
      if (e.code === 'ENOENT') return t.skip('nm is not installed');
      throw e;
    }
    const symbols = listing.split('\n').filter(Boolean).map((line) => line.trim().split(/\s+/).pop());
    assert.deepStrictEqual(symbols.map((s) => s.replace(/^_/, '')), ['napi_register_module_v1'], file);
  }
});

test('a missing argument is rejected as Undefined', () => {
  assertVaultError(() => vault.createWallet(), rejected('Undefined'), 'StringExpected');
  assertVaultError(() => vault.importWallet('key'), rejected('Undefined'), 'StringExpected');
  assertVaultError(() => vault.decryptWallet('{}'), rejected('Undefined'), 'StringExpected');
});

test('secret arguments are named by kind alone, and nothing of them is read', () => {
  let touched = 0;
  const spy = {
    toJSON() { touched++; return 'secret'; },
    toString() { touched++; return 'secret'; },
    valueOf() { touched++; return 1; },
  };
  const namedFunction = function secretName() {};
  Object.defineProperty(namedFunction, 'name', { get() { touched++; return 'secret'; } });
  const cases = [
    [() => vault.createWallet(42), 'Number'],
    [() => vault.createWallet(true), 'Boolean'],
    [() => vault.createWallet(10n), 'BigInt'],
    [() => vault.createWallet(null), 'Null'],
    [() => vault.createWallet(Symbol('s')), 'Symbol'],
    [() => vault.createWallet(spy), 'Object'],
    [() => vault.createWallet(namedFunction), 'Function'],
    [() => vault.importWallet(Buffer.from('ab'), 'pw'), 'Object'],
    [() => vault.importWallet('ab', spy), 'Object'],
    [() => vault.decryptWallet('{}', [1, 2]), 'Object'],
  ];
  for (const [call, kind] of cases) {
    assertVaultError(call, rejected(kind), 'StringExpected');
  }
  assert.strictEqual(touched, 0);
});

test('document arguments are described in full', () => {
  const cyclic = {};
  cyclic.self = cyclic;
  const cases = [
    [42, 'Number 42 '],
    [1.5, 'Number 1.5 '],
    [true, 'Boolean true '],
    [10n, 'BigInt 10 '],
    [null, 'Null'],
    [undefined, 'Undefined'],
    [Symbol('s'), 'Symbol'],
    [[1, 2], 'Object [1,2]'],
    [Buffer.from('ab'), 'Object {"type":"Buffer","data":[97,98]}'],
    [new String('s'), 'Object "s"'],
    [function f() {}, 'function f(..) '],
    [() => {}, 'function anonymous(..) '],
  ];
  for (const [value, description] of cases) {
    assertVaultError(() => vault.getWalletAddress(value), rejected(description), 'StringExpected');
    assertVaultError(() => vault.decryptWallet(value, 'pw'), rejected(description), 'StringExpected');
  }
});

test('the first rejected argument is reported and later ones are never looked at', () => {
  let touched = 0;
  const spy = { toJSON() { touched++; return 1; } };
  assertVaultError(() => vault.decryptWallet(1, 2), rejected('Number 1 '), 'StringExpected');
  assertVaultError(() => vault.importWallet(1, spy), rejected('Number'), 'StringExpected');
  assertVaultError(() => vault.getWalletAddress(2, spy), rejected('Number 2 '), 'StringExpected');
  assert.strictEqual(touched, 0);
});

test('a JSON.stringify giving undefined leaves StringExpected with an empty message', () => {
  assertVaultError(() => vault.getWalletAddress({ toJSON() { return undefined; } }), '', 'StringExpected');
});

test('an Error thrown while describing reaches the caller as that very object', () => {
  const cyclic = { name: 'loop' };
  cyclic.self = cyclic;
  const fromStringify = thrownBy(() => JSON.stringify(cyclic));
  const cycleError = thrownBy(() => vault.getWalletAddress(cyclic));
  assert.ok(cycleError instanceof TypeError);
  assert.strictEqual(cycleError.message, fromStringify.message);
  assert.strictEqual(cycleError.code, undefined);

  const own = new RangeError('toJSON refuses');
  own.detail = 7;
  assert.strictEqual(thrownBy(() => vault.getWalletAddress({ toJSON() { throw own; } })), own);

  const fromGetter = new Error('no name');
  const nameless = function g() {};
  Object.defineProperty(nameless, 'name', { get() { throw fromGetter; } });
  assert.strictEqual(thrownBy(() => vault.decryptWallet(nameless, 'pw')), fromGetter);
});

test('a non-Error thrown while describing becomes an Error with its string form', () => {
  const throwing = (value) => ({ toJSON() { throw value; } });
  const nameThrowing = function g() {};
  Object.defineProperty(nameThrowing, 'name', { get() { throw 'from name'; } });
  const cases = [
    [throwing('boom'), 'boom'],
    [throwing(7), '7'],
    [throwing(null), 'null'],
    [throwing({ toString() { return 'plain object'; } }), 'plain object'],
    // A symbol has no string coercion, so its message is empty.
    [throwing(Symbol('s')), ''],
    [nameThrowing, 'from name'],
  ];
  for (const [value, message] of cases) {
    assertVaultError(() => vault.getWalletAddress(value), message, 'GenericFailure');
  }
});

test('hardenProcess fetches no arguments and returns undefined', () => {
  // It changes the process for good, so it runs in a child.
  const script = `const v = require(${JSON.stringify(addonPath)});
    const spy = { toJSON() { throw new Error('looked at'); } };
    console.log(String(v.hardenProcess(1, 2, 3)), String(v.hardenProcess(spy)));`;
  assert.strictEqual(execFileSync(process.execPath, ['-e', script]).toString().trim(), 'undefined undefined');
});

test('operation errors arrive as plain Errors with code GenericFailure', () => {
  assertVaultError(() => vault.getWalletAddress(''),
    'invalid keystore json: EOF while parsing a value at line 1 column 0', 'GenericFailure');
  assertVaultError(() => vault.decryptWallet('{}', ''),
    'invalid keystore json: missing field `version` at line 1 column 2', 'GenericFailure');
});

test('argument and result strings keep their exact bytes', () => {
  const address = '0x\u0000é😀 ';
  assert.strictEqual(vault.getWalletAddress(documentWithAddress(address)), address);
  // Bytes after a U+0000 still reach the reader, which finds them trailing.
  assertVaultError(() => vault.getWalletAddress(documentWithAddress('0xabc') + '\u0000x'),
    /^invalid keystore json: trailing characters at line 1 column \d+$/, 'GenericFailure');
});

test('arguments beyond those fetched are ignored', () => {
  const spy = { toJSON() { throw new Error('looked at'); } };
  const document = documentWithAddress('0xabc');
  assert.strictEqual(vault.getWalletAddress(document, spy, 3), '0xabc');
  assertVaultError(() => vault.decryptWallet('', 'pw', spy),
    'invalid keystore json: EOF while parsing a value at line 1 column 0', 'GenericFailure');
});
