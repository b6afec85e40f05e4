'use strict';
// tolvane-vault import: seals an existing private key under a password.
const vault = require('../../index.js');
const { INPUT_RULES } = require('../help');
const { deliverDocument } = require('../documents');
const { gatherSecrets } = require('../inputs');
const { checkKeyText, withoutKeyText } = require('../key-text');
const { OUT, PASSWORD_FILE, DERIVING } = require('../options');
const { checkOutputPath } = require('../output-path');
const { withProgress } = require('../progress-bar');
const { sealingPassword } = require('../secrets');

module.exports = {
  name: 'import',
  options: { ...OUT, 'key-file': { type: 'string' }, ...PASSWORD_FILE },
  positionals: { count: 0 },
  help: `Usage: tolvane-vault import [--out FILE [--force]] [--key-file FILE]
                            [--password-file FILE]

Seals an existing private key (64 hexadecimal digits, "0x" optional) under a
password and prints the keystore document to standard output, or writes it
to FILE.

Options:
  --out FILE            write the document to FILE (mode 0600, written
                        atomically) instead of standard output; FILE's
                        directory and those above it must be yours or
                        root's, and not writable by other users unless
                        sticky (as /tmp is)
  --force               replace FILE if it exists
  --key-file FILE       read the private key from the first line of FILE
  --password-file FILE  read the password from the first line of FILE
  -h, --help            show this help

${INPUT_RULES}
At a prompt the key is asked once (and checked at once) and the password
twice (both must match). When both come from standard input, line 1 is the
private key and line 2 the password; when only one does, it is line 1.

Examples:
  tolvane-vault import --key-file key.txt --out wallet.json
  printf '%s\\n%s\\n' "$KEY" "$PASSWORD" | tolvane-vault import > wallet.json
`,
  async run({ values }) {
    if (values.out !== undefined) checkOutputPath(values.out, values.force);
    const { key, password } = await gatherSecrets(
      [
        {
          name: 'key',
          noun: 'the private key',
          file: values['key-file'],
          prompt: 'Private key (hex): ',
          check: checkKeyText,
        },
        sealingPassword(values),
      ],
      { command: 'import' },
    );
    let document;
    try {
      document = await withProgress(DERIVING, (onProgress) =>
        vault.promises.importWallet(key, password, { onProgress }),
      );
    } catch (error) {
      throw withoutKeyText(error);
    }
    deliverDocument(document, values);
  },
};
