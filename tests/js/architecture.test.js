'use strict';
// The README's architecture list against the tree: every folder it lists
// exists, and every folder of the scanned depth is listed, once. The scan
// covers the top-level folders, every folder under native/ at any depth, and
// the folders directly inside cli/ and tests/. It leaves out what is made
// rather than kept: hidden folders, node_modules/, prebuilds/, build/ and
// build-<name>/.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');

const MADE = (name) => name.startsWith('.') || name === 'node_modules' || name === 'prebuilds' || /^build(-.*)?$/.test(name);
// Folder (relative, with a trailing slash) → how many levels below it are scanned.
const SCANNED = [
  ['', 1],
  ['native/', Infinity],
  ['cli/', 1],
  ['tests/', 1],
];

function foldersUnder(relative, depth) {
  if (depth === 0) return [];
  const full = path.join(root, relative);
  if (!fs.existsSync(full)) return [];
  const found = [];
  for (const entry of fs.readdirSync(full, { withFileTypes: true })) {
    if (!entry.isDirectory() || (relative === '' && MADE(entry.name))) continue;
    const folder = `${relative}${entry.name}/`;
    found.push(folder, ...foldersUnder(folder, depth - 1));
  }
  return found;
}

function treeFolders() {
  return [...new Set(SCANNED.flatMap(([relative, depth]) => foldersUnder(relative, depth)))].sort();
}

// The first ```text block after the "### Architecture" heading: one folder
// a line, its path first, then what it holds.
function listedFolders() {
  const heading = readme.search(/^### Architecture$/m);
  assert.ok(heading >= 0, 'README.md has no "### Architecture" heading');
  const block = readme.slice(heading).match(/^```text\n([\s\S]*?)^```$/m);
  assert.ok(block, 'no ```text block after "### Architecture"');
  return block[1]
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const match = line.match(/^(\S+\/)\s{2,}\S/);
      assert.ok(match, `architecture line without "folder/  what it holds": ${JSON.stringify(line)}`);
      return match[1];
    });
}

test('every folder the README lists exists', () => {
  const missing = listedFolders().filter((folder) => !fs.statSync(path.join(root, folder), { throwIfNoEntry: false })?.isDirectory());
  assert.deepStrictEqual(missing, [], `listed in README.md but not in the tree: ${missing.join(', ')}`);
});

test('every folder of the tree is listed in the README, once', () => {
  const listed = listedFolders();
  const twice = listed.filter((folder, index) => listed.indexOf(folder) !== index);
  assert.deepStrictEqual(twice, [], `listed more than once: ${twice.join(', ')}`);
  const unlisted = treeFolders().filter((folder) => !listed.includes(folder));
  assert.deepStrictEqual(unlisted, [], `in the tree but not listed in README.md: ${unlisted.join(', ')}`);
});
