'use strict';
// importKeystoreV3 and exportKeystoreV3: the session module's functions of the
// same names, with the optional arguments filled in and the export options
// checked here, so that the native functions take strings only.
const { invalidType, invalidValue } = require('./invalid-argument');

const KDFS = ['scrypt', 'pbkdf2'];

function importKeystoreV3(session, v3Json, password, newPassword) {
  return session.importKeystoreV3(v3Json, password, newPassword === undefined ? password : newPassword);
}

// The kdf name and the export password of `options`.
function exportOptions(options, password) {
  if (options === undefined) return { kdf: 'scrypt', exportPassword: password };
  if (options === null || typeof options !== 'object') {
    throw invalidType('The "options" argument', 'object', options);
  }
  const { kdf = 'scrypt', password: exportPassword = password } = options;
  if (typeof kdf !== 'string') throw invalidType('The "options.kdf" property', 'string', kdf);
  if (!KDFS.includes(kdf)) throw invalidValue('The "options.kdf" property', "'scrypt' or 'pbkdf2'", kdf);
  if (typeof exportPassword !== 'string') {
    throw invalidType('The "options.password" property', 'string', exportPassword);
  }
  return { kdf, exportPassword };
}

function exportKeystoreV3(session, keystoreJson, password, options) {
  const { kdf, exportPassword } = exportOptions(options, password);
  return session.exportKeystoreV3(keystoreJson, password, kdf, exportPassword);
}

module.exports = { importKeystoreV3, exportKeystoreV3 };
