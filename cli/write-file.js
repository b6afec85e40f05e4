'use strict';
// Writes a keystore file so that it is either absent or complete, readable by
// its owner only, never replaces an existing file unless asked to, and is the
// very file this process wrote (not one another user slipped in its place).
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { failure, fileError } = require('./file-error');
const { checkOutputPath, checkChainUnchanged, existsError } = require('./output-path');

const { O_WRONLY, O_CREAT, O_EXCL, O_NOFOLLOW } = fs.constants;

// Errors of link() that mean "this file system has no hard links", where the
// no-overwrite rule falls back to a check before the rename.
const NO_HARD_LINKS = new Set(['EPERM', 'ENOTSUP', 'EOPNOTSUPP', 'ENOSYS']);

// True when the name `at` (not following a symbolic link) is the file open
// on `fd`.
function isOurs(fd, at) {
  const ours = fs.fstatSync(fd);
  let there;
  try {
    there = fs.lstatSync(at);
  } catch {
    return false;
  }
  return there.dev === ours.dev && there.ino === ours.ino;
}

function removeIfOurs(fd, at) {
  if (!isOurs(fd, at)) return;
  try {
    fs.unlinkSync(at);
  } catch {
    // Already gone, or the directory became unwritable: nothing more to do.
  }
}

function syncDirectory(directory) {
  let fd;
  try {
    fd = fs.openSync(directory, 'r');
    fs.fsyncSync(fd);
  } catch {
    // Some platforms and file systems cannot sync a directory; the data
    // itself was synced before the rename.
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// Moves the temporary file to `target`, the path of the user's `file`: with
// rename() under `force`, else with link(), which fails if the name exists,
// so that no file that appeared after the first check is overwritten.
function place(temporary, target, file, force) {
  if (force) {
    fs.renameSync(temporary, target);
    return;
  }
  try {
    fs.linkSync(temporary, target);
  } catch (error) {
    if (error.code === 'EEXIST') throw existsError(file);
    if (!NO_HARD_LINKS.has(error.code)) throw error;
    checkOutputPath(file, false);
    fs.renameSync(temporary, target);
  }
}

// Writes `text` to `file` with mode 0600: into a new temporary file in the
// same directory (created with O_EXCL), synced, then moved into place. The
// descriptor stays open until the name `file` is shown to lead to the file it
// wrote, and the directories above it to be the ones checked before; otherwise
// an error with code ESWAPPED is thrown and every file is left where it is
// (a foreign one untouched, ours for the user to find). Without `force` an
// existing file (or symbolic link) at `file` is left alone and an error with
// code EEXIST is thrown.
// `beforePlace(temporaryPath)`, when given, runs between the writing and the
// moving into place; tests use it to act as another user of the directory.
function writeFileAtomic(file, text, { force = false, beforePlace } = {}) {
  const { target, chain } = checkOutputPath(file, force);
  const directory = path.dirname(target);
  const temporary = path.join(
    directory,
    `.${path.basename(target)}.${crypto.randomBytes(6).toString('hex')}.tmp`,
  );
  let fd;
  try {
    fd = fs.openSync(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0o600);
  } catch (error) {
    throw fileError('write', file, error);
  }
  try {
    fs.fchmodSync(fd, 0o600); // the umask may have taken bits away
    fs.writeFileSync(fd, text);
    fs.fsyncSync(fd);
    if (beforePlace) beforePlace(temporary);
    place(temporary, target, file, force);
    if (!isOurs(fd, target)) {
      throw failure(
        `${file} is not the file that was written: someone else replaced it while it was ` +
          'being put in place; it was left as found and must not be used',
        'ESWAPPED',
      );
    }
    if (!force) removeIfOurs(fd, temporary);
    // Not removed if it is: under --force it may be the only copy of the key.
    checkChainUnchanged(chain, file);
  } catch (error) {
    removeIfOurs(fd, temporary);
    throw fileError('write', file, error);
  } finally {
    fs.closeSync(fd);
  }
  syncDirectory(directory);
}

module.exports = { writeFileAtomic };
