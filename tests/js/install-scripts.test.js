'use strict';
// scripts/install-deps.sh and scripts/install-test-deps.sh with the system
// replaced by stub commands that log their arguments: which packages they
// install, how they gain the rights, and what they print when they cannot.
// PATH holds only the stubs (and `env` and `dirname`), so nothing real is
// installed and a call to anything else fails. The calls are compared with
// the exact list expected, so any `dpkg --add-architecture`, upgrade or
// apt-get update with nothing to install shows.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const BUILD_TOOLS = ['g++', 'cmake', 'make'];
const TEST_PACKAGES = ['libgtest-dev', 'locales', 'clang-format-14', 'clang-14', 'libclang-rt-14-dev', 'llvm-14',
  'lld-14', 'valgrind', 'qemu-user', 'g++-aarch64-linux-gnu', 'wine64', 'musl', 'libc6-armhf-cross'];
const INSTALL_FLAGS = 'install -y -qq --no-install-recommends --no-upgrade';

function which(name) {
  for (const dir of process.env.PATH.split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error(`${name} not found on PATH`);
}

// Each stub appends "name args" to $STUB_LOG; apt-get also records the
// debconf front end it was given.
const STUBS = {
  id: '[ "$1" = -u ] && printf "%s\\n" "$STUB_UID"',
  uname: 'log "$@"; case $1 in -s) echo "$STUB_SYSTEM" ;; -m) echo x86_64 ;; esac',
  'dpkg-query': `log "$@"
for name; do :; done
case " $STUB_INSTALLED " in *" $name "*) printf 'install ok installed' ;; *) exit 1 ;; esac`,
  'apt-get': `log "DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-}" "$@"
echo 'Reading package lists...'
[ "$1" = install ] && [ -n "$STUB_APT_FAILS" ] && { echo 'E: Unable to locate package' >&2; exit 100; }
exit 0`,
  dpkg: 'log "$@"',
  sudo: `log "$@"
[ "$STUB_SUDO" = nopasswd ] || { echo 'sudo: a password is required' >&2; exit 1; }
[ "$*" = '-n true' ] && exit 0
exec "$@"`,
  // The stub fetcher prints the paths of tools that each report a version.
  node: `log "$@"
for tool in zig node22 node24 node26 node22-win anvil; do echo "$STUB_DIR/fetched-$tool"; done`,
  brew: `log "$@"
[ "$1" = list ] && case " $STUB_INSTALLED " in *" $3 "*) exit 0 ;; *) exit 1 ;; esac
exit 0`,
  'xcode-select': 'echo /Library/Developer/CommandLineTools',
};

function run(script, { uid = 0, sudo = 'absent', installed = [], system = 'Linux', aptFails = false } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-install-'));
  const logFile = path.join(dir, 'calls.log');
  fs.writeFileSync(logFile, '');
  const write = (name, body) => fs.writeFileSync(path.join(dir, name),
    `#!/bin/sh\nlog() { printf '%s\\n' "${name} $*" >> "$STUB_LOG"; }\n${body}\n`, { mode: 0o755 });
  for (const [name, body] of Object.entries(STUBS)) {
    if (name !== 'sudo' || sudo !== 'absent') write(name, body);
  }
  for (const tool of ['zig', 'node22', 'node24', 'node26', 'anvil']) {
    write(`fetched-${tool}`, `echo ${tool}-version`);
  }
  for (const tool of ['env', 'dirname']) fs.symlinkSync(which(tool), path.join(dir, tool));
  // The arm64 musl root, as an earlier run would have left it in the tools
  // cache: scripts/fetch-musl-root.sh then only names it.
  const cache = path.join(dir, 'tools');
  fs.mkdirSync(path.join(cache, 'musl-arm64', 'lib'), { recursive: true });
  fs.writeFileSync(path.join(cache, 'musl-arm64', 'lib', 'ld-musl-aarch64.so.1'), '');
  try {
    const child = spawnSync(which('bash'), [path.join(root, 'scripts', script)], {
      encoding: 'utf8',
      env: {
        PATH: dir, STUB_DIR: dir, STUB_LOG: logFile, STUB_UID: String(uid), STUB_SUDO: sudo,
        STUB_INSTALLED: installed.join(' '), STUB_SYSTEM: system,
        STUB_APT_FAILS: aptFails ? '1' : '', TOLVANE_TOOLS_CACHE: cache,
      },
    });
    const calls = fs.readFileSync(logFile, 'utf8').split('\n').filter(Boolean)
      .filter((line) => !line.startsWith('uname ') && !line.startsWith('dpkg-query '));
    return { status: child.status, stdout: child.stdout, stderr: child.stderr, calls };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const aptCalls = (names) => [
  'apt-get DEBIAN_FRONTEND=noninteractive update -qq',
  `apt-get DEBIAN_FRONTEND=noninteractive ${INSTALL_FLAGS} ${names.join(' ')}`,
];
const sudoAptCalls = (names) => [
  'sudo -n true',
  'sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq',
  aptCalls(names)[0],
  `sudo env DEBIAN_FRONTEND=noninteractive apt-get ${INSTALL_FLAGS} ${names.join(' ')}`,
  aptCalls(names)[1],
];
const FETCH = `node ${path.join(root, 'scripts', 'fetch-tool.js')} zig node22 node24 node26 node22-win anvil`;
const READY = 'install-test-deps: zig zig-version, node node22-version, node node24-version, node node26-version, ' +
  'anvil-version ready; node22-win fetched\n';

const cases = [
  {
    name: 'install-deps as root installs exactly the missing build tools',
    script: 'install-deps.sh', options: { installed: ['cmake'] },
    calls: aptCalls(['g++', 'make']), stdout: 'install-deps: installing g++ make\n',
  },
  {
    name: 'install-deps without root goes through passwordless sudo',
    script: 'install-deps.sh', options: { uid: 1000, sudo: 'nopasswd' },
    calls: sudoAptCalls(BUILD_TOOLS),
  },
  {
    name: 'install-deps with everything present runs no apt-get and says so',
    script: 'install-deps.sh', options: { installed: BUILD_TOOLS },
    calls: [], stdout: 'install-deps: nothing to install (g++ cmake make present)\n',
  },
  {
    name: 'install-deps on macOS installs CMake through Homebrew',
    script: 'install-deps.sh', options: { system: 'Darwin', uid: 501 },
    calls: ['brew list --formula cmake', 'brew install --quiet cmake'],
  },
  {
    name: 'install-test-deps installs the missing test packages, then fetches the pinned tools',
    script: 'install-test-deps.sh',
    options: { installed: TEST_PACKAGES.filter((name) => !['libgtest-dev', 'valgrind'].includes(name)) },
    calls: [...aptCalls(['libgtest-dev', 'valgrind']), FETCH],
    stdout: `install-test-deps: installing libgtest-dev valgrind\n${READY}`,
  },
  {
    name: 'install-test-deps with every package present only fetches the pinned tools',
    script: 'install-test-deps.sh', options: { installed: TEST_PACKAGES },
    calls: [FETCH], stdout: `install-test-deps: nothing to install (${TEST_PACKAGES.join(' ')} present)\n${READY}`,
  },
  {
    name: 'install-test-deps on macOS installs GoogleTest only',
    script: 'install-test-deps.sh', options: { system: 'Darwin', uid: 501, installed: ['googletest'] },
    calls: ['brew list --formula googletest'],
  },
];

for (const { name, script, options, calls, stdout } of cases) {
  test(name, () => {
    const result = run(script, options);
    assert.strictEqual(result.status, 0, result.stderr);
    assert.deepStrictEqual(result.calls, calls);
    if (stdout !== undefined) assert.strictEqual(result.stdout, stdout);
  });
}

test('without root or passwordless sudo, the scripts print the command to run and install nothing', () => {
  for (const sudo of ['absent', 'password']) {
    for (const [script, missing, tag] of [
      ['install-deps.sh', BUILD_TOOLS, 'install-deps'],
      ['install-test-deps.sh', ['libgtest-dev', 'locales'], 'install-test-deps'],
    ]) {
      const installed = script === 'install-test-deps.sh' ? TEST_PACKAGES.slice(2) : [];
      const result = run(script, { uid: 1000, sudo, installed });
      const label = `${script}, sudo ${sudo}`;
      assert.strictEqual(result.status, 1, label);
      assert.strictEqual(result.stdout, '', label);
      assert.strictEqual(result.stderr,
        `${tag}: missing ${missing.join(' ')}; installing needs root or passwordless sudo. Run:\n` +
        `  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing.join(' ')}\n`,
        label);
      assert.deepStrictEqual(result.calls.filter((call) => !call.startsWith('sudo -n ')), [], label);
    }
  }
});

test('a failing apt-get shows its output and stops the script before the tools are fetched', () => {
  const result = run('install-test-deps.sh', { installed: TEST_PACKAGES.slice(1), aptFails: true });
  assert.strictEqual(result.status, 1);
  assert.deepStrictEqual(result.calls, aptCalls(['libgtest-dev']));
  assert.match(result.stderr, /^Reading package lists\.\.\.\nE: Unable to locate package\ninstall-test-deps: failed: env DEBIAN_FRONTEND=noninteractive apt-get install /);
});
