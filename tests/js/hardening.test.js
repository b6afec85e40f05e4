'use strict';
// Both built modules carry the build's hardening: full RELRO (bound at load,
// relocated data read-only), stack-protector canaries and the C library's
// checked calls from _FORTIFY_SOURCE. ELF (Linux) only; the prebuilds of
// every platform are checked by scripts/check-prebuild.js.
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const addonPath = require('./addon-path.js');

// The session module is built next to the wallet module (the prebuilds sit
// side by side too).
const modules = [addonPath, path.join(path.dirname(addonPath), 'tolvane_vault_session.node')];

for (const file of modules) {
  test(`${path.basename(file)} is linked with full RELRO and compiled with canaries and fortified calls`,
    { skip: process.platform !== 'linux' && 'ELF only' }, () => {
      const readelf = (...args) => execFileSync('readelf', [...args, '-W', file], { encoding: 'utf8' });
      const dynamic = readelf('-d');
      assert.match(dynamic, /\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\)\s+Flags:.*\bNOW\b/);
      assert.match(readelf('-l'), /^\s*GNU_RELRO\s/m);
      const imported = readelf('--dyn-syms').split('\n').filter((line) => /\sUND\s/.test(line))
        .map((line) => (line.trim().split(/\s+/)[7] || '').split('@')[0]);
      assert.ok(imported.includes('__stack_chk_fail'), 'no __stack_chk_fail');
      // Sanitizer builds leave _FORTIFY_SOURCE out (cmake/hardening.cmake).
      if (imported.some((name) => name.startsWith('__asan_'))) return;
      assert.ok(imported.some((name) => /^__\w+_chk$/.test(name) && name !== '__stack_chk_fail'),
        `no fortified call among ${imported.join(', ')}`);
    });
}
