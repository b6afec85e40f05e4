'use strict';
// scripts/build.sh on a machine that lacks a build tool: one line on
// standard error that says what to install, and nothing built. Each case runs
// a copy of the script (outside the repository, so node-api-headers cannot be
// resolved) with a PATH of symlinks to only the tools the case has.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const BASE = ['bash', 'dirname', 'getconf', 'uname', 'xcode-select'];

function which(tool) {
  try {
    return execFileSync('sh', ['-c', `command -v ${tool}`], { encoding: 'utf8' }).trim();
  } catch {
    return undefined;
  }
}

// Runs the script with the given tools on PATH; `node` is a copy of this
// Node.js binary, so that its own headers (next to the real binary) are not
// found either.
function runBuild(tools, env = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-build-script-'));
  try {
    const bin = path.join(dir, 'bin');
    fs.mkdirSync(bin);
    fs.mkdirSync(path.join(dir, 'pkg', 'scripts'), { recursive: true });
    fs.copyFileSync(path.join(root, 'scripts', 'build.sh'), path.join(dir, 'pkg', 'scripts', 'build.sh'));
    fs.copyFileSync(process.execPath, path.join(bin, 'node'), fs.constants.COPYFILE_FICLONE);
    for (const tool of [...BASE, ...tools]) {
      const target = which(tool);
      if (target) fs.symlinkSync(target, path.join(bin, tool));
    }
    return spawnSync('bash', [path.join(dir, 'pkg', 'scripts', 'build.sh')], {
      env: { PATH: bin, ...env },
      encoding: 'utf8',
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const compiler = ['c++', 'g++', 'clang++'].find(which);
const missingCompiler = process.platform === 'darwin'
  ? 'C++ compiler not found: xcode-select --install (Xcode command line tools)'
  : 'C++ compiler not found: apt-get install g++ / xcode-select --install (Xcode command line tools)';

test('a missing tool stops the build with one line saying how to install it', { skip: !compiler && 'no C++ compiler here' }, () => {
  const cases = [
    { tools: [], message: 'cmake not found: apt-get install cmake / brew install cmake' },
    {
      tools: ['cmake'],
      message: 'make not found: apt-get install make / xcode-select --install (Xcode command line tools)',
    },
    { tools: ['cmake', 'make'], message: missingCompiler, skip: process.platform === 'darwin' },
    {
      tools: ['cmake', 'make', compiler],
      env: { CXX: 'clang++-0' },
      message: 'C++ compiler not found: CXX is clang++-0, which is not on PATH',
      skip: process.platform === 'darwin',
    },
    {
      tools: ['cmake', 'make', compiler],
      message: /^Node-API headers not found \(no package node-api-headers, no \/.*\/include\/node\/node_api\.h\): run `npm install --save-dev node-api-headers` in your project, then build again$/,
    },
  ];
  for (const { tools, env, message, skip } of cases) {
    if (skip) continue;
    const result = runBuild(tools, env);
    assert.strictEqual(result.status, 1, tools.join(' '));
    assert.strictEqual(result.stdout, '');
    const lines = result.stderr.split('\n');
    assert.deepStrictEqual(lines.slice(1), [''], result.stderr);
    assert.ok(lines[0].startsWith('tolvane-vault build: '), lines[0]);
    const text = lines[0].slice('tolvane-vault build: '.length);
    if (typeof message === 'string') assert.strictEqual(text, message);
    else assert.match(text, message);
  }
});
