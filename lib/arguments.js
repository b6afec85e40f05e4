'use strict';
// Node-style refusals of arguments: an error of Node's own type and code,
// whose message names the argument and describes a rejected value by its
// type alone, never by its content (it may be a password).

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
    throw codedError(
      TypeError,
      'ERR_INVALID_ARG_TYPE',
      `The "options" argument must be of type object. ${received(options)}`,
    );
  }
  return options;
}

module.exports = { codedError, received, optionsObject };
