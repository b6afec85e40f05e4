'use strict';
// tolvane-vault passwd: seals a document's key under a new password, in place.
const vault = require('../../index.js');
const { INPUT_RULES } = require('../help');
const { readDocument, documentPassword } = require('../documents');
const { gatherSecrets } = require('../inputs');
const { PASSWORD_FILE, NEW_PASSWORD_FILE, DERIVING } = require('../options');
const { checkOutputPath } = require('../output-path');
const { withProgress } = require('../progress-bar');
const { newPassword } = require('../secrets');
const { UsageError } = require('../usage-error');
const { writeFileAtomic } = require('../write-file');

module.exports = {
  name: 'passwd',
  options: { ...PASSWORD_FILE, ...NEW_PASSWORD_FILE },
  positionals: { count: 1, noun: 'FILE', missing: 'missing the keystore FILE' },
  help: `Usage: tolvane-vault passwd FILE [--password-file FILE]
                            [--new-password-file FILE]

Opens the keystore document FILE with its password and rewrites FILE with
the same key sealed under a new password (a fresh salt, nonce and id). The
key is never printed, and never becomes text in this process.

Options:
  --password-file FILE      read the current password from the first line
                            of FILE
  --new-password-file FILE  read the new password from the first line of FILE
  -h, --help                show this help

${INPUT_RULES}
At a prompt the new password is asked twice and both must match; an empty one
is refused at once. When both come from standard input, line 1 is the current
password and line 2 the new one; when only one does, it is line 1.

FILE is replaced atomically (a temporary file in the same directory, mode
0600, then moved into place); its directory and those above it must be
yours or root's, and not writable by other users unless sticky (as /tmp is).

Examples:
  tolvane-vault passwd wallet.json
  printf '%s\\n%s\\n' "$OLD" "$NEW" | tolvane-vault passwd wallet.json
`,
  async run({ values, positionals }) {
    const file = positionals[0];
    if (file === '-') {
      throw new UsageError('passwd rewrites FILE in place, so it needs a file, not -', 'passwd');
    }
    // Read first: a missing or unreadable file is named as such. Then the
    // rules for writing it, and the document itself (through its address),
    // are checked before any password is asked for.
    const document = await readDocument(file);
    checkOutputPath(file, true);
    const { password, newPassword: changed } = await gatherSecrets(
      [documentPassword(document, values), newPassword(values)],
      { command: 'passwd' },
    );
    const rewritten = await withProgress(DERIVING, (onProgress) =>
      vault.promises.changePassword(document, password, changed, { onProgress }),
    );
    writeFileAtomic(file, `${rewritten}\n`, { force: true });
    if (process.stderr.isTTY) process.stderr.write(`Rewrote ${file} under the new password\n`);
  },
};
