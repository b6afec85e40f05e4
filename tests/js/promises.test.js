'use strict';
// The promise API: same results and same errors as the synchronous functions,
// work off the main thread, pool sizing, closing, and process liveness.
const { test } = require('node:test');
const assert = require('node:assert');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { KEY, ADDRESS, DOCUMENT_TEXT, addressOf, sealDocument, openDocument } = require('../../fixtures');
const { thrownBy } = require('./helpers/errors.js');

const root = path.join(__dirname, '..', '..');
const vault = require(root);
const { promises } = vault;


test('results equal the synchronous ones', async () => {
  assert.strictEqual(await promises.decryptWallet(DOCUMENT_TEXT, 'pw'), `0x${KEY}`);
  assert.strictEqual(await promises.getWalletAddress(DOCUMENT_TEXT), ADDRESS);
  // Arguments beyond those the operation takes and its options are ignored,
  // as by the addon.
  assert.strictEqual(
    await promises.getWalletAddress(DOCUMENT_TEXT, undefined, () => {}, Symbol('extra')),
    ADDRESS,
  );
});

test('passwords reach the native threads byte for byte', async () => {
  // A leading BOM, a NUL, non-ASCII text and a lone surrogate (which the
  // addon, like Buffer.from, turns into U+FFFD).
  const password = '\ufeffp\u00e4\u0000ss \u{1f511} \ud800';
  const doc = JSON.stringify(
    sealDocument({ plaintext: Buffer.from(KEY, 'hex'), password: Buffer.from(password) }),
  );
  assert.strictEqual(await promises.decryptWallet(doc, password), `0x${KEY}`);
  const refused = await promises.decryptWallet(doc, password.slice(1)).catch((e) => e);
  assert.strictEqual(refused.message, 'decrypt failed: authentication failed');
  const sealed = await promises.importWallet(KEY, password);
  assert.strictEqual(vault.decryptWallet(sealed, password), `0x${KEY}`);
});

test('changePassword on the pool seals the same key under the new password', async () => {
  const changed = await promises.changePassword(DOCUMENT_TEXT, 'pw', 'on the pool');
  assert.strictEqual(JSON.parse(changed).address, ADDRESS);
  assert.strictEqual(openDocument(changed, 'on the pool'), KEY);
});

test('sealing on the pool gives documents that open to the key', async () => {
  const [imported, created] = await Promise.all([
    promises.importWallet(` 0x${KEY.toUpperCase()}\n`, 'p1'),
    promises.createWallet(''),
  ]);
  assert.strictEqual(JSON.parse(imported).address, ADDRESS);
  assert.strictEqual(openDocument(imported, 'p1'), KEY);
  const createdKey = openDocument(created, '');
  assert.strictEqual(JSON.parse(created).address, addressOf(createdKey));
});

test('rejections carry the same message and code as the synchronous throw', async () => {
  const cyclic = {};
  cyclic.self = cyclic;
  const cases = [
    ['decryptWallet', [DOCUMENT_TEXT, 'wrong password']],
    ['decryptWallet', ['', 'pw']],
    ['decryptWallet', [DOCUMENT_TEXT.replace(/"salt":"/, '"salt":"zz'), 'pw']],
    ['getWalletAddress', ['{}']],
    ['importWallet', ['0x' + '0'.repeat(63), 'pw']],
    ['importWallet', ['00'.repeat(32), 'pw']],
    // Values that are not strings: rejected before any work, never sent.
    ['createWallet', []],
    ['createWallet', [42]],
    ['createWallet', [new String('pw')]],
    ['importWallet', [KEY]],
    ['importWallet', [KEY, 10n]],
    ['decryptWallet', [Symbol('doc'), 'pw']],
    ['getWalletAddress', [function named() {}]],
    ['getWalletAddress', [[1, 2]]],
    ['getWalletAddress', [cyclic]],
    ['changePassword', [DOCUMENT_TEXT, 'wrong password', 'new']],
    ['changePassword', ['{}', 'pw', 'new']],
    ['changePassword', [DOCUMENT_TEXT, 'pw']],
    ['changePassword', [42, 'pw', 'new']],
  ];
  for (const [name, args] of cases) {
    const expected = thrownBy(() => vault[name](...args));
    const actual = await promises[name](...args).then(
      () => assert.fail(`${name} resolved`),
      (error) => error,
    );
    const label = `${name}(${args.map((a) => typeof a).join(', ')})`;
    assert.strictEqual(Object.getPrototypeOf(actual), Object.getPrototypeOf(expected), label);
    assert.strictEqual(actual.message, expected.message, label);
    assert.strictEqual(actual.code, expected.code, label);
  }
});

test('a rejection from a task has the caller in its stack', async () => {
  const error = await promises.decryptWallet(DOCUMENT_TEXT, 'wrong').catch((e) => e);
  assert.strictEqual(error.code, 'GenericFailure');
  assert.ok(error.stack.startsWith(`Error: ${error.message}\n`), error.stack);
  assert.ok(error.stack.includes(__filename), error.stack);
});

test('an Error thrown while describing a document is the rejection itself', async () => {
  // Documents are described in full (JSON.stringify runs, and may throw).
  const marker = new Error('from toJSON');
  const argument = {
    toJSON: () => {
      throw marker;
    },
  };
  assert.strictEqual(
    thrownBy(() => vault.getWalletAddress(argument)),
    marker,
  );
  assert.strictEqual(await promises.getWalletAddress(argument).catch((e) => e), marker);
  assert.strictEqual(await promises.decryptWallet(argument, 'pw').catch((e) => e), marker);
});

test('the work runs while the main thread keeps turning its event loop', async () => {
  // Fast enough for a test, slow enough (n = 2^16) that a pool thread answers
  // after many turns of the loop; on the main thread it would answer after none.
  const slow = JSON.stringify(sealDocument({ plaintext: Buffer.from(KEY, 'hex'), n: 2 ** 16 }));
  let turns = 0;
  let settled = false;
  const work = promises.decryptWallet(slow, 'pw').finally(() => (settled = true));
  while (!settled) {
    await new Promise(setImmediate);
    turns++;
  }
  assert.strictEqual(await work, `0x${KEY}`);
  assert.ok(turns > 1, `only ${turns} turns`);
});

test('pool size: default rule, explicit, reconfigured, validated', async () => {
  assert.ok(promises.threads >= 1 && promises.threads <= os.availableParallelism());
  const pool = vault.createPool({ threads: 2 });
  try {
    assert.strictEqual(pool.threads, 2);
    const keys = await Promise.all(Array.from({ length: 5 }, () => pool.decryptWallet(DOCUMENT_TEXT, 'pw')));
    assert.deepStrictEqual(new Set(keys), new Set([`0x${KEY}`]));
    assert.strictEqual(pool.configure({ threads: 1 }).threads, 1);
    assert.strictEqual(await pool.getWalletAddress(DOCUMENT_TEXT), ADDRESS);
    for (const threads of [0, -1, 1.5, '2', NaN]) {
      assert.throws(() => pool.configure({ threads }), {
        name: 'RangeError',
        code: 'ERR_OUT_OF_RANGE',
      });
      assert.throws(() => vault.createPool({ threads }), { name: 'RangeError' });
    }
    assert.strictEqual(pool.threads, 1);
  } finally {
    await pool.close();
  }
});

test('close rejects queued work and the pool starts again afterwards', async () => {
  const pool = vault.createPool({ threads: 1 });
  const outcomes = Promise.allSettled([
    pool.decryptWallet(DOCUMENT_TEXT, 'pw'), // running
    pool.decryptWallet(DOCUMENT_TEXT, 'pw'), // queued behind it
  ]);
  await pool.close();
  const [running, queued] = await outcomes;
  assert.strictEqual(queued.reason.code, 'ERR_TOLVANE_POOL_CLOSED');
  // The running task either finished before close or was stopped.
  if (running.status === 'fulfilled') assert.strictEqual(running.value, `0x${KEY}`);
  else assert.strictEqual(running.reason.code, 'ERR_TOLVANE_POOL_CLOSED');
  assert.strictEqual(await pool.getWalletAddress(DOCUMENT_TEXT), ADDRESS);
  await pool.close();
});

test('a pending promise keeps the process alive and idle threads do not', () => {
  // The child neither exits nor closes the pool: it ends only if idle threads
  // hold nothing of the event loop, and it prints only if the task held it
  // while it ran.
  const script = `require(${JSON.stringify(root)}).promises
    .decryptWallet(process.argv[1], 'pw').then((key) => process.stdout.write(key));`;
  const child = spawnSync(process.execPath, ['-e', script, DOCUMENT_TEXT], {
    encoding: 'utf8',
    timeout: 30000,
  });
  assert.strictEqual(child.error, undefined, 'the child did not exit by itself');
  assert.strictEqual(child.status, 0, child.stderr);
  assert.strictEqual(child.stdout, `0x${KEY}`);
});
