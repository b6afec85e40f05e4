'use strict';
// The command-line tool: parses the arguments, runs one command and turns its
// outcome into an exit status (0 success, 1 failed operation, 2 wrong usage).
const fs = require('node:fs');
const path = require('node:path');
const { parseArgs } = require('node:util');
const vault = require('..');
const { GENERAL, COMMANDS } = require('./help');
const { fileError } = require('./file-error');
const { gatherSecrets, readAll } = require('./inputs');
const { checkKeyText, withoutKeyText } = require('./key-text');
const { checkOutputPath } = require('./output-path');
const { PromptCancelled } = require('./prompt');
const { withProgress } = require('./progress-bar');
const { UsageError } = require('./usage-error');
const { writeFileAtomic } = require('./write-file');

const DERIVING = 'Deriving the key with scrypt (256 MiB)…';
const PASSWORD_PROMPT = 'Password: ';
const CONFIRM_PROMPT = 'Repeat password: ';
// The only address text that is printed: a document's own text could carry
// terminal escape sequences.
const ADDRESS_TEXT = /^0x[0-9a-fA-F]{40}$/;
const AUTHENTICATION_FAILED = 'decrypt failed: authentication failed';
// Not quoting the word: it could be a password typed in the wrong place.
const UNKNOWN_COMMAND =
  'unknown command; the commands are create, import, address, decrypt, passwd, sign, ' +
  'import-v3, export-v3 and help';
const V3_KDFS = ['scrypt', 'pbkdf2'];

// Options that would put a secret on the command line.
const SECRET_OPTION = /^--(password|new-password|passphrase|key|private-key)(=|$)/;

const OPTIONS = {
  create: {
    out: { type: 'string' },
    force: { type: 'boolean' },
    'password-file': { type: 'string' },
  },
  import: {
    out: { type: 'string' },
    force: { type: 'boolean' },
    'key-file': { type: 'string' },
    'password-file': { type: 'string' },
  },
  address: {},
  decrypt: {
    reveal: { type: 'boolean' },
    'password-file': { type: 'string' },
  },
  passwd: {
    'password-file': { type: 'string' },
    'new-password-file': { type: 'string' },
  },
  sign: {
    message: { type: 'string', text: true },
    digest: { type: 'string', text: true },
    'password-file': { type: 'string' },
  },
  'import-v3': {
    out: { type: 'string' },
    force: { type: 'boolean' },
    'password-file': { type: 'string' },
    'new-password-file': { type: 'string' },
  },
  'export-v3': {
    out: { type: 'string' },
    force: { type: 'boolean' },
    kdf: { type: 'string', text: true },
    'password-file': { type: 'string' },
    'export-password-file': { type: 'string' },
  },
  help: {},
};

const POSITIONALS = {
  create: 0, import: 0, address: 1, decrypt: 1, passwd: 1, sign: 1, 'import-v3': 1, 'export-v3': 1, help: 1,
};

// Throws the usage error for the first token of `tokens` (from parseArgs) that
// the command does not accept. Values and positional arguments are never
// quoted: a password typed in the wrong place must not land in a log.
function checkTokens(command, tokens) {
  const options = { ...OPTIONS[command], help: { type: 'boolean' } };
  const wanted = POSITIONALS[command];
  let positionals = 0;
  for (const token of tokens) {
    if (token.kind === 'positional') {
      positionals++;
      if (positionals > wanted) {
        const noun = command === 'help' ? 'COMMAND' : 'FILE';
        const takes = wanted === 0 ? 'no arguments' : `one ${noun}`;
        throw new UsageError(
          `unexpected argument (position ${token.index + 1} after '${command}'); ` +
            `'${command}' takes ${takes} besides its options`,
          command,
        );
      }
    } else if (token.kind === 'option') {
      const name = token.rawName;
      if (!Object.hasOwn(options, token.name)) {
        throw new UsageError(
          `unknown option '${name}' for '${command}'; see 'tolvane-vault ${command} --help'`,
          command,
        );
      }
      const { type, text } = options[token.name];
      if (type === 'boolean' && token.value !== undefined) {
        throw new UsageError(`option '${name}' takes no value`, command);
      }
      // "--out --force" would otherwise write a file named "--force".
      const separate = token.value !== undefined && !token.inlineValue && token.value.startsWith('-');
      if (text && (token.value === undefined || separate)) {
        throw new UsageError(
          `option '${name}' needs a TEXT after it (for one that starts with '-', or an empty one, ` +
            `write ${name}=TEXT)`,
          command,
        );
      }
      const missing = token.value === undefined || token.value === '' || separate;
      if (type === 'string' && !text && missing) {
        throw new UsageError(
          `option '${name}' needs a FILE after it (for a name that starts with '-', ` +
            `write ${name}=./NAME)`,
          command,
        );
      }
    }
  }
}

function parse(command, args) {
  const secret = args.find((arg) => SECRET_OPTION.test(arg));
  if (secret !== undefined) {
    throw new UsageError(
      `${secret.split('=')[0]} is not accepted: secrets on the command line can be read by ` +
        'other users of the machine; use --password-file/--key-file, the prompt or standard input',
      command,
    );
  }
  // Parsed leniently, then checked token by token, so that every mistake is
  // told in the tool's own words.
  const { values, positionals, tokens } = parseArgs({
    args,
    options: { ...OPTIONS[command], help: { type: 'boolean', short: 'h' } },
    allowPositionals: true,
    strict: false,
    tokens: true,
  });
  if (values.help) return { values, positionals };
  checkTokens(command, tokens);
  if (command !== 'help' && positionals.length < POSITIONALS[command]) {
    const source = command === 'passwd' ? 'FILE' : 'FILE (or - for standard input)';
    throw new UsageError(`missing the keystore ${source}`, command);
  }
  if (values.force && values.out === undefined) {
    throw new UsageError('--force only applies together with --out FILE', command);
  }
  return { values, positionals };
}

async function readDocument(source) {
  if (source === '-') return readAll(process.stdin);
  try {
    return fs.readFileSync(source, 'utf8');
  } catch (error) {
    throw fileError('read', source, error);
  }
}

// The address recorded in `document`, if it is printable as an address.
function shownAddress(document) {
  const address = vault.getWalletAddress(document);
  return ADDRESS_TEXT.test(address) ? address : undefined;
}

// Prints a new document, or writes it to --out (and then names the address on
// a terminal, so that the user sees which account the file holds).
function deliverDocument(document, values) {
  if (values.out === undefined) {
    process.stdout.write(`${document}\n`);
    return;
  }
  writeFileAtomic(values.out, `${document}\n`, { force: values.force });
  if (process.stderr.isTTY) {
    process.stderr.write(`Wrote ${values.out} (address ${vault.getWalletAddress(document)})\n`);
  }
}

// Writes a v3 file to --out, or prints it; on a terminal names the address
// (the file's own, 40 hex digits that this package wrote).
function deliverV3File(file, values) {
  if (values.out === undefined) {
    process.stdout.write(`${file}\n`);
    return;
  }
  writeFileAtomic(values.out, `${file}\n`, { force: values.force });
  if (process.stderr.isTTY) {
    process.stderr.write(`Wrote ${values.out} (address 0x${JSON.parse(file).address})\n`);
  }
}

function refuseEmpty(password) {
  if (password === '') throw new Error('refusing to seal a key under an empty password');
}

// The password that create and import seal under: refused when empty as
// soon as it is typed, before the question that repeats it.
function newPassword(values) {
  return {
    name: 'password',
    file: values['password-file'],
    prompt: PASSWORD_PROMPT,
    confirm: CONFIRM_PROMPT,
    check: refuseEmpty,
  };
}

// The question for a document's password, naming its address when that is
// printable.
function passwordPrompt(document) {
  const address = shownAddress(document);
  return address === undefined ? PASSWORD_PROMPT : `Password for ${address}: `;
}

// Reads the document at `source` ("-": standard input) and asks for its
// password (from --password-file, the prompt or standard input). Reading the
// address for the question first rejects an unreadable document (with the
// same message that opening would give) before a password is asked for; a
// document whose address is not printable is still opened, under the plain
// question.
async function documentAndPassword(command, source, values) {
  if (source === '-' && values['password-file'] === undefined) {
    throw new UsageError(
      'the document comes from standard input, so the password needs --password-file FILE',
      command,
    );
  }
  const document = await readDocument(source);
  const { password } = await gatherSecrets(
    [{ name: 'password', file: values['password-file'], prompt: passwordPrompt(document) }],
    { command },
  );
  return { document, password };
}

const RUN = {
  async create({ values }) {
    if (values.out !== undefined) checkOutputPath(values.out, values.force);
    const { password } = await gatherSecrets([newPassword(values)], { command: 'create' });
    deliverDocument(
      await withProgress(DERIVING, (onProgress) => vault.promises.createWallet(password, { onProgress })),
      values,
    );
  },

  async import({ values }) {
    if (values.out !== undefined) checkOutputPath(values.out, values.force);
    const { key, password } = await gatherSecrets(
      [
        {
          name: 'key',
          file: values['key-file'],
          prompt: 'Private key (hex): ',
          check: checkKeyText,
        },
        newPassword(values),
      ],
      { command: 'import' },
    );
    let document;
    try {
      document = await withProgress(DERIVING, (onProgress) =>
        vault.promises.importWallet(key, password, { onProgress }),
      );
    } catch (error) {
      throw withoutKeyText(error);
    }
    deliverDocument(document, values);
  },

  async address({ positionals }) {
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

  async decrypt({ values, positionals }) {
    const source = positionals[0];
    if (!values.reveal) {
      throw new UsageError(
        'decrypt prints the private key to standard output, where a terminal, its ' +
          'scrollback or a log can keep it; pass --reveal to confirm',
        'decrypt',
      );
    }
    const { document, password } = await documentAndPassword('decrypt', source, values);
    const key = await withProgress(DERIVING, (onProgress) =>
      vault.promises.decryptWallet(document, password, { onProgress }),
    );
    process.stdout.write(`${key}\n`);
  },

  async passwd({ values, positionals }) {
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
      [
        { name: 'password', file: values['password-file'], prompt: passwordPrompt(document) },
        {
          name: 'newPassword',
          file: values['new-password-file'],
          prompt: 'New password: ',
          confirm: 'Repeat new password: ',
          check: refuseEmpty,
        },
      ],
      { command: 'passwd' },
    );
    const rewritten = await withProgress(DERIVING, (onProgress) =>
      vault.promises.changePassword(document, password, changed, { onProgress }),
    );
    writeFileAtomic(file, `${rewritten}\n`, { force: true });
    if (process.stderr.isTTY) process.stderr.write(`Rewrote ${file} under the new password\n`);
  },

  async sign({ values, positionals }) {
    const source = positionals[0];
    const given = ['message', 'digest'].filter((name) => values[name] !== undefined);
    if (given.length !== 1) {
      throw new UsageError('sign needs exactly one of --message TEXT and --digest HEX', 'sign');
    }
    const { document, password } = await documentAndPassword('sign', source, values);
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

  async 'import-v3'({ values, positionals }) {
    const source = positionals[0];
    if (source === '-' && values['password-file'] === undefined) {
      throw new UsageError(
        'the v3 file comes from standard input, so its password needs --password-file FILE',
        'import-v3',
      );
    }
    if (values.out !== undefined) checkOutputPath(values.out, values.force);
    const file = await readDocument(source);
    const { password, newPassword: sealing } = await gatherSecrets(
      [
        { name: 'password', file: values['password-file'], prompt: 'Password of the v3 file: ' },
        {
          name: 'newPassword',
          file: values['new-password-file'],
          prompt: 'New password: ',
          confirm: 'Repeat new password: ',
          check: refuseEmpty,
        },
      ],
      { command: 'import-v3' },
    );
    deliverDocument(
      await withProgress(DERIVING, (onProgress) =>
        vault.promises.importKeystoreV3(file, password, sealing, { onProgress }),
      ),
      values,
    );
  },

  async 'export-v3'({ values, positionals }) {
    const kdf = values.kdf ?? 'scrypt';
    if (!V3_KDFS.includes(kdf)) {
      throw new UsageError("--kdf takes 'scrypt' (the default) or 'pbkdf2'", 'export-v3');
    }
    if (values.out !== undefined) checkOutputPath(values.out, values.force);
    if (positionals[0] === '-' && values['password-file'] === undefined) {
      throw new UsageError(
        'the document comes from standard input, so the password needs --password-file FILE',
        'export-v3',
      );
    }
    const document = await readDocument(positionals[0]);
    const { password, exportPassword } = await gatherSecrets(
      [
        { name: 'password', file: values['password-file'], prompt: passwordPrompt(document) },
        {
          name: 'exportPassword',
          file: values['export-password-file'],
          prompt: 'Password for the v3 file: ',
          confirm: 'Repeat password for the v3 file: ',
          check: refuseEmpty,
        },
      ],
      { command: 'export-v3' },
    );
    const file = await withProgress(DERIVING, (onProgress) =>
      vault.promises.exportKeystoreV3(document, password, { kdf, password: exportPassword, onProgress }),
    );
    deliverV3File(file, values);
  },

  async help({ positionals }) {
    const topic = positionals[0];
    if (topic === undefined) {
      process.stdout.write(GENERAL);
    } else if (Object.hasOwn(COMMANDS, topic)) {
      process.stdout.write(COMMANDS[topic]);
    } else {
      throw new UsageError(UNKNOWN_COMMAND, 'help');
    }
  },
};

function version() {
  const manifest = JSON.parse(
    fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'),
  );
  return manifest.version;
}

// Runs the tool with the arguments after the program name; resolves with the
// exit status.
async function main(argv) {
  vault.hardenProcess();
  const [command, ...args] = argv;
  try {
    if (command === undefined) throw new UsageError('missing the command');
    if (command === '-h' || command === '--help') {
      process.stdout.write(GENERAL);
      return 0;
    }
    if (command === '-v' || command === '--version') {
      process.stdout.write(`${version()}\n`);
      return 0;
    }
    if (!Object.hasOwn(RUN, command)) throw new UsageError(UNKNOWN_COMMAND);
    const parsed = parse(command, args);
    if (parsed.values.help) {
      process.stdout.write(COMMANDS[command]);
      return 0;
    }
    await RUN[command](parsed);
    return 0;
  } catch (error) {
    return report(error);
  }
}

function report(error) {
  if (error instanceof UsageError) {
    const help = error.command ? `tolvane-vault ${error.command} --help` : 'tolvane-vault --help';
    process.stderr.write(`tolvane-vault: ${error.message}\n`);
    if (!error.message.includes(`'${help}'`)) process.stderr.write(`Run '${help}' for usage.\n`);
    return 2;
  }
  if (error instanceof PromptCancelled) {
    process.stderr.write(`tolvane-vault: ${error.message}\n`);
    return error.signal === 'SIGINT' ? 130 : 1;
  }
  const message = error !== null && typeof error === 'object' ? error.message : String(error);
  process.stderr.write(`tolvane-vault: ${message}\n`);
  if (message === AUTHENTICATION_FAILED) {
    process.stderr.write('wrong password, or the file was changed\n');
  }
  return 1;
}

module.exports = { main };
