'use strict';
// A fresh directory in the system's temporary folder for the files of one
// test file, removed with everything in it when the process exits.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function temporaryDirectory(prefix) {
  const at = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  process.on('exit', () => fs.rmSync(at, { recursive: true, force: true }));
  return at;
}

module.exports = { temporaryDirectory };
