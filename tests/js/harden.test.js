'use strict';
// hardenProcess changes the process for good, so each case runs in a child.
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const addonPath = require('./addon-path.js');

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
    const doc = ${JSON.stringify(JSON.stringify({ version: 3, id: 'x', address: '0xabc', crypto: { cipher: 'c', ciphertext: '', cipherparams: { iv: '', tag: '' }, kdf: 'k', kdfparams: { n: 0, r: 0, p: 0, dklen: 0, salt: '' } } }))};
    const before = [vault.getWalletAddress(doc)];
    try { vault.decryptWallet(doc, 'pw'); } catch (e) { before.push(e.message); }
    vault.hardenProcess();
    const after = [vault.getWalletAddress(doc)];
    try { vault.decryptWallet(doc, 'pw'); } catch (e) { after.push(e.message); }
    console.log(JSON.stringify(before) === JSON.stringify(after) ? 'same' : 'differ');`);
  assert.strictEqual(out, 'same');
});
