#!/usr/bin/env node
'use strict';
// The tolvane-vault command. Everything but the loading lives in cli/.
let main;
try {
  ({ main } = require('../cli/main'));
} catch (error) {
  // Typically the addon is not built; its message says how to build it.
  const message = String(error.message);
  process.stderr.write(
    `${message.startsWith('tolvane-vault:') ? '' : 'tolvane-vault: '}${message}\n`,
  );
  process.exit(1);
}
main(process.argv.slice(2)).then((status) => {
  process.exitCode = status;
});
