'use strict';
// The usage message for a word that names no command. It never quotes the
// word: it could be a password typed in the wrong place.

// `commands`: the descriptors of ./index.js, in the order the help lists them.
function unknownCommand(commands) {
  const names = commands.map((command) => command.name);
  return `unknown command; the commands are ${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

module.exports = { unknownCommand };
