'use strict';
// The adapter subpaths against the libraries' own wallets of the same key:
// every case of helpers/adapter-cases.js signed through VaultSigner and
// ethers' Wallet, and through toVaultAccount and viem's privateKeyToAccount,
// must give the same signatures and the same serialized transactions. Then
// the locked signer, the refusals, the unlock helpers and the packaging: the
// main entry never loads a peer, and a missing peer fails in one line.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const ethers = require('ethers');
const { privateKeyToAccount } = require('viem/accounts');
const vault = require('../../index.js');
const { VaultSigner } = require('../../ethers');
const { toVaultAccount, unlockVaultAccount } = require('../../viem');
const { KEY, ADDRESS, PASSWORD, DOCUMENT_TEXT } = require('../../fixtures');
const cases = require('./helpers/adapter-cases.js');

const root = path.join(__dirname, '..', '..');
const unlocked = () => vault.unlockWallet(DOCUMENT_TEXT, PASSWORD);

test('VaultSigner signs every case exactly as ethers\' Wallet does', async (t) => {
  const wallet = new ethers.Wallet(`0x${KEY}`);
  const signer = new VaultSigner(unlocked());
  assert.strictEqual(signer.address, wallet.address);
  assert.strictEqual(await signer.getAddress(), ethers.getAddress(ADDRESS));
  assert.strictEqual(signer.publicKey, wallet.signingKey.publicKey);
  const authorizations = cases.TRANSACTIONS[8].authorizations.map((auth) => wallet.authorizeSync(auth));
  let count = 0;
  for (const tx of cases.TRANSACTIONS) {
    const request = cases.ethersTransaction(tx, authorizations);
    const serialized = await signer.signTransaction(request);
    assert.strictEqual(serialized, await wallet.signTransaction(request), tx.name);
    // ethers reads it back as sent by the vault's address, with the same fields.
    const parsed = ethers.Transaction.from(serialized);
    assert.strictEqual(parsed.from, wallet.address, tx.name);
    assert.strictEqual(parsed.type, tx.type, tx.name);
    count++;
  }
  // `from` is checked as the Wallet checks it, in any case of the address.
  const withFrom = { ...cases.ethersTransaction(cases.TRANSACTIONS[0]), from: ADDRESS.toUpperCase().replace('0X', '0x') };
  assert.strictEqual(await signer.signTransaction(withFrom), await wallet.signTransaction(withFrom));
  await assert.rejects(signer.signTransaction({ ...withFrom, from: cases.TRANSACTIONS[0].to }), /transaction from address mismatch/);
  for (const data of cases.TYPED_DATA) {
    assert.strictEqual(
      await signer.signTypedData(data.domain, data.types, data.message),
      await wallet.signTypedData(data.domain, data.types, data.message),
      data.name,
    );
    count++;
  }
  for (const message of cases.MESSAGES) {
    const value = message.text ?? message.bytes;
    assert.strictEqual(await signer.signMessage(value), await wallet.signMessage(value), message.name);
    count++;
  }
  for (const { name, ...request } of cases.AUTHORIZATION_REQUESTS) {
    const ours = await signer.authorize(request);
    const theirs = await wallet.authorize(request);
    assert.deepStrictEqual(
      { ...ours, signature: ours.signature.serialized },
      { ...theirs, signature: theirs.signature.serialized },
      name,
    );
    assert.strictEqual(ethers.verifyAuthorization(request, ours.signature), wallet.address, name);
    count++;
  }
  t.diagnostic(`${count} cases`);
});

test('toVaultAccount signs every case exactly as viem\'s privateKeyToAccount does', async (t) => {
  const { parseTransaction, recoverTransactionAddress } = require('viem');
  const { recoverAuthorizationAddress } = require('viem/utils');
  const reference = privateKeyToAccount(`0x${KEY}`);
  const account = toVaultAccount(unlocked());
  assert.strictEqual(account.address, reference.address);
  assert.strictEqual(account.publicKey, reference.publicKey);
  assert.strictEqual(account.type, 'local');
  const authorizations = await Promise.all(
    cases.TRANSACTIONS[8].authorizations.map(({ address, chainId, nonce }) =>
      reference.signAuthorization({ address, chainId: Number(chainId), nonce: Number(nonce) })),
  );
  let count = 0;
  for (const tx of cases.TRANSACTIONS) {
    const request = cases.viemTransaction(tx, authorizations);
    const serialized = await account.signTransaction(request);
    assert.strictEqual(serialized, await reference.signTransaction(request), tx.name);
    assert.strictEqual(parseTransaction(serialized).type, request.type, tx.name);
    assert.strictEqual(await recoverTransactionAddress({ serializedTransaction: serialized }), reference.address, tx.name);
    count++;
  }
  for (const data of cases.TYPED_DATA) {
    const definition = { domain: data.domain, types: data.types, primaryType: data.primaryType, message: data.message };
    assert.strictEqual(await account.signTypedData(definition), await reference.signTypedData(definition), data.name);
    count++;
  }
  for (const message of cases.MESSAGES) {
    const forms = message.text !== undefined
      ? [message.text]
      : [{ raw: message.bytes }, { raw: Buffer.from(message.bytes).toString('hex').replace(/^/, '0x') }];
    for (const form of forms) {
      assert.strictEqual(await account.signMessage({ message: form }), await reference.signMessage({ message: form }), message.name);
      count++;
    }
  }
  for (const { name, address, chainId, nonce } of cases.AUTHORIZATION_REQUESTS) {
    for (const request of [
      { address, chainId: Number(chainId), nonce: Number(nonce) },
      { contractAddress: address, chainId: Number(chainId), nonce: Number(nonce) },
    ]) {
      const ours = await account.signAuthorization(request);
      assert.deepStrictEqual(ours, await reference.signAuthorization(request), name);
      assert.strictEqual(await recoverAuthorizationAddress({ authorization: ours }), reference.address, name);
      count++;
    }
  }
  const hash = `0x${'ab'.repeat(32)}`;
  assert.strictEqual(await account.sign({ hash }), await reference.sign({ hash }));
  count++;
  t.diagnostic(`${count} cases`);
});

test('a locked signer makes every adapter method reject with ERR_TOLVANE_SIGNER_LOCKED', async () => {
  const signer = unlocked();
  // A provider that fails every request: a locked signer must not get that far.
  const provider = new ethers.JsonRpcProvider('http://127.0.0.1:9', 1, { staticNetwork: true });
  const vaultSigner = new VaultSigner(signer, provider);
  const account = toVaultAccount(signer);
  vaultSigner.lock();
  assert.strictEqual(signer.locked, true);
  assert.strictEqual(vaultSigner.locked, true);
  const tx = cases.TRANSACTIONS[4];
  const calls = {
    'ethers signTransaction': () => vaultSigner.signTransaction(cases.ethersTransaction(tx)),
    'ethers sendTransaction': () => vaultSigner.sendTransaction({ to: tx.to, value: 1n }),
    'ethers signMessage': () => vaultSigner.signMessage('hi'),
    'ethers signTypedData': () => vaultSigner.signTypedData({ name: 'x' }, { A: [{ name: 'a', type: 'bool' }] }, { a: true }),
    'ethers authorize': () => vaultSigner.authorize({ address: tx.to }),
    'viem sign': () => account.sign({ hash: `0x${'00'.repeat(32)}` }),
    'viem signMessage': () => account.signMessage({ message: 'hi' }),
    'viem signTypedData': () => account.signTypedData({ types: {}, primaryType: 'EIP712Domain', domain: {} }),
    'viem signTransaction': () => account.signTransaction(cases.viemTransaction(tx)),
    // Malformed for viem too: the lock is reported first.
    'viem signTransaction, malformed': () => account.signTransaction({ type: 'eip1559', chainId: -1 }),
    'viem signAuthorization': () => account.signAuthorization({ address: tx.to, chainId: 1, nonce: 0 }),
  };
  for (const [name, call] of Object.entries(calls)) {
    await assert.rejects(call, (error) => {
      assert.strictEqual(error.code, 'ERR_TOLVANE_SIGNER_LOCKED', `${name}: ${error.message}`);
      assert.strictEqual(error.message, 'signer is locked: unlock the document again to sign');
      return true;
    }, name);
  }
  // The address stays readable, as the Signer's does.
  assert.strictEqual(await vaultSigner.getAddress(), ethers.getAddress(ADDRESS));
});

test('both adapters checksum the address, whatever the casing the document stored', async () => {
  const { sealDocument } = require('../../fixtures');
  // Every other digit upper-case: it unlocks (casing is not checked), but it is no EIP-55 checksum.
  const mixed = '0x' + [...ADDRESS.slice(2)].map((c, i) => (i % 2 ? c.toUpperCase() : c)).join('');
  const document = JSON.stringify(sealDocument({ plaintext: Buffer.from(KEY, 'hex'), password: PASSWORD, n: 16, r: 1, p: 1, address: mixed }));
  const signer = vault.unlockWallet(document, PASSWORD);
  assert.strictEqual(signer.address, mixed);
  assert.strictEqual(new VaultSigner(signer).address, ethers.getAddress(ADDRESS));
  assert.strictEqual(toVaultAccount(signer).address, ethers.getAddress(ADDRESS));
});

test('connect gives a new VaultSigner over the same Signer; anything but a Signer is refused', async () => {
  const signer = unlocked();
  const offline = new VaultSigner(signer);
  const provider = new ethers.JsonRpcProvider('http://127.0.0.1:9', 1, { staticNetwork: true });
  const connected = offline.connect(provider);
  assert.ok(connected instanceof VaultSigner);
  assert.notStrictEqual(connected, offline);
  assert.strictEqual(connected.provider, provider);
  assert.strictEqual(offline.provider, null);
  connected.lock();
  assert.strictEqual(offline.locked, true, 'the same Signer underneath');
  for (const value of [undefined, null, `0x${KEY}`, new ethers.Wallet(`0x${KEY}`), { address: ADDRESS, signDigest() {} }]) {
    for (const make of [() => new VaultSigner(value), () => toVaultAccount(value)]) {
      assert.throws(make, (error) => error instanceof TypeError && error.code === 'ERR_INVALID_ARG_TYPE' &&
        !error.message.includes(KEY));
    }
  }
});

test('VaultSigner.unlock and unlockVaultAccount unlock on the pool, with its options, and reject as it does', async () => {
  const provider = new ethers.JsonRpcProvider('http://127.0.0.1:9', 1, { staticNetwork: true });
  const fractions = [];
  const signer = await VaultSigner.unlock(DOCUMENT_TEXT, PASSWORD, { provider, onProgress: (f) => fractions.push(f) });
  assert.strictEqual(signer.provider, provider);
  assert.strictEqual(signer.address, ethers.getAddress(ADDRESS));
  assert.strictEqual(fractions.at(-1), 1);
  assert.strictEqual((await VaultSigner.unlock(DOCUMENT_TEXT, PASSWORD)).provider, null);
  const account = await unlockVaultAccount(DOCUMENT_TEXT, PASSWORD, { lockAfterMs: 60000 });
  assert.strictEqual(account.address, ethers.getAddress(ADDRESS));
  for (const unlock of [VaultSigner.unlock, unlockVaultAccount]) {
    await assert.rejects(unlock(DOCUMENT_TEXT, 'wrong'), { message: 'decrypt failed: authentication failed' });
    await assert.rejects(unlock(DOCUMENT_TEXT, PASSWORD, { lockAfterMs: 0 }), { code: 'ERR_OUT_OF_RANGE' });
    await assert.rejects(unlock(DOCUMENT_TEXT, PASSWORD, null), { code: 'ERR_INVALID_ARG_TYPE' });
    await assert.rejects(unlock(DOCUMENT_TEXT, PASSWORD, { signal: AbortSignal.abort() }), { name: 'AbortError' });
  }
});

// A copy of the package's JavaScript in a folder with no node_modules above
// it, with links to the builds: ethers and viem are not installed there.
function packageWithoutPeers() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-no-peers-'));
  for (const entry of ['package.json', 'index.js', 'index.mjs', 'lib', 'ethers', 'viem']) {
    fs.cpSync(path.join(root, entry), path.join(dir, 'tolvane-vault', entry), { recursive: true });
  }
  for (const built of ['build', 'prebuilds']) {
    if (fs.existsSync(path.join(root, built))) fs.symlinkSync(path.join(root, built), path.join(dir, 'tolvane-vault', built));
  }
  return path.join(dir, 'tolvane-vault');
}

function run(args, cwd) {
  return spawnSync(process.execPath, args, { cwd, encoding: 'utf8', timeout: 30000, env: process.env });
}

test('the main entry loads neither peer; a subpath without its peer fails in one line', () => {
  const loaded = run(['-e', `
    require(${JSON.stringify(root)});
    import(${JSON.stringify(path.join(root, 'index.mjs'))}).then(() => {
      const peers = Object.keys(require.cache).filter((file) => /node_modules[\\\\/](ethers|viem)[\\\\/]/.test(file));
      process.stdout.write(JSON.stringify(peers));
    });
  `], root);
  assert.strictEqual(loaded.status, 0, loaded.stderr);
  assert.deepStrictEqual(JSON.parse(loaded.stdout), []);

  const copy = packageWithoutPeers();
  try {
    // The core functions work with neither installed.
    const core = run(['-e', `process.stdout.write(require(${JSON.stringify(copy)}).getWalletAddress(${JSON.stringify(DOCUMENT_TEXT)}))`], copy);
    assert.strictEqual(core.stdout, ADDRESS, core.stderr);
    for (const [name, code, script] of [
      ['ethers', 'MODULE_NOT_FOUND', `require(${JSON.stringify(path.join(copy, 'ethers'))})`],
      ['viem', 'MODULE_NOT_FOUND', `require(${JSON.stringify(path.join(copy, 'viem'))})`],
      ['ethers', 'ERR_MODULE_NOT_FOUND', `import(${JSON.stringify(path.join(copy, 'ethers', 'index.mjs'))}).catch((e) => { console.error(e.message); process.exitCode = e.code === 'ERR_MODULE_NOT_FOUND' ? 3 : 4; })`],
      ['viem', 'ERR_MODULE_NOT_FOUND', `import(${JSON.stringify(path.join(copy, 'viem', 'index.mjs'))}).catch((e) => { console.error(e.message); process.exitCode = e.code === 'ERR_MODULE_NOT_FOUND' ? 3 : 4; })`],
    ]) {
      const child = run(['-e', script], copy);
      const line = `tolvane-vault/${name} needs the package '${name}' (npm install ${name})`;
      assert.ok(child.stderr.includes(line), `${name} ${code}: ${child.stderr}`);
      if (code === 'ERR_MODULE_NOT_FOUND') assert.strictEqual(child.status, 3, child.stderr);
      else assert.match(child.stderr, new RegExp(`code: '${code}'`));
    }
  } finally {
    fs.rmSync(path.dirname(copy), { recursive: true, force: true });
  }
});

test('the ES-module entries give adapters built on the libraries\' ES-module builds', async () => {
  const esmEthers = await import('ethers');
  const { VaultSigner: EsmVaultSigner } = await import('../../ethers/index.mjs');
  const { toVaultAccount: esmToVaultAccount } = await import('../../viem/index.mjs');
  const signer = new EsmVaultSigner(unlocked());
  assert.ok(signer instanceof esmEthers.AbstractSigner);
  const request = cases.ethersTransaction(cases.TRANSACTIONS[4]);
  assert.strictEqual(await signer.signTransaction(request), await new ethers.Wallet(`0x${KEY}`).signTransaction(request));
  const account = esmToVaultAccount(unlocked());
  assert.strictEqual(await account.signMessage({ message: 'esm' }), await privateKeyToAccount(`0x${KEY}`).signMessage({ message: 'esm' }));
});
