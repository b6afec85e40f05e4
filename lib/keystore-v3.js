'use strict';
// importKeystoreV3 and exportKeystoreV3: the session module's functions of the
// same names, with the optional arguments filled in and the export options
// checked here, so that the native functions take strings only.
const { codedError, invalidType, invalidValue, optionsObject } = require('./arguments');

const KDFS = ['scrypt', 'pbkdf2'];

// The forms of a v3 file's password that an export may be asked to use:
// ethers, and MetaMask through it, derive from the NFKC form of what was
// typed; geth from the UTF-8 bytes as they are.
const PASSWORD_FORMS = ['nfkc', 'as-given'];

// `password`'s NFKC form when that differs from it, else '' (and for a
// value that is not a string, which the native side refuses).
function normalizedForm(password) {
  if (typeof password !== 'string') return '';
  const normalized = password.normalize('NFKC');
  return normalized === password ? '' : normalized;
}

// The native arguments of importKeystoreV3: the password, its NFKC form when
// that differs (tried when the password as given fails the file's MAC, as
// for a file that ethers or MetaMask wrote), and the new password, which
// defaults to the file's password as given.
function importArguments(v3Json, password, newPassword) {
  return [v3Json, password, normalizedForm(password), newPassword === undefined ? password : newPassword];
}

function importKeystoreV3(session, v3Json, password, newPassword) {
  return session.importKeystoreV3(...importArguments(v3Json, password, newPassword));
}

// The file's password in the form `passwordForm` asks for. A password that
// NFKC changes (full-width letters, a decomposed accent) would open in one
// kind of wallet and not in the other, so the caller must choose.
function exportPasswordIn(passwordForm, exportPassword) {
  if (passwordForm !== undefined) {
    if (typeof passwordForm !== 'string') {
      throw invalidType('The "options.passwordForm" property', 'string', passwordForm);
    }
    if (!PASSWORD_FORMS.includes(passwordForm)) {
      throw invalidValue('The "options.passwordForm" property', "'nfkc' or 'as-given'", passwordForm);
    }
  }
  const normalized = normalizedForm(exportPassword);
  if (normalized === '' || passwordForm === 'as-given') return exportPassword;
  if (passwordForm === 'nfkc') return normalized;
  throw codedError(
    Error,
    'ERR_TOLVANE_PASSWORD_FORM',
    "The v3 file's password changes under Unicode NFKC normalization, which ethers and MetaMask apply " +
      "and geth does not, so the file would open in only one of them: pass { passwordForm: 'nfkc' } to " +
      "seal it under the normalized form (ethers, MetaMask), or { passwordForm: 'as-given' } to seal " +
      'it under the password exactly as given (geth)',
  );
}

// The kdf name and the export password of `options` (an object that
// optionsObject accepted).
function exportOptions(options, password) {
  const { kdf = 'scrypt', password: exportPassword = password, passwordForm } = options;
  if (typeof kdf !== 'string') throw invalidType('The "options.kdf" property', 'string', kdf);
  if (!KDFS.includes(kdf)) throw invalidValue('The "options.kdf" property', "'scrypt' or 'pbkdf2'", kdf);
  // Without one, the file's password is the document's, which the native
  // side reads as it reads every password.
  if (options.password !== undefined && typeof exportPassword !== 'string') {
    throw invalidType('The "options.password" property', 'string', exportPassword);
  }
  return { kdf, exportPassword: exportPasswordIn(passwordForm, exportPassword) };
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
