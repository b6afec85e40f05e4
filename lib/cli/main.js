'use strict';
// The command-line tool: parses the arguments, runs one command and turns its
// outcome into an exit status (0 success, 1 failed operation, 2 wrong usage).
const fs = require('node:fs');
const path = require('node:path');
const { parseArgs } = require('node:util');
const vault = require('../../index');
const { GENERAL, COMMANDS } = require('./help');
const { gatherSecrets, readAll } = require('./inputs');
const { PromptCancelled } = require('./prompt');
const { withSpinner } = require('./spinner');
const { UsageError } = require('./usage-error');
const { writeFileAtomic, checkWritable } = require('./write-file');

const DERIVING = 'Deriving the key with scrypt (256 MiB)…';
const PASSWORD_PROMPT = 'Password: ';
const CONFIRM_PROMPT = 'Repeat password: ';
const ADDRESS_TEXT = /^0x[0-9a-fA-F]{40}$/;

// Options that would put a secret on the command line.
const SECRET_OPTION = /^--(password|passphrase|key|private-key)(=|$)/;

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
  help: {},
};

const POSITIONALS = { create: 0, import: 0, address: 1, decrypt: 1, help: 1 };

function parse(command, args) {
  const secret = args.find((arg) => SECRET_OPTION.test(arg));
  if (secret !== undefined) {
    throw new UsageError(
      `${secret.split('=')[0]} is not accepted: secrets on the command line can be read by ` +
        'other users of the machine; use --password-file/--key-file, the prompt or standard input',
      command,
    );
  }
  let parsed;
  try {
    parsed = parseArgs({
      args,
      options: { ...OPTIONS[command], help: { type: 'boolean', short: 'h' } },
      allowPositionals: true,
      strict: true,
    });
  } catch (error) {
    throw new UsageError(error.message, command);
  }
  const { values, positionals } = parsed;
  if (!values.help) {
    const wanted = POSITIONALS[command];
    if (positionals.length > wanted) {
      throw new UsageError(`unexpected argument '${positionals[wanted]}'`, command);
    }
    if (command !== 'help' && positionals.length < wanted) {
      throw new UsageError('missing the keystore FILE (or - for standard input)', command);
    }
    if (values.force && values.out === undefined) {
      throw new UsageError('--force only applies together with --out FILE', command);
    }
  }
  return { values, positionals };
}

async function readDocument(source) {
  return source === '-' ? readAll(process.stdin) : fs.readFileSync(source, 'utf8');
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

function refuseEmpty(password) {
  if (password === '') throw new Error('refusing to seal a key under an empty password');
}

const RUN = {
  async create({ values }) {
    if (values.out !== undefined) checkWritable(values.out, values.force);
    const { password } = await gatherSecrets(
      [
        {
          name: 'password',
          file: values['password-file'],
          prompt: PASSWORD_PROMPT,
          confirm: CONFIRM_PROMPT,
        },
      ],
      { command: 'create' },
    );
    refuseEmpty(password);
    deliverDocument(await withSpinner(DERIVING, vault.promises.createWallet(password)), values);
  },

  async import({ values }) {
    if (values.out !== undefined) checkWritable(values.out, values.force);
    const { key, password } = await gatherSecrets(
      [
        { name: 'key', file: values['key-file'], prompt: 'Private key (hex): ' },
        {
          name: 'password',
          file: values['password-file'],
          prompt: PASSWORD_PROMPT,
          confirm: CONFIRM_PROMPT,
        },
      ],
      { command: 'import' },
    );
    refuseEmpty(password);
    deliverDocument(
      await withSpinner(DERIVING, vault.promises.importWallet(key, password)),
      values,
    );
  },

  async address({ positionals }) {
    const document = await readDocument(positionals[0]);
    process.stdout.write(`${vault.getWalletAddress(document)}\n`);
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
    if (source === '-' && values['password-file'] === undefined) {
      throw new UsageError(
        'the document comes from standard input, so the password needs --password-file FILE',
        'decrypt',
      );
    }
    const document = await readDocument(source);
    // Reading the address first rejects an unreadable document (with the same
    // message that decrypting would give) before a password is asked for.
    const address = vault.getWalletAddress(document);
    const prompt = ADDRESS_TEXT.test(address) ? `Password for ${address}: ` : PASSWORD_PROMPT;
    const { password } = await gatherSecrets(
      [{ name: 'password', file: values['password-file'], prompt }],
      { command: 'decrypt' },
    );
    const key = await withSpinner(DERIVING, vault.promises.decryptWallet(document, password));
    process.stdout.write(`${key}\n`);
  },

  async help({ positionals }) {
    const topic = positionals[0];
    if (topic === undefined) {
      process.stdout.write(GENERAL);
    } else if (Object.hasOwn(COMMANDS, topic)) {
      process.stdout.write(COMMANDS[topic]);
    } else {
      throw new UsageError(`unknown command '${topic}'`);
    }
  },
};

function version() {
  const manifest = JSON.parse(
    fs.readFileSync(path.join(__dirname, '..', '..', 'package.json'), 'utf8'),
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
    if (!Object.hasOwn(RUN, command)) throw new UsageError(`unknown command '${command}'`);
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
    process.stderr.write(`tolvane-vault: ${error.message}\nRun '${help}' for usage.\n`);
    return 2;
  }
  if (error instanceof PromptCancelled) {
    process.stderr.write(`tolvane-vault: ${error.message}\n`);
    return error.signal === 'SIGINT' ? 130 : 1;
  }
  const message = error !== null && typeof error === 'object' ? error.message : String(error);
  process.stderr.write(`tolvane-vault: ${message}\n`);
  return 1;
}

module.exports = { main };
