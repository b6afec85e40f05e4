'use strict';
// The command-line tool is a client of the package: it reaches the library
// through the package entry alone, and the library never reaches the tool.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const ENTRY = path.join(root, 'index.js');

function sources(folder) {
  return fs
    .readdirSync(path.join(root, folder), { recursive: true })
    .filter((name) => name.endsWith('.js'))
    .map((name) => path.join(root, folder, name));
}

// The files of this package that `file` requires, as absolute paths.
function localRequires(file) {
  const text = fs.readFileSync(file, 'utf8');
  return [...text.matchAll(/require\('(\.[^']*)'\)/g)].map(([, target]) =>
    require.resolve(path.resolve(path.dirname(file), target)),
  );
}

test('cli/ requires nothing of this package but its own files and the entry', () => {
  const cli = path.join(root, 'cli') + path.sep;
  for (const file of sources('cli')) {
    for (const target of localRequires(file)) {
      const named = `${path.relative(root, file)} requires ${path.relative(root, target)}`;
      assert.ok(target.startsWith(cli) || target === ENTRY, named);
    }
  }
});

test('lib/ requires nothing outside lib/', () => {
  const lib = path.join(root, 'lib') + path.sep;
  for (const file of sources('lib')) {
    for (const target of localRequires(file)) {
      const named = `${path.relative(root, file)} requires ${path.relative(root, target)}`;
      assert.ok(target.startsWith(lib), named);
    }
  }
});
