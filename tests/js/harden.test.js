'use strict';
// hardenProcess changes the process for good, so each case runs in a child.
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const addonPath = require('./addon-path.js');
const { DOCUMENT_TEXT, PASSWORD } = require('../../fixtures');

// Runs `body` in a fresh Node.js process with `vault` loaded; returns stdout.
function inChild(body) {
  const script = `const vault = require(${JSON.stringify(addonPath)});\n${body}`;
  return execFileSync(process.execPath, ['-e', script]).toString().trim();
}

const reportLimits = `
const { execFileSync } = require('node:child_process');
const shell = 'echo "$(ulimit -S -c) $(ulimit -H -c)"; (ulimit -S -c 1) 2>/dev/null && echo raised || echo refused';
console.log(execFileSync('sh', ['-c', shell]).toString().trim().split('\\n').join(' '));`;

test('core-file limits read 0/0 afterwards and cannot be raised again', () => {
  const out = inChild(`
    const first = vault.hardenProcess();
    const second = vault.hardenProcess(1, 'two', { three: 3 });
    console.log(String(first), String(second));
    ${reportLimits}`).split('\n');
  assert.deepStrictEqual(out, ['undefined undefined', '0 0 refused']);
});

test('results are the same before and after hardening', () => {
  const out = inChild(`
    const doc = ${JSON.stringify(DOCUMENT_TEXT)};
    const outcome = (call) => { try { return call(); } catch (e) { return e.message; } };
    const results = () => [vault.getWalletAddress(doc), outcome(() => vault.decryptWallet(doc, ${JSON.stringify(PASSWORD)})),
      outcome(() => vault.decryptWallet(doc, 'wrong'))];
    const before = results();
    vault.hardenProcess();
    const after = results();
    console.log(JSON.stringify(before) === JSON.stringify(after) ? 'same' : 'differ');`);
  assert.strictEqual(out, 'same');
});
