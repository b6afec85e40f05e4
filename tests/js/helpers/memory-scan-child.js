'use strict';
// Child of tests/js/memory-scan.test.js: makes one call with the scan's
// secrets, drops the result, reports the document (not secret) as one JSON
// line on stdout, then waits on stdin until the parent has read its memory.
// argv: the call's name, the addon's path, and for the decrypt calls the
// document to open.
const path = require('node:path');
const secrets = require('./scan-secrets.js');

const [call, addonPath, document] = process.argv.slice(2);
const root = path.join(__dirname, '..', '..', '..');

const calls = {
  // Leaves the key's bytes and the password in native memory (Buffers), so
  // that the scan shows it finds what is there.
  leakedOnPurpose: () => {
    globalThis.leaked = [Buffer.from(secrets.keyHex(), 'hex'), Buffer.from(secrets.password())];
  },
  createWallet: () => require(addonPath).createWallet(secrets.password()),
  importWallet: () => require(addonPath).importWallet(`0x${secrets.keyHex()}`, secrets.password()),
  decryptWallet: () => {
    require(addonPath).decryptWallet(document, secrets.password());
  },
  decryptWalletWrong: () => {
    try {
      require(addonPath).decryptWallet(document, secrets.wrongPassword());
    } catch {
      // The refusal is expected; its message holds nothing secret.
    }
  },
  // The pool loads the package's addon (build/Release), as an application's does.
  promisesDecryptWallet: async () => {
    await require(root).promises.decryptWallet(document, secrets.password());
  },
  // Stopped while deriving: the password was read into native memory and
  // must be wiped there all the same.
  promisesDecryptWalletAborted: async () => {
    const controller = new AbortController();
    const work = require(root).promises.decryptWallet(document, secrets.password(), {
      signal: controller.signal,
      onProgress: () => controller.abort(),
    });
    await work.catch((error) => {
      if (error.name !== 'AbortError') throw error;
    });
  },
  // The new password is the scan's second secret text.
  changePassword: () =>
    require(root).changePassword(document, secrets.password(), secrets.wrongPassword()),
  // `document` is a v3 file under the password; the new password is the
  // scan's second secret text.
  importKeystoreV3: () =>
    require(root).importKeystoreV3(document, secrets.password(), secrets.wrongPassword()),
  exportKeystoreV3: () =>
    require(root).exportKeystoreV3(document, secrets.password(), {
      kdf: 'pbkdf2',
      password: secrets.wrongPassword(),
    }),
  promisesImportWallet: () =>
    require(root).promises.importWallet(`0x${secrets.keyHex()}`, secrets.password()),
};

(async () => {
  const sealed = await calls[call]();
  process.stdout.write(`${JSON.stringify({ document: sealed })}\n`);
  process.stdin.resume();
  process.stdin.once('data', () => process.exit(0));
})();
