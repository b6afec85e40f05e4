'use strict';
// Writes a keystore file so that it is either absent or complete, readable by
// its owner only, and never replaces an existing file unless asked to.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const { O_WRONLY, O_CREAT, O_EXCL } = fs.constants;

// Errors of link() that mean "this file system has no hard links", where the
// no-overwrite rule falls back to a check before the rename.
const NO_HARD_LINKS = new Set(['EPERM', 'ENOTSUP', 'EOPNOTSUPP', 'ENOSYS']);

function existsError(file) {
  const error = new Error(`${file} already exists; pass --force to replace it`);
  error.code = 'EEXIST';
  return error;
}

// Throws the error that writing would give if `file` exists and `force` is
// not set; lets a command refuse before any slow work.
function checkWritable(file, force) {
  if (force) return;
  let exists = true;
  try {
    fs.lstatSync(file);
  } catch (error) {
    if (error.code !== 'ENOENT') throw error;
    exists = false;
  }
  if (exists) throw existsError(file);
}

function unlinkQuietly(file) {
  try {
    fs.unlinkSync(file);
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

// Writes `text` to `file` with mode 0600: into a new temporary file in the
// same directory (created with O_EXCL), synced, then moved into place. Without
// `force` an existing file (or symbolic link) at `file` is left alone and an
// error with code EEXIST is thrown.
function writeFileAtomic(file, text, { force = false } = {}) {
  const directory = path.dirname(path.resolve(file));
  const temporary = path.join(
    directory,
    `.${path.basename(file)}.${crypto.randomBytes(6).toString('hex')}.tmp`,
  );
  const fd = fs.openSync(temporary, O_WRONLY | O_CREAT | O_EXCL, 0o600);
  try {
    try {
      fs.fchmodSync(fd, 0o600); // the umask may have taken bits away
      fs.writeFileSync(fd, text);
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    if (force) {
      fs.renameSync(temporary, file);
    } else {
      try {
        // link() fails if the name exists, so no other writer is overwritten
        // even if one appeared after checkWritable.
        fs.linkSync(temporary, file);
      } catch (error) {
        if (error.code === 'EEXIST') throw existsError(file);
        if (!NO_HARD_LINKS.has(error.code)) throw error;
        checkWritable(file, false);
        fs.renameSync(temporary, file);
      }
      unlinkQuietly(temporary);
    }
  } catch (error) {
    unlinkQuietly(temporary);
    throw error;
  }
  syncDirectory(directory);
}

module.exports = { writeFileAtomic, checkWritable };
