'use strict';
// tolvane-vault help: shows the help of a command, or the general help.
const { GENERAL } = require('../help');
const { UsageError } = require('../usage-error');
const { unknownCommand } = require('./unknown-command');

module.exports = {
  name: 'help',
  options: {},
  positionals: { count: 1, noun: 'COMMAND' },
  help: `Usage: tolvane-vault help [COMMAND]

Shows the help of COMMAND, or the general help.
`,
  // `commands` is the list of ./index.js, which main passes in.
  async run({ positionals, commands }) {
    const topic = positionals[0];
    const command = commands.find((candidate) => candidate.name === topic);
    if (topic === undefined) {
      process.stdout.write(GENERAL);
    } else if (command !== undefined) {
      process.stdout.write(command.help);
    } else {
      throw new UsageError(unknownCommand(commands), 'help');
    }
  },
};
