'use strict';
// The promises' last argument, { signal, onProgress }; the pool's threads
// being its own (no worker threads, libuv's pool left free); and
// promises.unlockWallet.
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { KEY, ADDRESS, DOCUMENT_TEXT, sealDocument } = require('../../fixtures');

const root = path.join(__dirname, '..', '..');
const vault = require(root);
const { promises } = vault;

// A derivation long enough (n = 2^18, about half a second) to see progress
// and to be stopped halfway.
const standard = JSON.stringify(sealDocument({ plaintext: Buffer.from(KEY, 'hex'), n: 2 ** 18 }));

// Resolves with what `work` rejected with; fails the test if it resolved.
const rejection = (work) =>
  work.then(
    (value) => assert.fail(`resolved with ${String(value)}`),
    (error) => error,
  );

test('onProgress: rising fractions at least 50 ms apart, then 1 once', async () => {
  const seen = [];
  const key = await promises.decryptWallet(standard, 'pw', {
    onProgress: (fraction) => seen.push({ fraction, at: performance.now() }),
  });
  assert.strictEqual(key, `0x${KEY}`);
  assert.ok(seen.length >= 3, `only ${seen.length} calls`);
  assert.strictEqual(seen.at(-1).fraction, 1);
  assert.strictEqual(seen.filter((s) => s.fraction === 1).length, 1);
  for (let i = 1; i < seen.length; i++) {
    assert.ok(seen[i].fraction > seen[i - 1].fraction, JSON.stringify(seen));
    if (i < seen.length - 1) assert.ok(seen[i].at - seen[i - 1].at >= 49.5, JSON.stringify(seen));
  }
  assert.ok(seen[0].fraction > 0 && seen.at(-2).fraction < 1);
});

test('a password change reports its two derivations as one task', async () => {
  const seen = [];
  const changed = await promises.changePassword(standard, 'pw', 'new', {
    onProgress: (fraction) => seen.push(fraction),
  });
  assert.strictEqual(JSON.parse(changed).address, ADDRESS);
  assert.ok(seen.some((f) => f < 0.5) && seen.some((f) => f > 0.5 && f < 1), String(seen));
  assert.deepStrictEqual(seen, [...seen].sort((a, b) => a - b));
});

test('aborting stops the derivation and rejects with an AbortError DOMException', async () => {
  for (const reason of [undefined, new Error('user left')]) {
    const controller = new AbortController();
    const work = promises.decryptWallet(standard, 'pw', {
      signal: controller.signal,
      onProgress: () => controller.abort(reason),
    });
    const error = await rejection(work);
    assert.ok(error instanceof DOMException);
    assert.strictEqual(error.name, 'AbortError');
    assert.strictEqual(error.cause, controller.signal.reason);
  }
  // Every operation that derives stops the same way.
  for (const [name, args] of [
    ['createWallet', ['pw']],
    ['importWallet', [KEY, 'pw']],
    ['changePassword', [standard, 'pw', 'new']],
    ['unlockWallet', [standard, 'pw']],
  ]) {
    const controller = new AbortController();
    const options = { signal: controller.signal, onProgress: () => controller.abort() };
    assert.strictEqual((await rejection(promises[name](...args, options))).name, 'AbortError', name);
  }
});

test('a signal aborted before the call rejects; a later abort changes nothing', async () => {
  const error = await rejection(promises.getWalletAddress(DOCUMENT_TEXT, { signal: AbortSignal.abort() }));
  assert.strictEqual(error.name, 'AbortError');
  // Arguments are checked first, as by the synchronous function.
  const refused = await rejection(promises.decryptWallet(42, 'pw', { signal: AbortSignal.abort() }));
  assert.strictEqual(refused.code, 'StringExpected');
  const controller = new AbortController();
  assert.strictEqual(await promises.getWalletAddress(DOCUMENT_TEXT, { signal: controller.signal }), ADDRESS);
  controller.abort();
});

test('options of the wrong type are refused before any work', async () => {
  const cases = [
    [42, 'ERR_INVALID_ARG_TYPE', /"options" argument/],
    [null, 'ERR_INVALID_ARG_TYPE', /"options" argument/],
    [{ signal: {} }, 'ERR_INVALID_ARG_TYPE', /"options.signal"/],
    [{ signal: 'abort' }, 'ERR_INVALID_ARG_TYPE', /"options.signal"/],
    [{ onProgress: 1 }, 'ERR_INVALID_ARG_TYPE', /"options.onProgress"/],
  ];
  for (const [options, code, message] of cases) {
    const error = await rejection(promises.decryptWallet(DOCUMENT_TEXT, 'pw', options));
    assert.strictEqual(error.name, 'TypeError');
    assert.strictEqual(error.code, code);
    assert.match(error.message, message);
  }
  const range = await rejection(promises.unlockWallet(DOCUMENT_TEXT, 'pw', { lockAfterMs: 0 }));
  assert.strictEqual(range.code, 'ERR_OUT_OF_RANGE');
});

test('a signal that only looks like one is refused before anything is queued', () => {
  // In a child, which must print only the refusals: a queued task would run
  // on (its progress printed) and its last event would throw from native
  // code when it stops listening to the signal.
  const script = `
    const { promises } = require(${JSON.stringify(root)});
    process.on('warning', (warning) => console.log('warning', warning.code));
    const lookalikes = [
      { aborted: false },
      { aborted: false, addEventListener() {}, removeEventListener() {} },
      Object.create(AbortSignal.prototype),
    ];
    (async () => {
      for (const signal of lookalikes) {
        const options = { signal, onProgress: () => console.log('progress') };
        const error = await promises.decryptWallet(process.env.DOC, 'pw', options).catch((e) => e);
        console.log(error.name, error.code);
      }
    })();`;
  const run = spawnSync(process.execPath, ['-e', script], {
    encoding: 'utf8',
    timeout: 60_000,
    env: { ...process.env, DOC: standard },
  });
  assert.strictEqual(run.stderr, '');
  assert.strictEqual(run.stdout, 'TypeError ERR_INVALID_ARG_TYPE\n'.repeat(3));
  assert.strictEqual(run.status, 0);
});

test("a signal's own failure never escapes from a task's event", () => {
  // A signal of another realm is known by its tag and members; one whose
  // removeEventListener throws still settles its task, and the throw comes
  // as an uncaught exception of its own, not from inside a native callback.
  const script = `
    const { promises } = require(${JSON.stringify(root)});
    process.on('warning', (warning) => console.log('warning', warning.code));
    process.on('uncaughtException', (error) => console.log('uncaught', error.message));
    const signal = {
      [Symbol.toStringTag]: 'AbortSignal',
      aborted: false,
      addEventListener() {},
      removeEventListener() { throw new Error('from the signal'); },
    };
    promises.getWalletAddress(process.env.DOC, { signal }).then((address) => console.log(address));`;
  const run = spawnSync(process.execPath, ['-e', script], {
    encoding: 'utf8',
    timeout: 60_000,
    env: { ...process.env, DOC: DOCUMENT_TEXT },
  });
  assert.strictEqual(run.stderr, '');
  assert.deepStrictEqual(run.stdout.trim().split('\n').sort(), [ADDRESS, 'uncaught from the signal'].sort());
  assert.strictEqual(run.status, 0);
});

test('promises.unlockWallet resolves to a Signer like the synchronous one', async () => {
  const digest = '11'.repeat(32);
  const signer = await promises.unlockWallet(DOCUMENT_TEXT, 'pw', { lockAfterMs: 60_000 });
  const same = vault.unlockWallet(DOCUMENT_TEXT, 'pw');
  try {
    assert.strictEqual(signer.address, ADDRESS);
    assert.strictEqual(signer.signDigest(digest), same.signDigest(digest));
  } finally {
    signer.lock();
    same.lock();
  }
  assert.strictEqual(signer.locked, true);
  const refused = await rejection(promises.unlockWallet(DOCUMENT_TEXT, 'wrong'));
  assert.strictEqual(refused.message, 'decrypt failed: authentication failed');
});

// Runs `script` in a child Node.js with `env`, returns its stdout.
function child(script, env = {}) {
  const run = spawnSync(process.execPath, ['-e', script], {
    encoding: 'utf8',
    timeout: 60_000,
    env: { ...process.env, ...env },
  });
  assert.strictEqual(run.status, 0, run.stderr);
  return run.stdout;
}

test('the promises work where no Worker can be started (an Electron renderer)', () => {
  const script = `
    const threads = require('node:worker_threads');
    threads.Worker = class {
      constructor() {
        throw new Error('The V8 platform used by this instance of Node does not support creating Workers');
      }
    };
    const vault = require(${JSON.stringify(root)});
    (async () => {
      const doc = await vault.promises.createWallet('pw');
      const key = await vault.promises.decryptWallet(doc, 'pw');
      const changed = await vault.promises.changePassword(doc, 'pw', 'new');
      const signer = await vault.promises.unlockWallet(changed, 'new');
      process.stdout.write(String(key === vault.decryptWallet(doc, 'pw') && signer.address === JSON.parse(doc).address));
    })();`;
  assert.strictEqual(child(script), 'true');
});

test("derivations leave libuv's thread pool free for file work", () => {
  // With one libuv thread, a derivation on it would hold every file read
  // until it ends; on the pool's own threads, reads finish first.
  const script = `
    const fs = require('node:fs');
    const { promises } = require(${JSON.stringify(root)});
    const order = [];
    const opens = [1, 2].map(() => promises.decryptWallet(process.env.DOC, 'pw').then(() => order.push('open')));
    fs.promises.readFile(${JSON.stringify(path.join(root, 'package.json'))})
      .then(() => fs.promises.stat('.')).then(() => order.push('file'));
    Promise.all(opens).then(() => setImmediate(() => process.stdout.write(order.join(' '))));`;
  assert.strictEqual(child(script, { UV_THREADPOOL_SIZE: '1', DOC: standard }), 'file open open');
});

test('an environment that ends with derivations running or queued ends cleanly', async () => {
  const { Worker } = require('node:worker_threads');
  const { once } = require('node:events');
  // A worker terminated mid-derivation: its pool's tasks are stopped and its
  // threads joined as the environment goes; the process carries on.
  const worker = new Worker(
    `const { parentPort, workerData } = require('node:worker_threads');
     const { promises } = require(${JSON.stringify(root)});
     promises.configure({ threads: 1 });
     for (let i = 0; i < 3; i++) promises.decryptWallet(workerData, 'pw', { onProgress: () => parentPort.postMessage('deriving') });`,
    { eval: true, workerData: standard },
  );
  await once(worker, 'message');
  assert.strictEqual(await worker.terminate(), 1);
  assert.strictEqual(await promises.getWalletAddress(DOCUMENT_TEXT), ADDRESS);
  // process.exit with derivations running.
  const script = `const { promises } = require(${JSON.stringify(root)});
    promises.decryptWallet(process.env.DOC, 'pw', { onProgress: () => process.exit(7) });
    promises.decryptWallet(process.env.DOC, 'pw');`;
  const run = spawnSync(process.execPath, ['-e', script], {
    encoding: 'utf8',
    timeout: 60_000,
    env: { ...process.env, DOC: standard },
  });
  assert.strictEqual(run.status, 7, run.stderr);
  assert.strictEqual(run.stderr, '');
});
