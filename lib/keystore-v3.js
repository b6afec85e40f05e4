'use strict';
// importKeystoreV3 and exportKeystoreV3: the session module's functions of the
// same names, with the optional arguments filled in and the export options
// checked here, so that the native functions take strings only.
const { invalidType, invalidValue, optionsObject } = require('./arguments');

const KDFS = ['scrypt', 'pbkdf2'];

// The native arguments of importKeystoreV3: the new password defaults to the
// file's.
function importArguments(v3Json, password, newPassword) {
  return [v3Json, password, newPassword === undefined ? password : newPassword];
}

function importKeystoreV3(session, v3Json, password, newPassword) {
  return session.importKeystoreV3(...importArguments(v3Json, password, newPassword));
}

// The kdf name and the export password of `options` (an object that
// optionsObject accepted).
function exportOptions(options, password) {
  const { kdf = 'scrypt', password: exportPassword } = options;
  if (typeof kdf !== 'string') throw invalidType('The "options.kdf" property', 'string', kdf);
  if (!KDFS.includes(kdf)) throw invalidValue('The "options.kdf" property', "'scrypt' or 'pbkdf2'", kdf);
  // Without one, the file's password is the document's, which the native
  // side reads as it reads every password.
  if (exportPassword === undefined) return { kdf, exportPassword: password };
  if (typeof exportPassword !== 'string') {
    throw invalidType('The "options.password" property', 'string', exportPassword);
  }
  return { kdf, exportPassword };
}

// The native arguments of exportKeystoreV3: the kdf's name and the export
// password follow the document and its password.
function exportArguments(keystoreJson, password, options) {
  const { kdf, exportPassword } = exportOptions(optionsObject(options), password);
  return [keystoreJson, password, kdf, exportPassword];
}

function exportKeystoreV3(session, keystoreJson, password, options) {
  return session.exportKeystoreV3(...exportArguments(keystoreJson, password, options));
}

module.exports = { importKeystoreV3, exportKeystoreV3, importArguments, exportArguments };
