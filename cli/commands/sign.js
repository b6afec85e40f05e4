'use strict';
// tolvane-vault sign: signs a message (personal_sign) or a 32-byte digest
// with a document's key.
const vault = require('../../index.js');
const { INPUT_RULES } = require('../help');
const { documentAndPassword } = require('../documents');
const { PASSWORD_FILE, KEYSTORE_FILE, DERIVING } = require('../options');
const { withProgress } = require('../progress-bar');
const { UsageError } = require('../usage-error');

// What signDigest takes; checked here, so that a wrong --digest is a usage
// error like every other wrong option, found before any password is asked.
const DIGEST = /^(0x)?[0-9a-fA-F]{64}$/;

module.exports = {
  name: 'sign',
  options: {
    message: { type: 'string', text: true },
    digest: { type: 'string', text: true },
    ...PASSWORD_FILE,
  },
  positionals: KEYSTORE_FILE,
  help: `Usage: tolvane-vault sign FILE|- (--message TEXT | --digest HEX)
                          [--password-file FILE]

Opens the keystore document FILE ("-" reads it from standard input) with its
password and prints a signature made with its key: "0x", r and s (64
hexadecimal digits each) and v (27 or 28). The key stays in native memory and
is wiped before the tool exits.

Options:
  --message TEXT        sign TEXT's UTF-8 bytes as personal_sign does (the
                        Keccak-256 of "\\x19Ethereum Signed Message:\\n", the
                        byte length and the bytes)
  --digest HEX          sign these 32 bytes (64 hexadecimal digits, "0x"
                        optional) as they are
  --password-file FILE  read the password from the first line of FILE
                        (required when the document comes from standard input)
  -h, --help            show this help

${INPUT_RULES}

Signatures are deterministic (RFC 6979) and low-s.

Examples:
  tolvane-vault sign wallet.json --message 'hello'
  tolvane-vault sign wallet.json --digest 0x$(printf '%064x' 1) --password-file pass.txt
`,
  async run({ values, positionals }) {
    const given = ['message', 'digest'].filter((name) => values[name] !== undefined);
    if (given.length !== 1) {
      throw new UsageError('sign needs exactly one of --message TEXT and --digest HEX', 'sign');
    }
    if (values.digest !== undefined && !DIGEST.test(values.digest)) {
      throw new UsageError('--digest takes 64 hexadecimal digits ("0x" optional): the 32 bytes to sign', 'sign');
    }
    const { document, password } = await documentAndPassword('sign', positionals[0], values);
    const signer = await withProgress(DERIVING, (onProgress) =>
      vault.promises.unlockWallet(document, password, { onProgress }),
    );
    try {
      const signature =
        values.digest !== undefined
          ? signer.signDigest(values.digest)
          : signer.signMessage(values.message);
      process.stdout.write(`${signature}\n`);
    } finally {
      signer.lock();
    }
  },
};
