'use strict';
// tolvane-vault decrypt: prints the private key sealed in a document (needs --reveal).
const vault = require('../../index.js');
const { INPUT_RULES } = require('../help');
const { documentAndPassword } = require('../documents');
const { PASSWORD_FILE, KEYSTORE_FILE, DERIVING } = require('../options');
const { withProgress } = require('../progress-bar');
const { UsageError } = require('../usage-error');

module.exports = {
  name: 'decrypt',
  options: { reveal: { type: 'boolean' }, ...PASSWORD_FILE },
  positionals: KEYSTORE_FILE,
  help: `Usage: tolvane-vault decrypt FILE|- --reveal [--password-file FILE]

Opens the keystore document FILE ("-" reads it from standard input) with its
password and prints the private key ("0x" and 64 hexadecimal digits) to
standard output.

Options:
  --reveal              required: confirms that the private key may be
                        printed (a terminal's scrollback, a log or a shell
                        history of the output can keep it)
  --password-file FILE  read the password from the first line of FILE
                        (required when the document comes from standard input)
  -h, --help            show this help

${INPUT_RULES}

Examples:
  tolvane-vault decrypt wallet.json --reveal
  tolvane-vault decrypt wallet.json --reveal --password-file pass.txt
`,
  async run({ values, positionals }) {
    if (!values.reveal) {
      throw new UsageError(
        'decrypt prints the private key to standard output, where a terminal, its ' +
          'scrollback or a log can keep it; pass --reveal to confirm',
        'decrypt',
      );
    }
    const { document, password } = await documentAndPassword('decrypt', positionals[0], values);
    const key = await withProgress(DERIVING, (onProgress) =>
      vault.promises.decryptWallet(document, password, { onProgress }),
    );
    process.stdout.write(`${key}\n`);
  },
};
