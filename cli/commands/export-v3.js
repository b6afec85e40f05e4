'use strict';
// tolvane-vault export-v3: writes a document's key as a standard v3 keystore file.
const vault = require('../../index.js');
const { INPUT_RULES } = require('../help');
const {
  readDocument,
  refuseStdinWithoutPasswordFile,
  documentPassword,
  deliverFile,
} = require('../documents');
const { gatherSecrets } = require('../inputs');
const { OUT, PASSWORD_FILE, KEYSTORE_FILE, DERIVING } = require('../options');
const { checkOutputPath } = require('../output-path');
const { checkPasswordForm, choosePasswordForm } = require('../password-form');
const { withProgress } = require('../progress-bar');
const { newSecret } = require('../secrets');
const { UsageError } = require('../usage-error');

const KDFS = ['scrypt', 'pbkdf2'];

module.exports = {
  name: 'export-v3',
  options: {
    ...OUT,
    kdf: { type: 'string', text: true },
    'password-form': { type: 'string', text: true },
    ...PASSWORD_FILE,
    'export-password-file': { type: 'string' },
  },
  positionals: KEYSTORE_FILE,
  help: `Usage: tolvane-vault export-v3 FILE|- [--out FILE [--force]] [--kdf pbkdf2]
                            [--password-form nfkc|as-given]
                            [--password-file FILE] [--export-password-file FILE]

Opens the keystore document FILE ("-" reads it from standard input) with its
password and writes the same key as a standard (Web3 Secret Storage v3)
keystore file that other wallets open: AES-128-CTR under scrypt (n=262144,
r=8, p=1) or PBKDF2-HMAC-SHA-256 (c=262144), printed to standard output or
written to --out. The key is never printed, and never becomes text in this
process.

Options:
  --out FILE                   write the v3 file to FILE (mode 0600, written
                               atomically) instead of standard output; FILE's
                               directory and those above it must be yours or
                               root's, and not writable by other users unless
                               sticky (as /tmp is)
  --force                      replace FILE if it exists
  --kdf scrypt|pbkdf2          the v3 file's key derivation (default scrypt)
  --password-form nfkc|as-given
                               for a v3 file's password that Unicode NFKC
                               normalization changes (full-width letters, a
                               decomposed accent): seal it under the
                               normalized form, which ethers and MetaMask
                               use, or as typed, which geth uses; without
                               it such a password is asked about at a
                               terminal and refused elsewhere
  --password-file FILE         read the document's password from the first
                               line of FILE (required when the document comes
                               from standard input)
  --export-password-file FILE  read the v3 file's password from the first
                               line of FILE
  -h, --help                   show this help

${INPUT_RULES}
At a prompt the v3 file's password is asked twice and both must match; an
empty one is refused at once. When both come from standard input, line 1 is
the document's password and line 2 the v3 file's; when only one does, it is
line 1.

Examples:
  tolvane-vault export-v3 wallet.json --out backup-v3.json
  tolvane-vault export-v3 wallet.json --kdf pbkdf2 --out backup-v3.json
  tolvane-vault export-v3 wallet.json --password-form nfkc --out backup-v3.json
`,
  async run({ values, positionals }) {
    const kdf = values.kdf ?? 'scrypt';
    if (!KDFS.includes(kdf)) {
      throw new UsageError("--kdf takes 'scrypt' (the default) or 'pbkdf2'", 'export-v3');
    }
    checkPasswordForm(values['password-form'], 'export-v3');
    if (values.out !== undefined) checkOutputPath(values.out, values.force);
    refuseStdinWithoutPasswordFile(positionals[0], values, 'export-v3', 'the document', 'the password');
    const document = await readDocument(positionals[0]);
    const { password, exportPassword } = await gatherSecrets(
      [
        documentPassword(document, values),
        newSecret({
          name: 'exportPassword',
          noun: 'the password of the v3 file',
          file: values['export-password-file'],
          prompt: 'Password for the v3 file: ',
          confirm: 'Repeat password for the v3 file: ',
        }),
      ],
      { command: 'export-v3' },
    );
    const passwordForm = await choosePasswordForm(exportPassword, values['password-form'], {
      command: 'export-v3',
    });
    const options = { kdf, password: exportPassword };
    if (passwordForm !== undefined) options.passwordForm = passwordForm;
    const file = await withProgress(DERIVING, (onProgress) =>
      vault.promises.exportKeystoreV3(document, password, { ...options, onProgress }),
    );
    // The file's own address: 40 hex digits that this package wrote.
    deliverFile(file, values, () => `0x${JSON.parse(file).address}`);
  },
};
