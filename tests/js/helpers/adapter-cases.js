'use strict';
// The cases that the adapters sign, written once in a neutral form and given
// to each library in its own: ethers' TransactionRequest and viem's
// TransactionSerializable. adapters.test.js signs each through the adapter and
// through the library's own wallet of the same key, and compares the bytes.

const ADDRESS_A = '0x8ba1f109551bD432803012645Ac136ddd64DBA72';
const ADDRESS_B = '0x00000000000000000000000000000000000000ff';
const MAX_UINT256 = 2n ** 256n - 1n;
const ACCESS_LIST = [
  { address: ADDRESS_A, storageKeys: ['0x' + '00'.repeat(31) + '01', '0x' + 'ab'.repeat(32)] },
  { address: ADDRESS_B, storageKeys: [] },
];
const BLOB_HASHES = ['0x01' + '11'.repeat(31), '0x01' + '22'.repeat(31)];
// Two authorizations in a type-4 transaction, signed by the library's wallet.
const AUTHORIZATIONS = [
  { address: ADDRESS_A, chainId: 1n, nonce: 7n },
  { address: ADDRESS_B, chainId: 0n, nonce: 0n }, // chain 0: valid on every chain
];

const fees = { maxFeePerGas: 3_000_000_000n, maxPriorityFeePerGas: 1_000_000_000n };

// type: 0 legacy, 1 EIP-2930, 2 EIP-1559, 3 EIP-4844, 4 EIP-7702.
const TRANSACTIONS = [
  { name: 'legacy with EIP-155', type: 0, chainId: 1, nonce: 0, to: ADDRESS_A, value: 1n, gas: 21000n, gasPrice: 20_000_000_000n },
  { name: 'legacy, zero value, calldata', type: 0, chainId: 1, nonce: 9, to: ADDRESS_A, value: 0n, gas: 50000n, gasPrice: 1n, data: '0xdeadbeef' },
  { name: 'legacy, contract creation', type: 0, chainId: 1, nonce: 1, to: null, value: 0n, gas: 100000n, gasPrice: 2n, data: '0x6000600055' },
  { name: 'EIP-2930 with an access list', type: 1, chainId: 1, nonce: 2, to: ADDRESS_A, value: 5n, gas: 60000n, gasPrice: 7n, accessList: ACCESS_LIST },
  { name: 'EIP-1559, maximum value', type: 2, chainId: 1, nonce: 3, to: ADDRESS_B, value: MAX_UINT256, gas: 21000n, ...fees },
  { name: 'EIP-1559, chainId above 2^32', type: 2, chainId: 2 ** 40 + 5, nonce: 4, to: ADDRESS_A, value: 10n ** 18n, gas: 21000n, ...fees },
  { name: 'EIP-1559, contract creation with an access list', type: 2, chainId: 31337, nonce: 5, to: null, value: 0n, gas: 300000n, ...fees, data: '0x600a600c600039600a6000f3', accessList: ACCESS_LIST },
  { name: 'EIP-4844 with two blob hashes', type: 3, chainId: 1, nonce: 6, to: ADDRESS_A, value: 0n, gas: 100000n, ...fees, maxFeePerBlobGas: 10n, blobVersionedHashes: BLOB_HASHES, accessList: ACCESS_LIST },
  { name: 'EIP-7702 with two authorizations', type: 4, chainId: 1, nonce: 7, to: ADDRESS_A, value: 0n, gas: 100000n, ...fees, authorizations: AUTHORIZATIONS },
  { name: 'EIP-7702, chainId above 2^32, access list', type: 4, chainId: 2 ** 40 + 5, nonce: 8, to: ADDRESS_B, value: 1n, gas: 90000n, ...fees, accessList: ACCESS_LIST, authorizations: AUTHORIZATIONS.slice(0, 1) },
];

const VIEM_TYPES = ['legacy', 'eip2930', 'eip1559', 'eip4844', 'eip7702'];

// An ethers TransactionRequest; `signedAuthorizations` are ethers' Authorizations.
function ethersTransaction(tx, signedAuthorizations) {
  const request = { type: tx.type, chainId: BigInt(tx.chainId), nonce: tx.nonce, to: tx.to, value: tx.value, gasLimit: tx.gas };
  if (tx.gasPrice !== undefined) request.gasPrice = tx.gasPrice;
  if (tx.maxFeePerGas !== undefined) Object.assign(request, { maxFeePerGas: tx.maxFeePerGas, maxPriorityFeePerGas: tx.maxPriorityFeePerGas });
  if (tx.data !== undefined) request.data = tx.data;
  if (tx.accessList !== undefined) request.accessList = tx.accessList;
  if (tx.blobVersionedHashes !== undefined) Object.assign(request, { blobVersionedHashes: tx.blobVersionedHashes, maxFeePerBlobGas: tx.maxFeePerBlobGas });
  if (tx.authorizations !== undefined) request.authorizationList = signedAuthorizations;
  return request;
}

// A viem TransactionSerializable; `signedAuthorizations` are viem's.
function viemTransaction(tx, signedAuthorizations) {
  const request = { type: VIEM_TYPES[tx.type], chainId: tx.chainId, nonce: tx.nonce, value: tx.value, gas: tx.gas };
  if (tx.to !== null) request.to = tx.to;
  if (tx.gasPrice !== undefined) request.gasPrice = tx.gasPrice;
  if (tx.maxFeePerGas !== undefined) Object.assign(request, { maxFeePerGas: tx.maxFeePerGas, maxPriorityFeePerGas: tx.maxPriorityFeePerGas });
  if (tx.data !== undefined) request.data = tx.data;
  if (tx.accessList !== undefined) request.accessList = tx.accessList;
  if (tx.blobVersionedHashes !== undefined) Object.assign(request, { blobVersionedHashes: tx.blobVersionedHashes, maxFeePerBlobGas: tx.maxFeePerBlobGas });
  if (tx.authorizations !== undefined) request.authorizationList = signedAuthorizations;
  return request;
}

// EIP-712 typed data: { name, domain, types (without EIP712Domain), primaryType, message }.
const TYPED_DATA = [
  {
    name: 'the EIP-712 Mail example',
    domain: { name: 'Ether Mail', version: '1', chainId: 1, verifyingContract: '0xCcCCccccCCCCcCCCCCCcCcCccCcCCCcCcccccccC' },
    types: {
      Person: [{ name: 'name', type: 'string' }, { name: 'wallet', type: 'address' }],
      Mail: [{ name: 'from', type: 'Person' }, { name: 'to', type: 'Person' }, { name: 'contents', type: 'string' }],
    },
    primaryType: 'Mail',
    message: {
      from: { name: 'Cow', wallet: '0xCD2a3d9F938E13CD947Ec05AbC7FE734Df8DD826' },
      to: { name: 'Bob', wallet: '0xbBbBBBBbbBBBbbbBbbBbbbbBBbBbbbbBbBbbBBbB' },
      contents: 'Hello, Bob!',
    },
  },
  {
    name: 'nested struct arrays',
    domain: { name: 'Groups', chainId: 31337, salt: '0x' + '5a'.repeat(32) },
    types: {
      Member: [{ name: 'who', type: 'address' }, { name: 'tags', type: 'string[]' }],
      Group: [{ name: 'title', type: 'string' }, { name: 'members', type: 'Member[]' }, { name: 'grid', type: 'uint8[2][]' }],
      Registry: [{ name: 'groups', type: 'Group[]' }],
    },
    primaryType: 'Registry',
    message: {
      groups: [
        { title: 'a', members: [{ who: ADDRESS_A, tags: ['x', 'y'] }, { who: ADDRESS_B, tags: [] }], grid: [[1, 2], [3, 4]] },
        { title: 'empty', members: [], grid: [] },
      ],
    },
  },
  {
    name: 'bytes, bool, intN and uintN fields',
    domain: { name: 'Fields', version: '2', chainId: 2 ** 40 + 5 },
    types: {
      Fields: [
        { name: 'data', type: 'bytes' },
        { name: 'word', type: 'bytes32' },
        { name: 'short', type: 'bytes1' },
        { name: 'flag', type: 'bool' },
        { name: 'negative', type: 'int8' },
        { name: 'wide', type: 'int256' },
        { name: 'small', type: 'uint16' },
        { name: 'largest', type: 'uint256' },
      ],
    },
    primaryType: 'Fields',
    message: {
      data: '0x', word: '0x' + 'ee'.repeat(32), short: '0x7f', flag: true,
      negative: -128n, wide: -(2n ** 255n), small: 65535n, largest: MAX_UINT256,
    },
  },
];

// Messages: { name, text } or { name, bytes } (a Uint8Array).
const MESSAGES = [
  { name: 'text', text: 'Grüße, 世界 🙂' },
  { name: 'the empty string', text: '' },
  { name: 'bytes', bytes: new Uint8Array([0, 1, 2, 0x19, 0xff]) },
  { name: 'bytes that read as text', bytes: new TextEncoder().encode('0x1234') },
];

const AUTHORIZATION_REQUESTS = [
  { name: 'chain 1', address: ADDRESS_A, chainId: 1n, nonce: 0n },
  { name: 'any chain (0), the largest safe nonce', address: ADDRESS_B, chainId: 0n, nonce: 2n ** 53n - 1n },
  { name: 'chainId above 2^32', address: ADDRESS_A, chainId: 2n ** 40n + 5n, nonce: 1n },
];

module.exports = { TRANSACTIONS, TYPED_DATA, MESSAGES, AUTHORIZATION_REQUESTS, ethersTransaction, viemTransaction };
