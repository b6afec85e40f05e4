'use strict';
// The package's operations, one row each. The entries (index.js, index.mjs),
// the pools (./pool.js) and the test fixtures are made from this list, so
// that an operation is added here and nowhere else in JavaScript; index.d.ts
// declares the same list by hand, and a test holds the two together.
//
// A row holds:
//   name       the JavaScript name, of the synchronous function and of the
//              pool's method;
//   module     'wallet' (tolvane_vault.node, loaded with the entry, its
//              functions exported as they are) or 'session'
//              (tolvane_vault_session.node, loaded on first use);
//   native     the module's function that runs it synchronously;
//   arguments  in order, each { name, kind } with kind 'text' (a string),
//              'optional text' (a string, or undefined for its default) or
//              'options' (an optional settings object); a pool's method
//              takes the same, its task options merged into the 'options'
//              argument or added after the others;
//   returns    'text', 'signer' (a Signer, ./signer.js) or 'nothing';
//   pooled     whether the pools run it as a task;
//   call       for a session operation whose arguments are checked or
//              completed here: call(session, ...arguments), the synchronous
//              function (without one, the native function itself);
//   nativeArguments  for a pooled one whose native arguments differ from
//              its JavaScript ones: (positional arguments, options) to the
//              strings that the task reads.
const { loadAddon, loadSession } = require('./addon');
const keystoreV3 = require('./keystore-v3');
const signer = require('./signer');

function argument(name, kind) {
  return Object.freeze({ name, kind });
}

const text = (name) => argument(name, 'text');
const optionalText = (name) => argument(name, 'optional text');
const options = argument('options', 'options');

function row(name, module, args, more = {}) {
  return Object.freeze({
    name,
    module,
    native: name,
    arguments: Object.freeze(args),
    returns: 'text',
    pooled: true,
    ...more,
  });
}

// The wallet rows are in the order of the wallet module's export table,
// which the entry keeps.
const OPERATIONS = Object.freeze([
  row('createWallet', 'wallet', [text('password')]),
  row('importWallet', 'wallet', [text('privateKeyHex'), text('password')]),
  row('decryptWallet', 'wallet', [text('keystoreJson'), text('password')]),
  row('hardenProcess', 'wallet', [], { returns: 'nothing', pooled: false }),
  row('getWalletAddress', 'wallet', [text('keystoreJson')]),
  row('changePassword', 'session', [text('keystoreJson'), text('oldPassword'), text('newPassword')]),
  row('importKeystoreV3', 'session', [text('v3Json'), text('password'), optionalText('newPassword')], {
    call: keystoreV3.importKeystoreV3,
    nativeArguments: (args) => keystoreV3.importArguments(...args),
  }),
  row('exportKeystoreV3', 'session', [text('keystoreJson'), text('password'), options], {
    call: keystoreV3.exportKeystoreV3,
    nativeArguments: (args, settings) => keystoreV3.exportArguments(...args, settings),
  }),
  row('unlockWallet', 'session', [text('keystoreJson'), text('password'), options], {
    native: 'unlockSigner',
    returns: 'signer',
    call: signer.unlockWallet,
  }),
]);

const BY_NAME = new Map(OPERATIONS.map((operation) => [operation.name, operation]));

// Returns the row of the operation `name`.
function operationNamed(name) {
  return BY_NAME.get(name);
}

// The number of arguments of `operation` that come before its options (all of
// them, for one without options): a pool's task options follow them.
function positionalCount(operation) {
  return operation.arguments.filter((arg) => arg.kind !== 'options').length;
}

// Returns the synchronous function of `operation`, as the entry exports it:
// the wallet module's own function, or one that loads the session module on
// first use (so that a process that only opens documents starts as fast as
// one without it) and passes exactly its declared arguments (undefined for a
// missing one, as before the native function reads them).
function synchronousFunction(operation) {
  if (operation.module === 'wallet') return loadAddon()[operation.native];
  const count = operation.arguments.length;
  const call = operation.call ?? ((session, ...args) => session[operation.native](...args));
  const run = {
    [operation.name](...given) {
      return call(loadSession(), ...Array.from({ length: count }, (_, index) => given[index]));
    },
  }[operation.name];
  Object.defineProperty(run, 'length', { value: count });
  return run;
}

module.exports = { OPERATIONS, operationNamed, positionalCount, synchronousFunction };
