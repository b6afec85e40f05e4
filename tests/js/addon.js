// Loads the built addon for the tests: TOLVANE_ADDON when the test script
// sets it, else the default build output.
'use strict';
const path = require('node:path');

const addonPath = process.env.TOLVANE_ADDON ||
  path.join(__dirname, '..', '..', 'build', 'Release', 'tolvane_vault.node');

module.exports = require(addonPath);
module.exports.addonPath = addonPath;
