'use strict';
// The adapters on a real chain: anvil on loopback (helpers/anvil.js), one of
// its funded development keys imported with importWallet for each adapter.
// Through each: value transfers of types 0, 1 and 2 (receipts and balances),
// a contract deployed from the bytecode below that recovers the vault's
// address on chain from an EIP-712 signature, a call that sends a
// transaction to it, and an EIP-7702 authorization applied by a type-4
// transaction (the account's code becomes the delegation designator).
//
// Skipped when anvil is absent, unless TOLVANE_REQUIRE_ANVIL=1 (as in
// scripts/test.sh): then its absence fails.
const { test } = require('node:test');
const assert = require('node:assert');
const ethers = require('ethers');
const viem = require('viem');
const { anvil: anvilChain } = require('viem/chains');
const vault = require('../../index.js');
const { VaultSigner } = require('../../ethers');
const { unlockVaultAccount } = require('../../viem');
const { anvilProgram, startAnvil } = require('./helpers/anvil.js');

// Runtime code: returns ecrecover of the four ABI words after any 4-byte
// selector (hash, v, r, s), through the precompile at 0x01.
//   60 80  PUSH1 0x80        size
//   60 04  PUSH1 0x04        skip the selector
//   60 00  PUSH1 0x00        to memory 0
//   37     CALLDATACOPY
//   60 20  PUSH1 0x20        retSize
//   60 80  PUSH1 0x80        retOffset
//   60 80  PUSH1 0x80        argsSize
//   60 00  PUSH1 0x00        argsOffset
//   60 01  PUSH1 0x01        the ecrecover precompile
//   5a     GAS
//   fa     STATICCALL
//   50     POP               (a failed recovery leaves zero: address 0)
//   60 20  PUSH1 0x20
//   60 80  PUSH1 0x80
//   f3     RETURN            memory[0x80..0xa0]: the address, left-padded
const RUNTIME_CODE = '0x60806004600037602060806080600060015afa5060206080f3';
// Init code: copies the 25 runtime bytes after these 12 to memory and returns them.
//   60 19 PUSH1 25   60 0c PUSH1 12   60 00 PUSH1 0   39 CODECOPY
//   60 19 PUSH1 25   60 00 PUSH1 0    f3 RETURN
const BYTECODE = '0x6019600c60003960196000f3' + RUNTIME_CODE.slice(2);
const ABI = ['function recover(bytes32 hash, uint8 v, bytes32 r, bytes32 s) returns (address)'];
const VIEM_ABI = viem.parseAbi(ABI);

const TYPED = {
  domain: { name: 'Chain test', version: '1', chainId: 31337 },
  types: { Order: [{ name: 'owner', type: 'address' }, { name: 'amount', type: 'uint256' }] },
  primaryType: 'Order',
};

const program = anvilProgram();
const required = process.env.TOLVANE_REQUIRE_ANVIL === '1';
const skip = program === undefined && !required
  ? 'anvil is not installed (scripts/install-test-deps.sh puts it in the tools cache)'
  : false;

// A document of `key` (hex) at the standard cost, as an app would have it.
function importKey(key) {
  return vault.importWallet(key, 'chain test password');
}

const designator = (address) => `0xef0100${address.slice(2).toLowerCase()}`;

test('the adapters on anvil: transfers, a deployment, an on-chain recovery, a contract call and EIP-7702', { skip, timeout: 120000 }, async (t) => {
  assert.ok(program !== undefined, 'TOLVANE_REQUIRE_ANVIL=1, but anvil is not installed: run scripts/install-test-deps.sh');
  assert.strictEqual(RUNTIME_CODE.length, 2 + 2 * 25);
  const started = Date.now();
  const node = await startAnvil(program);
  try {
    assert.ok(node.keys.length >= 4, 'anvil printed its development keys');
    const recipient = ethers.computeAddress(`0x${node.keys[3]}`);
    await t.test('through ethers', async () => {
      const provider = new ethers.JsonRpcProvider(node.url, 31337, { staticNetwork: true, pollingInterval: 50 });
      try {
        const signer = await VaultSigner.unlock(importKey(node.keys[1]), 'chain test password', { provider });
        assert.strictEqual(signer.address, ethers.computeAddress(`0x${node.keys[1]}`));
        // Counted here: ethers caches a repeated request for a moment, so a
        // nonce it asks for right after a transaction may be the one before.
        let nonce = await signer.getNonce();
        for (const type of [0, 1, 2]) {
          const response = await signer.sendTransaction({ type, to: recipient, value: 1000n + BigInt(type), nonce: nonce++ });
          const receipt = await response.wait();
          assert.strictEqual(receipt.status, 1);
          assert.strictEqual(receipt.from, signer.address);
          assert.strictEqual(receipt.type, type);
          // Read at the blocks around the transaction, for the same reason.
          const balanceAt = (who, block) => provider.getBalance(who, block);
          const block = receipt.blockNumber;
          assert.strictEqual(await balanceAt(recipient, block), (await balanceAt(recipient, block - 1)) + 1000n + BigInt(type));
          assert.strictEqual(await balanceAt(signer.address, block),
            (await balanceAt(signer.address, block - 1)) - 1000n - BigInt(type) - receipt.fee);
          t.diagnostic(`ethers type ${type}: ${receipt.hash}`);
        }
        const contract = await new ethers.ContractFactory(ABI, BYTECODE, signer).deploy({ nonce: nonce++ });
        const deployment = await contract.deploymentTransaction().wait();
        assert.strictEqual(deployment.status, 1);
        assert.strictEqual(await provider.getCode(await contract.getAddress()), RUNTIME_CODE);
        t.diagnostic(`ethers deployment: ${deployment.hash}`);

        const value = { owner: recipient, amount: 42n };
        const signature = ethers.Signature.from(await signer.signTypedData(TYPED.domain, TYPED.types, value));
        const digest = ethers.TypedDataEncoder.hash(TYPED.domain, TYPED.types, value);
        assert.strictEqual(await contract.recover.staticCall(digest, signature.v, signature.r, signature.s), signer.address);
        const call = await (await contract.recover(digest, signature.v, signature.r, signature.s, { nonce: nonce++ })).wait();
        assert.strictEqual(call.status, 1);
        t.diagnostic(`ethers contract call: ${call.hash}`);

        // The sender's own authorization: its nonce is the transaction's plus one.
        const authorization = await signer.authorize({ address: await contract.getAddress(), nonce: nonce + 1 });
        const delegation = await (await signer.sendTransaction({
          type: 4, to: signer.address, authorizationList: [authorization], nonce,
        })).wait();
        assert.strictEqual(delegation.status, 1);
        assert.strictEqual(delegation.type, 4);
        assert.strictEqual(await provider.getCode(signer.address), designator(await contract.getAddress()));
        t.diagnostic(`ethers type 4: ${delegation.hash}`);
        signer.lock();
      } finally {
        provider.destroy();
      }
    });
    await t.test('through viem', async () => {
      const account = await unlockVaultAccount(importKey(node.keys[2]), 'chain test password');
      assert.strictEqual(account.address, viem.getAddress(ethers.computeAddress(`0x${node.keys[2]}`)));
      const transport = viem.http(node.url, { retryCount: 0 });
      const client = viem.createWalletClient({ account, chain: anvilChain, transport, pollingInterval: 50 });
      const chain = viem.createPublicClient({ chain: anvilChain, transport, pollingInterval: 50 });
      const receiptOf = (hash) => chain.waitForTransactionReceipt({ hash, timeout: 10000 });
      for (const type of ['legacy', 'eip2930', 'eip1559']) {
        const before = await chain.getBalance({ address: recipient });
        const receipt = await receiptOf(await client.sendTransaction({ type, to: recipient, value: 2000n }));
        assert.strictEqual(receipt.status, 'success');
        assert.strictEqual(viem.getAddress(receipt.from), account.address);
        assert.strictEqual(receipt.type, type);
        assert.strictEqual(await chain.getBalance({ address: recipient }), before + 2000n);
        t.diagnostic(`viem ${type}: ${receipt.transactionHash}`);
      }
      const deployment = await receiptOf(await client.deployContract({ abi: VIEM_ABI, bytecode: BYTECODE }));
      assert.strictEqual(deployment.status, 'success');
      const address = deployment.contractAddress;
      assert.strictEqual(await chain.getCode({ address }), RUNTIME_CODE);
      t.diagnostic(`viem deployment: ${deployment.transactionHash}`);

      const message = { owner: recipient, amount: 7n };
      const { r, s, v } = viem.parseSignature(await account.signTypedData({ ...TYPED, message }));
      const digest = viem.hashTypedData({ ...TYPED, message });
      const args = [digest, Number(v), r, s];
      const { result } = await chain.simulateContract({ address, abi: VIEM_ABI, functionName: 'recover', args, account });
      assert.strictEqual(result, account.address);
      const call = await receiptOf(await client.writeContract({ address, abi: VIEM_ABI, functionName: 'recover', args }));
      assert.strictEqual(call.status, 'success');
      t.diagnostic(`viem writeContract: ${call.transactionHash}`);

      const authorization = await client.signAuthorization({ contractAddress: address, executor: 'self' });
      const delegation = await receiptOf(await client.sendTransaction({ authorizationList: [authorization], to: account.address }));
      assert.strictEqual(delegation.status, 'success');
      assert.strictEqual(delegation.type, 'eip7702');
      assert.strictEqual(await chain.getCode({ address: account.address }), designator(address));
      t.diagnostic(`viem eip7702: ${delegation.transactionHash}`);
    });
  } finally {
    await node.stop();
    t.diagnostic(`anvil part: ${Date.now() - started} ms`);
  }
});
