'use strict';
// The tool's general help, and the rules for secrets that the help texts of
// several commands (./commands) share.

const INPUT_RULES = `Passwords and private keys are never taken from the command line, where other
users of the machine can read them. Each comes from, in this order of choice:
  - the file named by its option (its first line, without the line ending);
  - a hidden prompt, when standard input is a terminal (nothing is echoed);
  - otherwise a line of standard input.`;

const GENERAL = `Usage: tolvane-vault <command> [options]

Keeps secp256k1 private keys in password-sealed keystore files
(scrypt N=2^18, r=8, p=1 and AES-256-GCM).

Commands:
  create     make a new private key and seal it under a password
  import     seal an existing private key under a password
  address    print the address recorded in a keystore file
  decrypt    print the private key sealed in a keystore file (needs --reveal)
  passwd     seal a keystore file's key under a new password, in place
  sign       sign a message (personal_sign) or a 32-byte digest with a file's key
  import-v3  seal the key of a standard v3 keystore file (other wallets') here
  export-v3  write a keystore file's key as a standard v3 file for other wallets
  help       show the help of a command

Options:
  -h, --help     show this help (or a command's help, after the command)
  -v, --version  print the version

Exit status: 0 on success, 1 when the operation fails, 2 on wrong usage.
Run 'tolvane-vault <command> --help' for a command's options.
`;

module.exports = { GENERAL, INPUT_RULES };
