// Where the tests find the built addon: TOLVANE_ADDON when the test script
// sets it, else the default build output.
'use strict';
const path = require('node:path');

module.exports = process.env.TOLVANE_ADDON ||
  path.join(__dirname, '..', '..', 'build', 'Release', 'tolvane_vault.node');
