'use strict';
// Where a command's secrets come from. Never the command line, which other
// users of the machine can read: a file named by an option, a hidden prompt
// when standard input is a terminal, or else lines of standard input.
const { openHiddenPrompt } = require('./prompt');
const { readInputFile, readStreamLimited } = require('./read-limited');
const { UsageError } = require('./usage-error');

// Returns `text` up to its first line ending ("\n" or "\r\n"), without it.
function firstLine(text) {
  const end = text.indexOf('\n');
  const line = end === -1 ? text : text.slice(0, end);
  return line.endsWith('\r') ? line.slice(0, -1) : line;
}

// Returns the text of `bytes` and overwrites the buffer, so that no copy of a
// secret is left behind in it (the string itself cannot be wiped).
function takeText(bytes) {
  const text = bytes.toString('utf8');
  bytes.fill(0);
  return text;
}

// A pipe is fine here: `--password-file <(pass show wallet)` hands one over.
function readSecretFile(file) {
  return firstLine(takeText(readInputFile(file, { regularOnly: false })));
}

// Resolves with everything on `stream` up to its end, as text.
async function readAll(stream = process.stdin) {
  return takeText(await readStreamLimited(stream, 'standard input'));
}

// Splits standard-input text into lines (without their endings).
function splitLines(text) {
  const lines = text.split('\n').map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line));
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

function nounOf(want) {
  return want.noun ?? `the ${want.name}`;
}

// Gathers the secrets that a command needs. `wants` lists them in the order in
// which they are read from standard input, each as
//   { name, noun, file, prompt, confirm, check }
// with `noun` how messages call it ("the new password"; default "the" and
// `name`), `file` the path given by its option (or undefined), `prompt` the
// question for the terminal, `confirm` the question that asks for it a
// second time (or undefined), and `check(value)` a function that throws if
// the value cannot be used (or undefined). Each check runs as soon as its
// value is known, so that nobody is asked for more after a value that will
// be refused. Resolves with an object keyed by name.
async function gatherSecrets(wants, { command, stdin = process.stdin, stderr = process.stderr }) {
  const values = {};
  const take = (want, value) => {
    if (want.check !== undefined) want.check(value);
    values[want.name] = value;
  };
  // Files first: a missing file is reported before anyone types anything.
  for (const want of wants) {
    if (want.file !== undefined) take(want, readSecretFile(want.file));
  }
  const fromStdin = wants.filter((want) => want.file === undefined);
  if (fromStdin.length > 0 && !stdin.isTTY) {
    const lines = splitLines(await readAll(stdin));
    try {
      fromStdin.forEach((want, index) => {
        if (index >= lines.length) {
          throw new UsageError(
            `standard input ended before ${nounOf(want)} (expected on line ${index + 1})`,
            command,
          );
        }
        take(want, lines[index]);
      });
    } finally {
      lines.length = 0;
    }
  } else if (fromStdin.length > 0) {
    const prompt = openHiddenPrompt(stdin, stderr);
    try {
      for (const want of fromStdin) {
        const first = await prompt.ask(want.prompt);
        if (want.check !== undefined) want.check(first);
        if (want.confirm !== undefined && (await prompt.ask(want.confirm)) !== first) {
          throw new Error(`${nounOf(want)} and its repetition do not match`);
        }
        values[want.name] = first;
      }
    } finally {
      prompt.close();
    }
  }
  return values;
}

module.exports = { gatherSecrets, readAll };
