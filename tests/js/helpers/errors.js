'use strict';
// What a call threw, and the one check of the addon's errors: plain Errors
// (not a subclass) with an exact `message` and a `code`, GenericFailure for
// an operation's refusal, StringExpected and the like for a rejected argument.
const assert = require('node:assert');

// Returns what `call` threw; fails the test if it returned.
function thrownBy(call) {
  try {
    call();
  } catch (error) {
    return error;
  }
  assert.fail('expected a throw');
}

// Asserts that `call` throws a plain Error with this message (a string, or a
// RegExp it must match) and this code.
function assertVaultError(call, message, code = 'GenericFailure') {
  const error = thrownBy(call);
  assert.strictEqual(Object.getPrototypeOf(error), Error.prototype, String(error));
  if (message instanceof RegExp) assert.match(error.message, message);
  else assert.strictEqual(error.message, message);
  assert.strictEqual(error.code, code, error.message);
}

module.exports = { thrownBy, assertVaultError };
