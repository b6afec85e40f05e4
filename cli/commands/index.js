'use strict';
// The commands of the tool, in the order that its help lists them. Each file
// describes one: `name`, its `options` (as parseArgs takes them), its
// `positionals` ({ count, noun, missing }: how many it takes, what the usage
// calls one, and the message when a required one is missing), its `help`
// text, and `run({ values, positionals, commands })`.
module.exports = Object.freeze([
  require('./create'),
  require('./import'),
  require('./address'),
  require('./decrypt'),
  require('./passwd'),
  require('./sign'),
  require('./import-v3'),
  require('./export-v3'),
  require('./help'),
]);
