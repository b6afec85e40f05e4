'use strict';
// Node-style argument errors (TypeError with ERR_INVALID_ARG_TYPE or
// ERR_INVALID_ARG_VALUE) that never show a rejected secret.
const { inspect } = require('node:util');

function codedError(ErrorType, code, message) {
  const error = new ErrorType(message);
  error.code = code;
  return error;
}

// What a rejected value was, by its type alone: never its content.
function received(value) {
  if (value === null) return 'Received null';
  if (typeof value === 'function') return 'Received a function';
  if (typeof value === 'object') {
    let name;
    try {
      name = Object.getPrototypeOf(value)?.constructor?.name;
    } catch {
      // A proxy or a getter that throws: the error about the argument wins.
    }
    return typeof name === 'string' && name !== '' ? `Received an instance of ${name}` : 'Received an object';
  }
  return `Received type ${typeof value}`;
}

// `what` ('The "options" argument', 'The "options.kdf" property') must be of
// `type`; the value is described by its type only.
function invalidType(what, type, value) {
  return codedError(TypeError, 'ERR_INVALID_ARG_TYPE', `${what} must be of type ${type}. ${received(value)}`);
}

// `what` must be `rule`; the value is shown, so only for values that are no
// secret.
function invalidValue(what, rule, value) {
  return codedError(
    TypeError,
    'ERR_INVALID_ARG_VALUE',
    `${what} must be ${rule}. Received ${inspect(value, { maxStringLength: 40 })}`,
  );
}

module.exports = { invalidType, invalidValue };
