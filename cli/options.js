'use strict';
// The options that several commands take, as parseArgs describes them; `text`
// marks one whose value is a TEXT rather than a FILE.

const OUT = { out: { type: 'string' }, force: { type: 'boolean' } };
const PASSWORD_FILE = { 'password-file': { type: 'string' } };
const NEW_PASSWORD_FILE = { 'new-password-file': { type: 'string' } };

// What a command that reads one keystore FILE takes, "-" for standard input.
const KEYSTORE_FILE = {
  count: 1,
  noun: 'FILE',
  missing: 'missing the keystore FILE (or - for standard input)',
};

// The derivation that every command but address and help waits for.
const DERIVING = 'Deriving the key with scrypt (256 MiB)…';

module.exports = { OUT, PASSWORD_FILE, NEW_PASSWORD_FILE, KEYSTORE_FILE, DERIVING };
