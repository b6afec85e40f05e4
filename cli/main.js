'use strict';
// The command-line tool: parses the arguments, runs one command (./commands)
// and turns its outcome into an exit status (0 success, 1 failed operation,
// 2 wrong usage).
const fs = require('node:fs');
const path = require('node:path');
const { parseArgs } = require('node:util');
const vault = require('../index.js');
const COMMANDS = require('./commands');
const { unknownCommand } = require('./commands/unknown-command');
const { GENERAL } = require('./help');
const { PromptCancelled } = require('./prompt');
const { UsageError } = require('./usage-error');

const AUTHENTICATION_FAILED = 'decrypt failed: authentication failed';

// Options that would put a secret on the command line.
const SECRET_OPTION = /^--(password|new-password|passphrase|key|private-key)(=|$)/;

// Throws the usage error for the first token of `tokens` (from parseArgs) that
// `command` does not accept. Values and positional arguments are never
// quoted: a password typed in the wrong place must not land in a log.
function checkTokens(command, tokens) {
  const { name } = command;
  const options = { ...command.options, help: { type: 'boolean' } };
  const { count: wanted, noun } = command.positionals;
  let positionals = 0;
  for (const token of tokens) {
    if (token.kind === 'positional') {
      positionals++;
      if (positionals > wanted) {
        const takes = wanted === 0 ? 'no arguments' : `one ${noun}`;
        throw new UsageError(
          `unexpected argument (position ${token.index + 1} after '${name}'); ` +
            `'${name}' takes ${takes} besides its options`,
          name,
        );
      }
    } else if (token.kind === 'option') {
      const option = token.rawName;
      if (!Object.hasOwn(options, token.name)) {
        throw new UsageError(
          `unknown option '${option}' for '${name}'; see 'tolvane-vault ${name} --help'`,
          name,
        );
      }
      const { type, text } = options[token.name];
      if (type === 'boolean' && token.value !== undefined) {
        throw new UsageError(`option '${option}' takes no value`, name);
      }
      // "--out --force" would otherwise write a file named "--force".
      const separate = token.value !== undefined && !token.inlineValue && token.value.startsWith('-');
      if (text && (token.value === undefined || separate)) {
        throw new UsageError(
          `option '${option}' needs a TEXT after it (for one that starts with '-', or an empty one, ` +
            `write ${option}=TEXT)`,
          name,
        );
      }
      const missing = token.value === undefined || token.value === '' || separate;
      if (type === 'string' && !text && missing) {
        throw new UsageError(
          `option '${option}' needs a FILE after it (for a name that starts with '-', ` +
            `write ${option}=./NAME)`,
          name,
        );
      }
    }
  }
}

function parse(command, args) {
  const { name } = command;
  const secret = args.find((arg) => SECRET_OPTION.test(arg));
  if (secret !== undefined) {
    throw new UsageError(
      `${secret.split('=')[0]} is not accepted: secrets on the command line can be read by ` +
        'other users of the machine; use --password-file/--key-file, the prompt or standard input',
      name,
    );
  }
  // Parsed leniently, then checked token by token, so that every mistake is
  // told in the tool's own words.
  const { values, positionals, tokens } = parseArgs({
    args,
    options: { ...command.options, help: { type: 'boolean', short: 'h' } },
    allowPositionals: true,
    strict: false,
    tokens: true,
  });
  if (values.help) return { values, positionals };
  checkTokens(command, tokens);
  const { count, missing } = command.positionals;
  if (missing !== undefined && positionals.length < count) throw new UsageError(missing, name);
  if (values.force && values.out === undefined) {
    throw new UsageError('--force only applies together with --out FILE', name);
  }
  return { values, positionals };
}

function version() {
  const manifest = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
  return manifest.version;
}

// Runs the tool with the arguments after the program name; resolves with the
// exit status.
async function main(argv) {
  vault.hardenProcess();
  const [word, ...args] = argv;
  try {
    if (word === undefined) throw new UsageError('missing the command');
    if (word === '-h' || word === '--help') {
      process.stdout.write(GENERAL);
      return 0;
    }
    if (word === '-v' || word === '--version') {
      process.stdout.write(`${version()}\n`);
      return 0;
    }
    const command = COMMANDS.find((candidate) => candidate.name === word);
    if (command === undefined) throw new UsageError(unknownCommand(COMMANDS));
    const parsed = parse(command, args);
    if (parsed.values.help) {
      process.stdout.write(command.help);
      return 0;
    }
    await command.run({ ...parsed, commands: COMMANDS });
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
  if (typeof error?.hint === 'string') process.stderr.write(`${error.hint}\n`);
  if (message === AUTHENTICATION_FAILED) {
    process.stderr.write('wrong password, or the file was changed\n');
  }
  return 1;
}

module.exports = { main };
