'use strict';
// Checks made on an --out FILE before any password is asked for, and again
// right before the file is written: the user hears about a path that cannot
// work at once, under the name they gave, not after a slow derivation.
const fs = require('node:fs');
const path = require('node:path');
const { failure, fileError } = require('./file-error');

const { W_OK, X_OK } = fs.constants;
const STICKY = 0o1000; // S_ISVTX, which fs.constants does not provide
// On Windows a directory's mode bits are made up from its read-only
// attribute (0666 or 0444) and tell nothing of other users: who may create,
// rename or replace files in it is its ACL's business, and a new file
// inherits that ACL.
const MODE_SHOWS_SHARING = process.platform !== 'win32';

function existsError(file) {
  const error = new Error(`${file} already exists; pass --force to replace it`);
  error.code = 'EEXIST';
  return error;
}

// Throws unless `directory` exists, is a directory this process can create
// files in, and is not shared: in a directory that other users can write,
// without the sticky bit, any of them can rename or replace the temporary
// file between its writing and its linking into place.
function checkDirectory(directory, file) {
  let stats;
  try {
    stats = fs.statSync(directory);
  } catch (error) {
    if (error.code === 'ENOENT') {
      throw failure(`cannot write ${file}: the directory ${directory} does not exist`, 'ENOENT');
    }
    if (error.code === 'ENOTDIR') {
      throw failure(`cannot write ${file}: a part of ${directory} is not a directory`, 'ENOTDIR');
    }
    if (error.code === 'EACCES') {
      throw failure(`cannot write ${file}: permission denied to look into ${directory}`, 'EACCES');
    }
    throw fileError('write', file, error);
  }
  if (!stats.isDirectory()) {
    throw failure(`cannot write ${file}: ${directory} is not a directory`, 'ENOTDIR');
  }
  try {
    fs.accessSync(directory, W_OK | X_OK);
  } catch (error) {
    const why = error.code === 'EROFS' ? 'is on a read-only file system' : 'is not writable by you';
    throw failure(`cannot write ${file}: the directory ${directory} ${why}`, error.code);
  }
  const shared = MODE_SHOWS_SHARING ? stats.mode & 0o022 : 0;
  if (shared !== 0 && (stats.mode & STICKY) === 0) {
    const who = stats.mode & 0o002 ? 'all users' : 'its group';
    throw failure(
      `refusing to write ${file}: the directory ${directory} is writable by ${who} ` +
        `(mode ${(stats.mode & 0o7777).toString(8).padStart(4, '0')}) without the sticky bit, ` +
        'so another user could swap the file while it is written; choose a directory ' +
        'that only you can write, or one with the sticky bit such as /tmp',
      'EUNSAFEDIR',
    );
  }
}

// Throws the error that writing `file` would give: its directory is missing,
// unwritable or shared without the sticky bit, `file` is a directory, or it
// exists and `force` is not set.
function checkOutputPath(file, force) {
  checkDirectory(path.dirname(file), file);
  let stats;
  try {
    stats = fs.lstatSync(file);
  } catch (error) {
    if (error.code === 'ENOENT') return;
    throw fileError('write', file, error);
  }
  if (stats.isDirectory()) throw failure(`cannot write ${file}: it is a directory`, 'EISDIR');
  if (!force) throw existsError(file);
}

module.exports = { checkOutputPath, existsError };
