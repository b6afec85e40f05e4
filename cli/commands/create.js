'use strict';
// tolvane-vault create: makes a new random private key and seals it under a password.
const vault = require('../../index.js');
const { INPUT_RULES } = require('../help');
const { deliverDocument } = require('../documents');
const { gatherSecrets } = require('../inputs');
const { OUT, PASSWORD_FILE, DERIVING } = require('../options');
const { checkOutputPath } = require('../output-path');
const { withProgress } = require('../progress-bar');
const { sealingPassword } = require('../secrets');

module.exports = {
  name: 'create',
  options: { ...OUT, ...PASSWORD_FILE },
  positionals: { count: 0 },
  help: `Usage: tolvane-vault create [--out FILE [--force]] [--password-file FILE]

Makes a new random private key, seals it under a password and prints the
keystore document to standard output, or writes it to FILE.

Options:
  --out FILE            write the document to FILE (mode 0600, written
                        atomically) instead of standard output; FILE's
                        directory and those above it must be yours or
                        root's, and not writable by other users unless
                        sticky (as /tmp is)
  --force               replace FILE if it exists (without it, an existing
                        file is never touched)
  --password-file FILE  read the password from the first line of FILE
  -h, --help            show this help

${INPUT_RULES}
At a prompt the password is asked twice and both must match; an empty one is
refused at once. On standard input the password is line 1.

Examples:
  tolvane-vault create --out wallet.json
  tolvane-vault create --password-file pass.txt > wallet.json
`,
  async run({ values }) {
    if (values.out !== undefined) checkOutputPath(values.out, values.force);
    const { password } = await gatherSecrets([sealingPassword(values)], { command: 'create' });
    deliverDocument(
      await withProgress(DERIVING, (onProgress) => vault.promises.createWallet(password, { onProgress })),
      values,
    );
  },
};
