'use strict';
// The peer libraries of the adapter subpaths (ethers, viem): optional peer
// dependencies that only their own subpath loads, so that an app of the core
// functions installs neither. A peer that is not installed is reported in one
// line that says what to do, with the code Node gives a missing module.

function missingPeer(subpath, name, code) {
  const error = new Error(`tolvane-vault/${subpath} needs the package '${name}' (npm install ${name})`);
  error.code = code;
  return error;
}

// Whether `error` (from resolving `name`) says that `name` itself is absent,
// rather than something it needs in turn.
function isAbsent(error, name) {
  return (error?.code === 'MODULE_NOT_FOUND' || error?.code === 'ERR_MODULE_NOT_FOUND') &&
    String(error.message).includes(`'${name}'`);
}

// The CommonJS exports of each of `specifiers` (the package `name` and its
// subpaths), or the one-line error when `name` is not installed.
function requirePeer(subpath, name, specifiers) {
  try {
    require.resolve(name);
  } catch (error) {
    if (isAbsent(error, name)) throw missingPeer(subpath, name, 'MODULE_NOT_FOUND');
    throw error;
  }
  return specifiers.map((specifier) => require(specifier));
}

module.exports = { missingPeer, isAbsent, requirePeer };
