// Where the tests find the built addon (fixtures/addon-path.js). A test that
// loads the addon directly requires this file or ./addon.js, which is how the
// sanitizer stage of scripts/test-reliability.sh picks it.
'use strict';
module.exports = require('../../fixtures/addon-path.js');
