'use strict';
// The package entry: the operations of lib/operations.js as synchronous
// functions (the wallet module's five as they are; changePassword, the
// standard v3 file functions and unlockWallet's Signer from the session
// module, loaded on first use), `promises` (the same operations on a shared
// pool of native threads) and `createPool` for a pool of one's own.
const { OPERATIONS, synchronousFunction } = require('./lib/operations');
const { createPool } = require('./lib/pool');

const functions = {};
for (const operation of OPERATIONS) functions[operation.name] = synchronousFunction(operation);

module.exports = {
  ...functions,
  promises: createPool(),
  createPool,
};
