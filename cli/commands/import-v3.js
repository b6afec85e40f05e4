'use strict';
// tolvane-vault import-v3: seals the key of a standard v3 keystore file as a document.
const vault = require('../../index.js');
const { INPUT_RULES } = require('../help');
const { readDocument, refuseStdinWithoutPasswordFile, deliverDocument } = require('../documents');
const { gatherSecrets } = require('../inputs');
const { OUT, PASSWORD_FILE, NEW_PASSWORD_FILE, KEYSTORE_FILE, DERIVING } = require('../options');
const { checkOutputPath } = require('../output-path');
const { withProgress } = require('../progress-bar');
const { documentGivenAsV3, refusal } = require('../refusal');
const { newPassword } = require('../secrets');

// True when `text` is a document of this package, which the user may have
// taken for a v3 file (both are JSON with "version": 3).
function isDocument(text) {
  try {
    vault.getWalletAddress(text);
    return true;
  } catch {
    return false;
  }
}

module.exports = {
  name: 'import-v3',
  options: { ...OUT, ...PASSWORD_FILE, ...NEW_PASSWORD_FILE },
  positionals: KEYSTORE_FILE,
  help: `Usage: tolvane-vault import-v3 FILE|- [--out FILE [--force]]
                            [--password-file FILE] [--new-password-file FILE]

Opens the standard (Web3 Secret Storage v3) keystore file FILE, as other
wallets, node clients and ethers write it ("-" reads it from standard input),
with its password and seals the same key under a new password as a keystore
document of this tool, printed to standard output or written to --out. The
key is never printed, and never becomes text in this process.

Options:
  --out FILE                write the document to FILE (mode 0600, written
                            atomically) instead of standard output; FILE's
                            directory and those above it must be yours or
                            root's, and not writable by other users unless
                            sticky (as /tmp is)
  --force                   replace FILE if it exists
  --password-file FILE      read the v3 file's password from the first line
                            of FILE (required when the v3 file comes from
                            standard input)
  --new-password-file FILE  read the new password from the first line of FILE
  -h, --help                show this help

${INPUT_RULES}
At a prompt the new password is asked twice and both must match; an empty one
is refused at once. When both come from standard input, line 1 is the v3
file's password and line 2 the new one; when only one does, it is line 1.

Examples:
  tolvane-vault import-v3 UTC--2024-01-01T00-00-00Z--abcd.json --out wallet.json
`,
  async run({ values, positionals }) {
    const source = positionals[0];
    refuseStdinWithoutPasswordFile(source, values, 'import-v3', 'the v3 file', 'its password');
    if (values.out !== undefined) checkOutputPath(values.out, values.force);
    const file = await readDocument(source);
    if (isDocument(file)) throw documentGivenAsV3();
    const { password, newPassword: sealing } = await gatherSecrets(
      [
        {
          name: 'password',
          noun: 'the password of the v3 file',
          file: values['password-file'],
          prompt: 'Password of the v3 file: ',
        },
        newPassword(values),
      ],
      { command: 'import-v3' },
    );
    let document;
    try {
      document = await withProgress(DERIVING, (onProgress) =>
        vault.promises.importKeystoreV3(file, password, sealing, { onProgress }),
      );
    } catch (error) {
      throw refusal(error, file, 'v3');
    }
    deliverDocument(document, values);
  },
};
