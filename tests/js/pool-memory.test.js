'use strict';
// A pool's settings: `threads` and the memory budget, each checked at once
// with one rule, and tasks started while the working memory that their
// documents ask for fits the budget, in the order they came.
const { test } = require('node:test');
const assert = require('node:assert');
const os = require('node:os');
const path = require('node:path');
const { DOCUMENT } = require('../../fixtures');

const root = path.join(__dirname, '..', '..');
const vault = require(root);

// Documents whose derivations take 2^23 units of work (about two seconds):
// long enough to see by their progress which tasks run at once, and stopped
// long before they end. Each names its memory: what scrypt maps for it,
// 128 * r * (N + p + 2) bytes. (They open to nothing: these are not the
// parameters DOCUMENT was sealed with.)
function slowDocument(n, r, p) {
  const kdfparams = { ...DOCUMENT.crypto.kdfparams, n, r, p };
  return { text: JSON.stringify({ ...DOCUMENT, crypto: { ...DOCUMENT.crypto, kdfparams } }), memory: 128 * r * (n + p + 2) };
}
const SHARE = slowDocument(4096, 8, 256); // 4.3 MiB
const LARGE = slowDocument(8192, 8, 128); // 8.1 MiB
const TINY = slowDocument(4096, 1, 2048); // 0.8 MiB

// Starts decryptWallet of `document` on `pool` and follows it.
function follow(pool, { text: document }) {
  const controller = new AbortController();
  const task = { progress: 0, settled: false, abort: () => controller.abort() };
  let progressed;
  const progress = new Promise((resolve) => (progressed = resolve));
  task.outcome = pool
    .decryptWallet(document, 'pw', {
      signal: controller.signal,
      onProgress: () => {
        task.progress++;
        progressed();
      },
    })
    .then(
      () => 'resolved',
      (error) => (error.name === 'AbortError' ? error.name : error.code),
    )
    .finally(() => (task.settled = true));
  task.started = progress;
  return task;
}

// Resolves once `task` has reported progress `count` times.
async function progressOf(task, count) {
  await task.started;
  while (task.progress < count && !task.settled) await new Promise((resolve) => setTimeout(resolve, 10));
}

test('tasks start while their memory fits the budget, in the order they came', async () => {
  // Room for two shares and a tiny one.
  const pool = vault.createPool({ threads: 4, memory: 2 * SHARE.memory + TINY.memory + 1024 });
  try {
    const [a, b, c] = [follow(pool, SHARE), follow(pool, SHARE), follow(pool, SHARE)];
    // a and b run side by side; c, which would need a third share, waits
    // however long they run.
    await Promise.all([progressOf(a, 3), progressOf(b, 3)]);
    assert.strictEqual(c.progress, 0);
    a.abort();
    await c.started; // a's share is free: c starts
    assert.strictEqual(a.settled, true);
    assert.strictEqual(await a.outcome, 'AbortError');
    // A task that would fit waits behind one that does not.
    const large = follow(pool, LARGE);
    const tiny = follow(pool, TINY);
    await progressOf(b, b.progress + 3);
    assert.strictEqual(large.progress + tiny.progress, 0);
    // A larger budget lets them start beside the running ones.
    const memory = 2 * SHARE.memory + LARGE.memory + TINY.memory;
    assert.strictEqual(pool.configure({ memory }).memory, memory);
    await Promise.all([large.started, tiny.started]);
    for (const task of [b, c, large, tiny]) task.abort();
    assert.deepStrictEqual(
      await Promise.all([b, c, large, tiny].map((task) => task.outcome)),
      ['AbortError', 'AbortError', 'AbortError', 'AbortError'],
    );
  } finally {
    await pool.close();
  }
});

test('a task larger than the whole budget runs alone; aborting a queued one rejects at once', async () => {
  const pool = vault.createPool({ threads: 4, memory: 1 });
  try {
    const [a, b, c] = [follow(pool, TINY), follow(pool, TINY), follow(pool, TINY)];
    await progressOf(a, 3);
    assert.strictEqual(b.progress + c.progress, 0);
    // b leaves the queue at once, while a still runs: it does not wait for
    // its turn to learn that it was stopped.
    b.abort();
    assert.strictEqual(await b.outcome, 'AbortError');
    assert.strictEqual(a.settled, false);
    assert.strictEqual(b.progress, 0);
    a.abort();
    await c.started;
    c.abort();
    assert.deepStrictEqual(await Promise.all([a.outcome, c.outcome]), ['AbortError', 'AbortError']);
  } finally {
    await pool.close();
  }
});

test('default settings: a thread per core, half the memory or the process limit', () => {
  const pool = vault.createPool();
  assert.strictEqual(pool.threads, Math.min(4096, os.availableParallelism()));
  const limit = process.constrainedMemory();
  const half = Math.floor(os.totalmem() / 2);
  assert.strictEqual(pool.memory, limit > 0 ? Math.min(half, limit) : half);
  assert.deepStrictEqual(vault.promises.configure({}), {
    threads: vault.promises.threads,
    memory: vault.promises.memory,
  });
});

test('threads and memory: one rule, checked at once, nothing changed on a refusal', async () => {
  const refused = {
    threads: [0, -1, 1.5, '2', NaN, Infinity, 4097, 5000, null],
    memory: [0, -1, 0.5, '1', NaN, Infinity, 2 ** 53, null],
  };
  const pool = vault.createPool({ threads: 2, memory: 2 ** 30 });
  try {
    assert.strictEqual(await pool.getWalletAddress(JSON.stringify(DOCUMENT)), DOCUMENT.address);
    for (const [name, values] of Object.entries(refused)) {
      for (const value of values) {
        const expected = { name: 'RangeError', code: 'ERR_OUT_OF_RANGE', message: new RegExp(`^tolvane-vault: ${name} must be an integer from 1 to `) };
        assert.throws(() => vault.createPool({ [name]: value }), expected, `${name}: ${String(value)}`);
        // Another setting of the same call is not applied either.
        const other = name === 'threads' ? { memory: 2 ** 20 } : { threads: 1 };
        assert.throws(() => pool.configure({ ...other, [name]: value }), expected, `${name}: ${String(value)}`);
        assert.deepStrictEqual(pool.configure({}), { threads: 2, memory: 2 ** 30 });
      }
    }
    // The ends of the ranges are taken, by the native pool too.
    assert.deepStrictEqual(pool.configure({ threads: 4096, memory: 2 ** 53 - 1 }), { threads: 4096, memory: 2 ** 53 - 1 });
    assert.deepStrictEqual(pool.configure({ threads: 1, memory: 1 }), { threads: 1, memory: 1 });
    assert.strictEqual(await pool.getWalletAddress(JSON.stringify(DOCUMENT)), DOCUMENT.address);
    const widest = vault.createPool({ threads: 4096, memory: 2 ** 53 - 1 });
    assert.strictEqual(await widest.getWalletAddress(JSON.stringify(DOCUMENT)), DOCUMENT.address);
    await widest.close();
  } finally {
    await pool.close();
  }
});
