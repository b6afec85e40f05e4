// The built addon's exports, untouched.
'use strict';
module.exports = require(require('./addon-path.js'));
