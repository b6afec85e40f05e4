'use strict';
// Errors about files in words that name the user's path, in place of Node's
// "EISDIR: illegal operation on a directory, read" (which names neither the
// file nor, for a temporary file, anything the user gave).

const REASONS = {
  ENOENT: 'no such file or directory',
  EISDIR: 'it is a directory',
  ENOTDIR: 'a part of the path is not a directory',
  EACCES: 'permission denied',
  EPERM: 'operation not permitted',
  EROFS: 'the file system is read-only',
  ENOSPC: 'no space left on the device',
  EDQUOT: 'the disk quota is used up',
  ELOOP: 'too many levels of symbolic links',
  ENAMETOOLONG: 'the name is too long',
};

// An Error with `message` and `code`.
function failure(message, code) {
  const error = new Error(message);
  error.code = code;
  return error;
}

// Rewords the system error `error`, met while trying to `action` (a verb such
// as 'read') the user's `file`. Other errors (those without a `syscall`, such
// as the tool's own) pass through unchanged.
function fileError(action, file, error) {
  if (error === null || typeof error !== 'object' || typeof error.syscall !== 'string') {
    return error;
  }
  const reason = REASONS[error.code] ?? error.code;
  return failure(`cannot ${action} ${file}: ${reason}`, error.code);
}

module.exports = { failure, fileError };
