'use strict';
// tolvane-vault address: prints the address recorded in a keystore document.
const { readDocument, shownAddress } = require('../documents');
const { KEYSTORE_FILE } = require('../options');

module.exports = {
  name: 'address',
  options: {},
  positionals: KEYSTORE_FILE,
  help: `Usage: tolvane-vault address FILE|-

Prints the address recorded in the keystore document FILE ("-" reads the
document from standard input). Needs no password.

Options:
  -h, --help  show this help

Example:
  tolvane-vault address wallet.json
`,
  async run({ positionals }) {
    const document = await readDocument(positionals[0]);
    const address = shownAddress(document);
    if (address === undefined) {
      throw new Error(
        "the document's address is not \"0x\" and 40 hexadecimal digits; it is not printed, " +
          'as it could hold terminal control sequences',
      );
    }
    process.stdout.write(`${address}\n`);
  },
};
