'use strict';
// The help texts of the command-line tool, one per command.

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

const COMMANDS = {
  create: `Usage: tolvane-vault create [--out FILE [--force]] [--password-file FILE]

Makes a new random private key, seals it under a password and prints the
keystore document to standard output, or writes it to FILE.

Options:
  --out FILE            write the document to FILE (mode 0600, written
                        atomically) instead of standard output; FILE's
                        directory must not be writable by other users
                        unless it has the sticky bit (as /tmp has)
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
  import: `Usage: tolvane-vault import [--out FILE [--force]] [--key-file FILE]
                            [--password-file FILE]

Seals an existing private key (64 hexadecimal digits, "0x" optional) under a
password and prints the keystore document to standard output, or writes it
to FILE.

Options:
  --out FILE            write the document to FILE (mode 0600, written
                        atomically) instead of standard output; FILE's
                        directory must not be writable by other users
                        unless it has the sticky bit (as /tmp has)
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
  address: `Usage: tolvane-vault address FILE|-

Prints the address recorded in the keystore document FILE ("-" reads the
document from standard input). Needs no password.

Options:
  -h, --help  show this help

Example:
  tolvane-vault address wallet.json
`,
  decrypt: `Usage: tolvane-vault decrypt FILE|- --reveal [--password-file FILE]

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
  passwd: `Usage: tolvane-vault passwd FILE [--password-file FILE]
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
0600, then moved into place); its directory must not be writable by other
users unless it has the sticky bit (as /tmp has).

Examples:
  tolvane-vault passwd wallet.json
  printf '%s\n%s\n' "$OLD" "$NEW" | tolvane-vault passwd wallet.json
`,
  sign: `Usage: tolvane-vault sign FILE|- (--message TEXT | --digest HEX)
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
  'import-v3': `Usage: tolvane-vault import-v3 FILE|- [--out FILE [--force]]
                            [--password-file FILE] [--new-password-file FILE]

Opens the standard (Web3 Secret Storage v3) keystore file FILE, as other
wallets, node clients and ethers write it ("-" reads it from standard input),
with its password and seals the same key under a new password as a keystore
document of this tool, printed to standard output or written to --out. The
key is never printed, and never becomes text in this process.

Options:
  --out FILE                write the document to FILE (mode 0600, written
                            atomically) instead of standard output; FILE's
                            directory must not be writable by other users
                            unless it has the sticky bit (as /tmp has)
  --force                   replace FILE if it exists
  --password-file FILE      read the v3 file's password from the first line
                            of FILE (required when the v3 file comes from
                            standard input)
  --new-password-file FILE  read the new password from the first line of FILE
  -h, --help                show this help

${INPUT_RULES}
At a prompt the new password is asked twice and both must match; an empty one
is refused at once. When both come from standard input, line 1 is the v3
file's password and line 2 the new one; when only one does, it is line 1.

Examples:
  tolvane-vault import-v3 UTC--2024-01-01T00-00-00Z--abcd.json --out wallet.json
`,
  'export-v3': `Usage: tolvane-vault export-v3 FILE|- [--out FILE [--force]] [--kdf pbkdf2]
                            [--password-file FILE] [--export-password-file FILE]

Opens the keystore document FILE ("-" reads it from standard input) with its
password and writes the same key as a standard (Web3 Secret Storage v3)
keystore file that other wallets open: AES-128-CTR under scrypt (n=262144,
r=8, p=1) or PBKDF2-HMAC-SHA-256 (c=262144), printed to standard output or
written to --out. The key is never printed, and never becomes text in this
process.

Options:
  --out FILE                   write the v3 file to FILE (mode 0600, written
                               atomically) instead of standard output; FILE's
                               directory must not be writable by other users
                               unless it has the sticky bit (as /tmp has)
  --force                      replace FILE if it exists
  --kdf scrypt|pbkdf2          the v3 file's key derivation (default scrypt)
  --password-file FILE         read the document's password from the first
                               line of FILE (required when the document comes
                               from standard input)
  --export-password-file FILE  read the v3 file's password from the first
                               line of FILE
  -h, --help                   show this help

${INPUT_RULES}
At a prompt the v3 file's password is asked twice and both must match; an
empty one is refused at once. When both come from standard input, line 1 is
the document's password and line 2 the v3 file's; when only one does, it is
line 1.

Examples:
  tolvane-vault export-v3 wallet.json --out backup-v3.json
  tolvane-vault export-v3 wallet.json --kdf pbkdf2 --out backup-v3.json
`,
  help: `Usage: tolvane-vault help [COMMAND]

Shows the help of COMMAND, or the general help.
`,
};

module.exports = { GENERAL, COMMANDS };
