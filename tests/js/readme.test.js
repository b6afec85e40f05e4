'use strict';
// Every ```js block of README.md runs as written: a block with an import or
// export statement as an ES module, any other as CommonJS, each in its own
// process, from a folder where `tolvane-vault` resolves to this repository.
// Blocks that are not meant to run carry another language (```ts, ```text,
// ```json, ```sh).
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { temporaryDirectory } = require('./helpers/temporary-directory.js');

const root = path.join(__dirname, '..', '..');
const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');

const blocks = [...readme.matchAll(/^```(\S*)\n([\s\S]*?)^```$/gm)].map((match) => ({
  language: match[1],
  code: match[2],
  line: readme.slice(0, match.index).split('\n').length,
}));

test('every JavaScript block is marked js (to run) or as something else', () => {
  const unclear = blocks.filter(({ language }) => /^(javascript|cjs|mjs|jsx|node)$/i.test(language));
  assert.deepStrictEqual(unclear.map(({ line, language }) => `line ${line}: ${language}`), []);
  assert.ok(blocks.some(({ language }) => language === 'js'), 'no js block found');
});

const folder = temporaryDirectory('tolvane-readme-');
fs.mkdirSync(path.join(folder, 'node_modules'));
fs.symlinkSync(root, path.join(folder, 'node_modules', 'tolvane-vault'), 'dir');
fs.writeFileSync(path.join(folder, 'package.json'), '{ "private": true }\n');

for (const { language, code, line } of blocks) {
  if (language !== 'js') continue;
  const esModule = /^\s*(import|export)\s/m.test(code);
  test(`README.md line ${line} runs (${esModule ? 'ES module' : 'CommonJS'})`, () => {
    const file = path.join(folder, `line-${line}.${esModule ? 'mjs' : 'js'}`);
    fs.writeFileSync(file, code);
    const run = spawnSync(process.execPath, [file], { cwd: folder, encoding: 'utf8' });
    assert.strictEqual(run.status, 0, `${code}\n${run.stderr}`);
  });
}
