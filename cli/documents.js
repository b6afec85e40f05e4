'use strict';
// Keystore documents and files in and out of the commands: reading one from a
// file or standard input, the address that may be shown, the password
// question, and delivering a new file to standard output or --out.
const vault = require('../index.js');
const { gatherSecrets, readAll } = require('./inputs');
const { readInputFile } = require('./read-limited');
const { documentRefusal } = require('./refusal');
const { PASSWORD_PROMPT } = require('./secrets');
const { UsageError } = require('./usage-error');
const { writeFileAtomic } = require('./write-file');

// The only address text that is printed: a document's own text could carry
// terminal escape sequences.
const ADDRESS_TEXT = /^0x[0-9a-fA-F]{40}$/;

// The text of the keystore file `source`: a regular file, or "-" for
// standard input.
async function readDocument(source) {
  if (source === '-') return readAll(process.stdin);
  return readInputFile(source).toString('utf8');
}

// Refuses `source` "-" (standard input) without --password-file: standard
// input cannot give both the file and its password. `subject` names what
// comes from there, `password` whose password it is.
function refuseStdinWithoutPasswordFile(source, values, command, subject, password) {
  if (source === '-' && values['password-file'] === undefined) {
    throw new UsageError(
      `${subject} comes from standard input, so ${password} needs --password-file FILE`,
      command,
    );
  }
}

// The address recorded in `document`, if it is printable as an address.
// Throws, in the tool's words (./refusal.js), if the text is no document.
function shownAddress(document) {
  let address;
  try {
    address = vault.getWalletAddress(document);
  } catch (error) {
    throw documentRefusal(error, document);
  }
  return ADDRESS_TEXT.test(address) ? address : undefined;
}

// The question for a document's password, naming its address when that is
// printable.
function passwordPrompt(document) {
  const address = shownAddress(document);
  return address === undefined ? PASSWORD_PROMPT : `Password for ${address}: `;
}

// The want (./inputs.js) of a document's current password.
function documentPassword(document, values) {
  return { name: 'password', file: values['password-file'], prompt: passwordPrompt(document) };
}

// Reads the document at `source` ("-": standard input) and asks for its
// password (from --password-file, the prompt or standard input). Reading the
// address for the question first rejects an unreadable document (with the
// same message that opening would give) before a password is asked for; a
// document whose address is not printable is still opened, under the plain
// question.
async function documentAndPassword(command, source, values) {
  refuseStdinWithoutPasswordFile(source, values, command, 'the document', 'the password');
  const document = await readDocument(source);
  const { password } = await gatherSecrets([documentPassword(document, values)], { command });
  return { document, password };
}

// Prints a new file (a document or a v3 file), or writes it to --out and
// then, on a terminal, names `address()`, so that the user sees which account
// the file holds.
function deliverFile(text, values, address) {
  if (values.out === undefined) {
    process.stdout.write(`${text}\n`);
    return;
  }
  writeFileAtomic(values.out, `${text}\n`, { force: values.force });
  if (process.stderr.isTTY) process.stderr.write(`Wrote ${values.out} (address ${address()})\n`);
}

// Delivers a new document of this package.
function deliverDocument(document, values) {
  deliverFile(document, values, () => vault.getWalletAddress(document));
}

module.exports = {
  readDocument,
  refuseStdinWithoutPasswordFile,
  shownAddress,
  documentPassword,
  documentAndPassword,
  deliverFile,
  deliverDocument,
};
