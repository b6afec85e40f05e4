'use strict';
// Which form of a v3 file's password to seal under when Unicode NFKC
// normalization changes it (full-width letters as a Japanese input method
// types them, a decomposed accent): ethers, and MetaMask through it, derive
// from the normalized form, geth from the bytes as typed, so the file would
// open in only one of them. The user chooses, with --password-form or at the
// terminal.
const { openHiddenPrompt } = require('./prompt');
const { UsageError } = require('./usage-error');

const FORMS = ['nfkc', 'as-given'];
const FLAG_RULE = "--password-form takes 'nfkc' (ethers, MetaMask) or 'as-given' (geth)";
const EXPLANATION =
  'the password of the v3 file changes under Unicode NFKC normalization, which ethers and ' +
  'MetaMask apply and geth does not, so the file would open in only one of them';
const QUESTION =
  'Seal it for ethers and MetaMask (nfkc) or for geth, as typed (as-given)? [nfkc/as-given]: ';
const TRIES = 3;

function changesUnderNfkc(password) {
  return password.normalize('NFKC') !== password;
}

// Throws the usage error for a --password-form value that is not a form.
function checkPasswordForm(given, command) {
  if (given !== undefined && !FORMS.includes(given)) throw new UsageError(FLAG_RULE, command);
}

// Resolves with the form to seal `password` under: `given` (the option's
// value), else undefined when NFKC leaves it as it is, else the answer at the
// terminal; without a terminal, throws the usage error that names the option.
async function choosePasswordForm(password, given, { command, stdin = process.stdin, stderr = process.stderr }) {
  if (given !== undefined || !changesUnderNfkc(password)) return given;
  if (!stdin.isTTY) {
    throw new UsageError(
      `${EXPLANATION}: pass --password-form nfkc to seal it under the normalized form (ethers, ` +
        'MetaMask), or --password-form as-given to seal it as typed (geth)',
      command,
    );
  }
  stderr.write(`${EXPLANATION[0].toUpperCase()}${EXPLANATION.slice(1)}.\n`);
  const prompt = openHiddenPrompt(stdin, stderr);
  try {
    for (let tries = 0; tries < TRIES; tries++) {
      const answer = (await prompt.ask(QUESTION, { echo: true })).trim().toLowerCase();
      if (FORMS.includes(answer)) return answer;
    }
  } finally {
    prompt.close();
  }
  throw new UsageError(`no form chosen; ${FLAG_RULE}`, command);
}

module.exports = { checkPasswordForm, choosePasswordForm, changesUnderNfkc };
