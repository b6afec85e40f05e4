'use strict';
// Checks made on an --out FILE before any password is asked for, and again
// right before and after the file is written: the user hears about a path
// that cannot work at once, under the name they gave, not after a slow
// derivation, and a file is never left in a directory that someone else
// controls.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { failure, fileError } = require('./file-error');
const { isPrivateGroup } = require('./private-group');

const { W_OK, X_OK } = fs.constants;
const STICKY = 0o1000; // S_ISVTX, which fs.constants does not provide
// On Windows a directory's mode bits are made up from its read-only
// attribute (0666 or 0444) and its owner reads as 0: who may create, rename
// or replace files in it is its ACL's business, and a new file inherits that
// ACL. There the path is used as given, and only its existence is checked.
const MODE_SHOWS_SHARING = process.platform !== 'win32';

function existsError(file) {
  const error = new Error(`${file} already exists; pass --force to replace it`);
  error.code = 'EEXIST';
  return error;
}

function unsafe(file, why) {
  return failure(`refusing to write ${file}: ${why}`, 'EUNSAFEDIR');
}

function octal(mode) {
  return (mode & 0o7777).toString(8).padStart(4, '0');
}

// The user whose files these are: the effective one, as the kernel sees it.
// A uid without an entry in the user database (as containers run) has no
// name, and so no group of its own.
function currentUser() {
  const uid = process.geteuid();
  let username;
  try {
    username = os.userInfo().username;
  } catch {
    username = undefined;
  }
  return { uid, username };
}

// Throws unless the directory `at` (`stats`, its lstat) could be changed by
// nobody but the user and root, as OpenSSH asks of the directories above its
// files: owned by the user or root, and writable by nobody else, except
// through the sticky bit (as /tmp has: others may add files but not rename or
// remove ours) or a group that is the user's own. `role` says how `at`
// relates to `file`.
function checkOwnership(at, stats, file, role, user) {
  if (stats.uid !== user.uid && stats.uid !== 0) {
    throw unsafe(
      file,
      `${role} ${at} is owned by another user (uid ${stats.uid}), who could rename or replace ` +
        'the file; choose a directory that you or root own',
    );
  }
  const others = stats.mode & 0o002;
  const group = stats.mode & 0o020;
  if ((others === 0 && group === 0) || (stats.mode & STICKY) !== 0) return;
  if (others === 0 && user.username !== undefined && isPrivateGroup(stats.gid, user.uid, user.username)) {
    return;
  }
  const name = user.username ?? `uid ${user.uid}`;
  const who =
    others !== 0
      ? 'all users'
      : `its group (gid ${stats.gid}), which is not a group of ${name} alone (one named ` +
        `${name} in /etc/group, with no other member)`;
  throw unsafe(
    file,
    `${role} ${at} is writable by ${who}, mode ${octal(stats.mode)} without the sticky bit, so ` +
      `another user could swap the file while it is written; run 'chmod go-w ${at}', or choose ` +
      'a directory that only you can write, or one with the sticky bit such as /tmp',
  );
}

function lookupError(error, file, directory) {
  if (error.code === 'ENOENT') {
    return failure(`cannot write ${file}: the directory ${directory} does not exist`, 'ENOENT');
  }
  if (error.code === 'ENOTDIR') {
    return failure(`cannot write ${file}: a part of ${directory} is not a directory`, 'ENOTDIR');
  }
  if (error.code === 'EACCES') {
    return failure(`cannot write ${file}: permission denied to look into ${directory}`, 'EACCES');
  }
  return fileError('write', file, error);
}

// The directory `directory` (where `file` goes) with symbolic links resolved,
// and the chain from it up to the root: [{ at, dev, ino }], the directory
// first (empty on Windows, where the ACLs decide). Throws unless the directory exists and this process can create
// files in it, and (where modes tell) unless every directory of the chain is
// safe by checkOwnership.
function safeDirectory(directory, file) {
  let real;
  let stats;
  try {
    real = MODE_SHOWS_SHARING ? fs.realpathSync(directory) : path.resolve(directory);
    stats = fs.statSync(real);
  } catch (error) {
    throw lookupError(error, file, directory);
  }
  if (!stats.isDirectory()) {
    throw failure(`cannot write ${file}: ${directory} is not a directory`, 'ENOTDIR');
  }
  try {
    fs.accessSync(real, W_OK | X_OK);
  } catch (error) {
    const why = error.code === 'EROFS' ? 'is on a read-only file system' : 'is not writable by you';
    throw failure(`cannot write ${file}: the directory ${directory} ${why}`, error.code);
  }
  const chain = [];
  if (!MODE_SHOWS_SHARING) return { directory: real, chain };
  const user = currentUser();
  for (let at = real; ; at = path.dirname(at)) {
    const link = chain.length === 0 ? stats : fs.lstatSync(at);
    checkOwnership(at, link, file, chain.length === 0 ? 'the directory' : 'the parent directory', user);
    chain.push({ at, dev: link.dev, ino: link.ino });
    if (path.dirname(at) === at) break;
  }
  return { directory: real, chain };
}

// Throws unless every directory of `chain` (from safeDirectory) is still the
// one that was checked: a directory renamed away and another put in its
// place would have received the file.
function checkChainUnchanged(chain, file) {
  for (const { at, dev, ino } of chain) {
    let now;
    try {
      now = fs.lstatSync(at);
    } catch {
      now = undefined;
    }
    if (now === undefined || !now.isDirectory() || now.dev !== dev || now.ino !== ino) {
      throw failure(
        `${file} may not be where you expect: the directory ${at} was replaced while the file ` +
          'was written, so the file went wherever that name led; check that directory, find the ' +
          'file and write it again',
        'ESWAPPED',
      );
    }
  }
}

// Throws the error that writing `file` would give: its directory is missing,
// unwritable or not safe (see checkOwnership), `file` is a directory, or it
// exists and `force` is not set. Returns { target, chain }: the path to
// write (in the directory with its links resolved) and the chain of
// directories above it (see safeDirectory).
function checkOutputPath(file, force) {
  const { directory, chain } = safeDirectory(path.dirname(file), file);
  const target = path.join(directory, path.basename(file));
  let stats;
  try {
    stats = fs.lstatSync(target);
  } catch (error) {
    if (error.code === 'ENOENT') return { target, chain };
    throw fileError('write', file, error);
  }
  if (stats.isDirectory()) throw failure(`cannot write ${file}: it is a directory`, 'EISDIR');
  if (!force) throw existsError(file);
  return { target, chain };
}

module.exports = { checkOutputPath, checkChainUnchanged, existsError };
