'use strict';
// A mistake in how the tool was called (unknown option, missing argument,
// missing input): reported with a hint to --help and exit status 2.
class UsageError extends Error {
  constructor(message, command) {
    super(message);
    this.name = 'UsageError';
    this.command = command;
  }
}

module.exports = { UsageError };
