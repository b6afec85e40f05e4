'use strict';
// Node-style refusals of arguments: an error of Node's own type and code,
// whose message names the argument and describes a rejected value by its
// type alone, never by its content (it may be a password).

const { inspect } = require('node:util');

function codedError(ErrorType, code, message) {
  const error = new ErrorType(message);
  error.code = code;
  return error;
}

// What a rejected value was, by its type alone.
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

// `options`, or an empty object for undefined; anything but an object (a
// function or null included) is refused.
function optionsObject(options) {
  if (options === undefined) return {};
  if (options === null || typeof options !== 'object') {
    throw invalidType('The "options" argument', 'object', options);
  }
  return options;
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

module.exports = { codedError, received, optionsObject, invalidType, invalidValue };
