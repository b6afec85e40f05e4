'use strict';
// Every ```js block of README.md and of the pages in docs/ runs as written: a
// block with an import or export statement as an ES module, any other as
// CommonJS, each in its own process, from a folder where `tolvane-vault`
// resolves to this repository (and ethers and viem to its own). Blocks that
// are not meant to run carry another language (```ts, ```text, ```json,
// ```sh).
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { temporaryDirectory } = require('./helpers/temporary-directory.js');

const root = path.join(__dirname, '..', '..');
const pages = [
  'README.md',
  ...fs
    .readdirSync(path.join(root, 'docs'))
    .filter((name) => name.endsWith('.md'))
    .sort()
    .map((name) => `docs/${name}`),
];

const blocks = pages.flatMap((page) => {
  const text = fs.readFileSync(path.join(root, page), 'utf8');
  return [...text.matchAll(/^```(\S*)\n([\s\S]*?)^```$/gm)].map((match) => ({
    page,
    language: match[1],
    code: match[2],
    line: text.slice(0, match.index).split('\n').length,
  }));
});

test('every JavaScript block is marked js (to run) or as something else', () => {
  const unclear = blocks.filter(({ language }) => /^(javascript|cjs|mjs|jsx|node)$/i.test(language));
  assert.deepStrictEqual(
    unclear.map(({ page, line, language }) => `${page} line ${line}: ${language}`),
    [],
  );
  assert.ok(
    blocks.some(({ page, language }) => page === 'README.md' && language === 'js'),
    'no js block found in README.md',
  );
});

const folder = temporaryDirectory('tolvane-readme-');
fs.mkdirSync(path.join(folder, 'node_modules'));
fs.symlinkSync(root, path.join(folder, 'node_modules', 'tolvane-vault'), 'dir');
// The peers the examples of the adapters import, as an app installs them.
for (const peer of ['ethers', 'viem']) {
  fs.symlinkSync(path.join(root, 'node_modules', peer), path.join(folder, 'node_modules', peer), 'dir');
}
fs.writeFileSync(path.join(folder, 'package.json'), '{ "private": true }\n');

for (const { page, language, code, line } of blocks) {
  if (language !== 'js') continue;
  const esModule = /^\s*(import|export)\s/m.test(code);
  test(`${page} line ${line} runs (${esModule ? 'ES module' : 'CommonJS'})`, () => {
    const name = `${page.replace(/[/.]/g, '-')}-line-${line}`;
    const file = path.join(folder, `${name}.${esModule ? 'mjs' : 'js'}`);
    fs.writeFileSync(file, code);
    const run = spawnSync(process.execPath, [file], { cwd: folder, encoding: 'utf8' });
    assert.strictEqual(run.status, 0, `${code}\n${run.stderr}`);
  });
}
