'use strict';
// Reading what the user names as input, within a size that no keystore file
// or password comes near: a device such as /dev/zero, or a huge file, is
// refused instead of filling the memory, and a FIFO is not waited on.
const fs = require('node:fs');
const { failure, fileError } = require('./file-error');

const LIMIT = 16 * 1024 * 1024;
const LIMIT_TEXT = '16 MiB';
// Opening a FIFO for reading waits for a writer; with O_NONBLOCK it returns
// at once, and fstat then tells what it is. No effect on a regular file.
const OPEN_FLAGS = fs.constants.O_RDONLY | (fs.constants.O_NONBLOCK ?? 0);

function tooLarge(what) {
  return failure(
    `cannot read ${what}: it holds more than ${LIMIT_TEXT}, far more than any keystore file or ` +
      'password; check that it is the right input',
    'EFBIG',
  );
}

// Reads from `fd` until its end, or throws (naming `what`) once it gives more
// than the limit: a regular file may grow after it was measured.
function readUpToLimit(fd, what) {
  const chunks = [];
  let total = 0;
  try {
    for (;;) {
      const chunk = Buffer.alloc(Math.min(64 * 1024, LIMIT + 1 - total));
      const count = fs.readSync(fd, chunk, 0, chunk.length, null);
      if (count === 0) break;
      chunks.push(chunk.subarray(0, count));
      total += count;
      if (total > LIMIT) throw tooLarge(what);
    }
    return Buffer.concat(chunks);
  } finally {
    for (const chunk of chunks) chunk.fill(0);
  }
}

// The bytes of the user's `file`. Unless `regularOnly` is false, anything
// but a regular file (a device, FIFO, socket or directory) is refused; with
// it false (files of secrets, which a shell's <(…) hands over as a pipe),
// only a directory is.
function readInputFile(file, { regularOnly = true } = {}) {
  let fd;
  try {
    fd = fs.openSync(file, regularOnly ? OPEN_FLAGS : 'r');
    const stats = fs.fstatSync(fd);
    if (stats.isDirectory()) throw failure(`cannot read ${file}: it is a directory`, 'EISDIR');
    if (regularOnly && !stats.isFile()) {
      throw failure(
        `cannot read ${file}: it is not a regular file (a device, FIFO or socket); ` +
          'give a file, or - for standard input',
        'EINVAL',
      );
    }
    if (stats.isFile() && stats.size > LIMIT) throw tooLarge(file);
    return readUpToLimit(fd, file);
  } catch (error) {
    throw fileError('read', file, error);
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// Resolves with the bytes of `stream` up to its end; rejects once it gives
// more than the limit.
async function readStreamLimited(stream, what) {
  const chunks = [];
  let total = 0;
  try {
    for await (const chunk of stream) {
      chunks.push(chunk);
      total += chunk.length;
      if (total > LIMIT) throw tooLarge(what);
    }
    return Buffer.concat(chunks);
  } finally {
    for (const chunk of chunks) if (Buffer.isBuffer(chunk)) chunk.fill(0);
  }
}

module.exports = { readInputFile, readStreamLimited, LIMIT };
