'use strict';
// The tolvane-vault command, driven through files and pipes, and once through
// a pseudo-terminal (util-linux `script`) to prove that prompts do not echo.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { KEY, ADDRESS, DOCUMENT_TEXT, addressOf, sealDocument, openDocument } = require('../../fixtures');
const { writeV3File, openV3File } = require('../../fixtures/v3-file.js');
const { thrownBy } = require('./helpers/errors.js');
const { temporaryDirectory } = require('./helpers/temporary-directory.js');

const root = path.join(__dirname, '..', '..');
const bin = path.join(root, 'bin', 'tolvane-vault.js');
const vault = require(root);

const dir = temporaryDirectory('tolvane-cli-');
let fileCount = 0;
function file(name, content) {
  const at = path.join(dir, `${++fileCount}-${name}`);
  if (content !== undefined) fs.writeFileSync(at, content);
  return at;
}
const docFile = file('doc.json', DOCUMENT_TEXT);
const pwFile = file('pw.txt', 'pw\n');

// Runs the command with standard input from `input` (a pipe, never a terminal).
function run(args, input = '') {
  const child = spawnSync(process.execPath, [bin, ...args], {
    input,
    encoding: 'utf8',
    timeout: 60000,
  });
  assert.strictEqual(child.error, undefined);
  return { status: child.status, stdout: child.stdout, stderr: child.stderr };
}

function listDir(at) {
  return fs.readdirSync(path.dirname(at)).filter((name) => name.includes(path.basename(at)));
}

test('create --out writes a 0600 file that address and decrypt read back', () => {
  const out = file('created.json');
  const created = run(['create', '--out', out, '--password-file', pwFile]);
  assert.deepStrictEqual(created, { status: 0, stdout: '', stderr: '' });
  assert.strictEqual(fs.statSync(out).mode & 0o777, 0o600);
  assert.deepStrictEqual(listDir(out), [path.basename(out)], 'a temporary file was left');
  const text = fs.readFileSync(out, 'utf8');
  assert.ok(text.endsWith('}\n'));
  const key = openDocument(text, 'pw');

  assert.deepStrictEqual(run(['address', out]), {
    status: 0,
    stdout: `${addressOf(key)}\n`,
    stderr: '',
  });
  assert.deepStrictEqual(run(['decrypt', out, '--reveal'], 'pw\n'), {
    status: 0,
    stdout: `0x${key}\n`,
    stderr: '',
  });
});

test('an existing file is kept unless --force replaces it', () => {
  const out = file('existing.json', 'precious');
  const refused = run(['import', '--out', out, '--password-file', pwFile], `${KEY}\n`);
  assert.strictEqual(refused.status, 1);
  assert.strictEqual(
    refused.stderr,
    `tolvane-vault: ${out} already exists; pass --force to replace it\n`,
  );
  assert.strictEqual(fs.readFileSync(out, 'utf8'), 'precious');

  fs.chmodSync(out, 0o644);
  const keyFile = file('key.txt', `0x${KEY}\n`);
  const forced = run(['import', '--out', out, '--force', '--key-file', keyFile], 'p2\n');
  assert.strictEqual(forced.status, 0, forced.stderr);
  assert.strictEqual(fs.statSync(out).mode & 0o777, 0o600);
  assert.strictEqual(openDocument(fs.readFileSync(out, 'utf8'), 'p2'), KEY);
  assert.deepStrictEqual(listDir(out), [path.basename(out)]);
});

test('import reads the key from line 1 and the password from line 2 of stdin', () => {
  const { status, stdout, stderr } = run(['import'], `  ${KEY.toUpperCase()}\r\nsecret\r\n`);
  assert.strictEqual(status, 0, stderr);
  assert.ok(stdout.endsWith('}\n'));
  assert.strictEqual(JSON.parse(stdout).address, ADDRESS);
  assert.strictEqual(vault.getWalletAddress(stdout), ADDRESS);
  assert.strictEqual(openDocument(stdout, 'secret'), KEY);
});

test('decrypt reads the document from a file or from stdin', () => {
  assert.strictEqual(
    run(['decrypt', docFile, '--reveal', '--password-file', pwFile]).stdout,
    `0x${KEY}\n`,
  );
  assert.strictEqual(
    run(['decrypt', '-', '--reveal', '--password-file', pwFile], DOCUMENT_TEXT).stdout,
    `0x${KEY}\n`,
  );
  assert.strictEqual(run(['address', '-'], DOCUMENT_TEXT).stdout, `${ADDRESS}\n`);
});

test('operation failures exit 1 with a message that names no secret', () => {
  const wrongPassword = thrownBy(() => vault.decryptWallet(DOCUMENT_TEXT, 'nope')).message;
  const notJson = file('not.json', 'hello');
  const unreadable = 'not a keystore document: the file is not JSON';
  const missing = path.join(dir, 'missing.json');
  const shared = file('shared');
  fs.mkdirSync(shared);
  fs.chmodSync(shared, 0o777);
  const badKey = 'invalid private key text: not 64 hexadecimal digits ("0x" optional)';
  const hostile = file(
    'hostile.json',
    JSON.stringify(sealDocument({ address: '\u001b]0;owned\u0007' })),
  );
  const cases = [
    [
      ['decrypt', docFile, '--reveal'],
      'nope\n',
      `${wrongPassword}\nwrong password, or the file was changed`,
    ],
    [['address', notJson], '', unreadable],
    [['decrypt', notJson, '--reveal'], 'pw\n', unreadable],
    [['address', hostile], '', /^the document's address is not "0x" and 40 hexadecimal digits/],
    [['import'], '0x123\npw\n', badKey],
    // The lines swapped: the "key" is the password, and no character of it
    // (here the 'h' at position 0) may show.
    [['import'], `hunter2\n${KEY}\n`, badKey],
    [['import'], 'zz\n', badKey], // before asking for the missing password
    [['import', '--key-file', file('bad-key.txt', `${KEY}0\n`)], 'pw\n', badKey],
    [['create'], '\n', 'refusing to seal a key under an empty password'],
    [['address', missing], '', `cannot read ${missing}: no such file or directory`],
    [['address', dir], '', `cannot read ${dir}: it is a directory`],
    [['create', '--password-file', dir], '', `cannot read ${dir}: it is a directory`],
    // --out is checked before any secret is read (stdin is empty here).
    [
      ['create', '--out', path.join(missing, 'w.json')],
      '',
      `cannot write ${path.join(missing, 'w.json')}: the directory ${missing} does not exist`,
    ],
    [['import', '--out', dir, '--force'], '', `cannot write ${dir}: it is a directory`],
    [
      ['create', '--out', path.join(shared, 'w.json')],
      '',
      new RegExp(`^refusing to write \\S+: the directory ${shared} is writable by all users`),
    ],
  ];
  for (const [args, input, message] of cases) {
    const { status, stdout, stderr } = run(args, input);
    assert.strictEqual(status, 1, `${args.join(' ')}: ${stderr}`);
    assert.strictEqual(stdout, '');
    assert.ok(stderr.startsWith('tolvane-vault: ') && stderr.endsWith('\n'), stderr);
    const text = stderr.slice('tolvane-vault: '.length, -1);
    if (message instanceof RegExp) assert.match(text, message);
    else assert.strictEqual(text, message);
  }
});

test('passwd rewrites the file in place, mode 0600, with the same key under the new password', () => {
  const target = file('passwd.json', DOCUMENT_TEXT);
  fs.chmodSync(target, 0o644);
  const changed = run(['passwd', target], 'pw\nnew pw\n');
  assert.deepStrictEqual(changed, { status: 0, stdout: '', stderr: '' });
  assert.strictEqual(fs.statSync(target).mode & 0o777, 0o600);
  assert.deepStrictEqual(listDir(target), [path.basename(target)], 'a temporary file was left');
  const text = fs.readFileSync(target, 'utf8');
  assert.ok(text.endsWith('}\n'));
  assert.strictEqual(openDocument(text, 'new pw'), KEY);
  assert.strictEqual(JSON.parse(text).address, ADDRESS);

  // From password files, and a wrong current password leaves the file alone.
  const newPwFile = file('new-pw.txt', 'third\n');
  const oldPwFile = file('old-pw.txt', 'new pw\n');
  assert.strictEqual(run(['passwd', target, '--password-file', pwFile, '--new-password-file', newPwFile]).status, 1);
  assert.strictEqual(fs.readFileSync(target, 'utf8'), text);
  const again = run(['passwd', target, '--password-file', oldPwFile, '--new-password-file', newPwFile]);
  assert.deepStrictEqual(again, { status: 0, stdout: '', stderr: '' });
  assert.strictEqual(openDocument(fs.readFileSync(target, 'utf8'), 'third'), KEY);
});

test('import-v3 and export-v3 move the key through 0600 files, with the prompts of create', () => {
  const v3In = file('in-v3.json', JSON.stringify(writeV3File({ key: Buffer.from(KEY, 'hex'), password: 'theirs' })));
  const ours = file('imported.json');
  const imported = run(['import-v3', v3In, '--out', ours], 'theirs\nours\n');
  assert.deepStrictEqual(imported, { status: 0, stdout: '', stderr: '' });
  assert.strictEqual(fs.statSync(ours).mode & 0o777, 0o600);
  assert.strictEqual(openDocument(fs.readFileSync(ours, 'utf8'), 'ours'), KEY);

  const v3Out = file('exported-v3.json');
  const exportPwFile = file('export-pw.txt', 'for others\n');
  const exported = run(['export-v3', ours, '--out', v3Out, '--kdf', 'pbkdf2', '--export-password-file', exportPwFile], 'ours\n');
  assert.deepStrictEqual(exported, { status: 0, stdout: '', stderr: '' });
  assert.strictEqual(fs.statSync(v3Out).mode & 0o777, 0o600);
  const written = JSON.parse(fs.readFileSync(v3Out, 'utf8'));
  assert.strictEqual(written.crypto.kdf, 'pbkdf2');
  assert.strictEqual(openV3File(written, 'for others').toString('hex'), KEY);

  const wrong = run(['import-v3', v3In], 'not theirs\nours\n');
  assert.strictEqual(wrong.status, 1);
  assert.strictEqual(wrong.stderr, 'tolvane-vault: decrypt failed: authentication failed\nwrong password, or the file was changed\n');
  const kdf = run(['export-v3', ours, '--kdf', 'argon2'], 'ours\nx\n');
  assert.strictEqual(kdf.status, 2);
  assert.match(kdf.stderr, /^tolvane-vault: --kdf takes 'scrypt' \(the default\) or 'pbkdf2'/);
  const shared = path.join(dir, 'shared-v3');
  fs.mkdirSync(shared);
  fs.chmodSync(shared, 0o777);
  const refused = run(['export-v3', ours, '--out', path.join(shared, 'v3.json')], 'ours\nx\n');
  assert.strictEqual(refused.status, 1);
  assert.match(refused.stderr, /sticky bit/);
  assert.deepStrictEqual(fs.readdirSync(shared), []);
});

test('passwd refuses before any prompt what it could not write, and an empty new password', () => {
  const missing = run(['passwd', path.join(dir, 'absent.json')], 'pw\nnew\n');
  assert.strictEqual(missing.status, 1);
  assert.match(missing.stderr, /^tolvane-vault: cannot read .*absent\.json/);

  const shared = path.join(dir, 'shared');
  fs.mkdirSync(shared);
  fs.chmodSync(shared, 0o777);
  const inShared = path.join(shared, 'doc.json');
  fs.writeFileSync(inShared, DOCUMENT_TEXT);
  const refused = run(['passwd', inShared], 'pw\nnew\n');
  assert.strictEqual(refused.status, 1);
  assert.match(refused.stderr, /sticky bit/);
  assert.strictEqual(fs.readFileSync(inShared, 'utf8'), DOCUMENT_TEXT);

  const target = file('empty-new.json', DOCUMENT_TEXT);
  const empty = run(['passwd', target], 'pw\n\n');
  assert.strictEqual(empty.status, 1);
  assert.match(empty.stderr, /refusing to seal a key under an empty password/);
  assert.strictEqual(fs.readFileSync(target, 'utf8'), DOCUMENT_TEXT);
});

test('sign prints the signer\'s signature of a message or a digest', () => {
  const signer = vault.unlockWallet(DOCUMENT_TEXT, 'pw');
  const digest = '0x' + 'ab'.repeat(32);
  const cases = [
    [['--message', 'h\u00e9llo'], signer.signMessage('h\u00e9llo')],
    [['--message='], signer.signMessage('')],
    [['--digest', digest], signer.signDigest(digest)],
  ];
  signer.lock();
  for (const [options, signature] of cases) {
    assert.deepStrictEqual(run(['sign', docFile, ...options], 'pw\n'), {
      status: 0,
      stdout: `${signature}\n`,
      stderr: '',
    }, options.join(' '));
  }
  assert.strictEqual(run(['sign', '-', '--digest', digest, '--password-file', pwFile], DOCUMENT_TEXT).stdout,
    `${cases[2][1]}\n`);

  const wrong = run(['sign', docFile, '--message', 'x'], 'wrong\n');
  assert.strictEqual(wrong.status, 1);
  assert.match(wrong.stderr, /decrypt failed: authentication failed\nwrong password, or the file was changed/);
  const bad = run(['sign', docFile, '--digest', 'c0ffee'], 'pw\n');
  assert.strictEqual(bad.status, 2);
  assert.match(bad.stderr, /^tolvane-vault: --digest takes 64 hexadecimal digits/);
  assert.ok(!bad.stderr.includes('c0ffee'), bad.stderr);
});

test('wrong usage exits 2 and points at the help', () => {
  const cases = [
    [[], '', /missing the command/],
    [['hunter2'], '', /^tolvane-vault: unknown command; the commands are create, import,/],
    [['help', 'hunter2'], '', /unknown command; the commands are/],
    [
      ['create', '--password', 'hunter2'],
      '',
      /--password is not accepted: secrets on the command line/,
    ],
    [['import', '--key=abc'], '', /--key is not accepted/],
    [
      ['create', '--verbose'],
      '',
      /^tolvane-vault: unknown option '--verbose' for 'create'; see 'tolvane-vault create --help'$/,
    ],
    [['create', '--out', 'x', '--pass=hunter2'], '', /unknown option '--pass' for 'create'/],
    [['create', '--force=yes', '--out', 'x'], '', /option '--force' takes no value/],
    [['create', '--out', '--force'], '', /option '--out' needs a FILE after it/],
    [['create', 'hunter2secret'], '', /unexpected argument \(position 1 after 'create'\)/],
    [['address', docFile, 'hunter2secret'], '', /unexpected argument \(position 2 after/],
    [['create', '--force'], '', /--force only applies together with --out/],
    [['address'], '', /missing the keystore FILE/],
    [['decrypt', docFile], 'pw\n', /pass --reveal to confirm/],
    [['decrypt', '-', '--reveal'], DOCUMENT_TEXT, /needs --password-file/],
    [['import'], `${KEY}\n`, /standard input ended before the password \(expected on line 2\)/],
    [['passwd'], '', /^tolvane-vault: missing the keystore FILE$/],
    [['sign', docFile], 'pw\n', /sign needs exactly one of --message TEXT and --digest HEX/],
    [['sign', docFile, '--message', 'a', '--digest', '00'], 'pw\n', /exactly one of/],
    [['sign', docFile, '--message'], 'pw\n', /option '--message' needs a TEXT after it/],
    // Asked for nothing: the digest is checked before the password.
    [['sign', docFile, '--digest', '1234'], '', /--digest takes 64 hexadecimal digits \("0x" optional\)/],
    [['sign', docFile, '--digest', `0x${'ab'.repeat(32)}0`], '', /--digest takes 64 hexadecimal digits/],
    [['passwd', docFile], 'pw\n', /standard input ended before the new password \(expected on line 2\)/],
    [['export-v3', docFile], 'pw\n', /standard input ended before the password of the v3 file \(expected on line 2\)/],
    [['export-v3', docFile, '--password-form', 'nfd'], '', /--password-form takes 'nfkc' \(ethers, MetaMask\) or 'as-given' \(geth\)/],
    [['sign', '-', '--message', 'a'], DOCUMENT_TEXT, /needs --password-file/],
    [['passwd', '-'], DOCUMENT_TEXT, /passwd rewrites FILE in place, so it needs a file, not -/],
    [['passwd', docFile, '--new-password', 'hunter2'], '', /--new-password is not accepted/],
  ];
  for (const [args, input, message] of cases) {
    const { status, stdout, stderr } = run(args, input);
    assert.strictEqual(status, 2, `${args.join(' ')}: ${stderr}`);
    assert.strictEqual(stdout, '');
    assert.ok(!stderr.includes('hunter2'), stderr);
    const [first, second] = stderr.split('\n');
    assert.match(first, message);
    if (!first.includes('--help')) {
      assert.match(second, /^Run 'tolvane-vault ([\w-]+ )?--help' for usage\.$/);
    }
  }
});

test('every command has --help', () => {
  for (const command of ['create', 'import', 'address', 'decrypt', 'passwd', 'sign', 'import-v3', 'export-v3', 'help']) {
    for (const args of [
      [command, '--help'],
      [command, '-h'],
      ['help', command],
    ]) {
      const { status, stdout } = run(args);
      assert.strictEqual(status, 0, args.join(' '));
      assert.ok(stdout.startsWith(`Usage: tolvane-vault ${command}`), args.join(' '));
    }
  }
  assert.match(run(['--help']).stdout, /^Usage: tolvane-vault <command>/);
});

test(
  'the process is hardened before it reads any input',
  { skip: process.platform !== 'linux' },
  async () => {
    // While the command waits for its password on stdin, its core-file limit
    // must already be 0 (soft and hard).
    const child = spawn(process.execPath, [bin, 'decrypt', docFile, '--reveal'], { stdio: 'pipe' });
    let stdout = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    const exited = new Promise((resolve) => child.on('exit', resolve));
    let limits = '';
    for (let tries = 0; tries < 200 && !/Max core file size\s+0\s+0\s/.test(limits); tries++) {
      await new Promise((resolve) => setTimeout(resolve, 25));
      limits = fs.readFileSync(`/proc/${child.pid}/limits`, 'utf8');
    }
    child.stdin.end('pw\n');
    assert.strictEqual(await exited, 0);
    assert.match(limits, /Max core file size\s+0\s+0\s/);
    assert.strictEqual(stdout, `0x${KEY}\n`);
  },
);

// Runs `command` (a shell command line) in a pseudo-terminal; whenever the
// output ends with a prompt in `answers`, types its answer. Resolves with the
// exit status and everything the terminal showed.
function inTerminal(command, answers) {
  return new Promise((resolve, reject) => {
    const child = spawn('script', ['-q', '-e', '-c', command, '/dev/null'], { stdio: 'pipe' });
    let screen = '';
    let answered = 0;
    const answer = () => {
      const next = answers[answered];
      if (next && screen.endsWith(next[0])) {
        answered++;
        child.stdin.write(next[1]);
      }
    };
    child.stdout.on('data', (chunk) => {
      screen += chunk;
      answer();
    });
    answer(); // an answer to the empty prompt is typed at once
    child.on('error', reject);
    child.on('exit', (status) => {
      child.stdin.destroy();
      resolve({ status, screen });
    });
  });
}

const hasScript = spawnSync('script', ['--version']).status === 0;
const shell = (args) => [process.execPath, bin, ...args].map((a) => `'${a}'`).join(' ');

test(
  'hidden prompts on a terminal echo nothing',
  { skip: !hasScript && 'no script(1)' },
  async () => {
    // The capture does show what a terminal echoes: a plain read echoes.
    const control = await inTerminal('head -n 1 >/dev/null', [['', 'visible-text\r']]);
    assert.match(control.screen, /visible-text/);

    // Backspace edits the hidden line: this types "pw".
    const opened = await inTerminal(shell(['decrypt', docFile, '--reveal']), [
      [`Password for ${ADDRESS}: `, 'pwX\u007f\r'],
    ]);
    assert.strictEqual(opened.status, 0, opened.screen);
    assert.ok(opened.screen.includes(`0x${KEY}`), opened.screen);
    assert.ok(opened.screen.includes('Deriving the key'), 'no progress line on the terminal');

    const typed = 'Typed-Secret-7';
    const out = file('typed.json');
    const created = await inTerminal(
      shell(['import', '--key-file', file('k.txt', KEY), '--out', out]),
      [
        ['Password: ', `${typed}\r`],
        ['Repeat password: ', `${typed}\r`],
      ],
    );
    assert.strictEqual(created.status, 0, created.screen);
    assert.ok(!created.screen.includes(typed), created.screen);
    assert.ok(created.screen.includes(`Wrote ${out} (address ${ADDRESS})`), created.screen);
    // Sealing (N = 2^18) draws a progress bar, up to 100% and then erased.
    const bars = [...created.screen.matchAll(/\[([#.]{24})\] +(\d+)% (\d+\.\d) s  Deriving the key/g)];
    assert.ok(bars.length >= 2, created.screen);
    assert.strictEqual(bars.at(-1)[2], '100');
    assert.strictEqual(bars.at(-1)[1], '#'.repeat(24));
    assert.ok(Number(bars[0][2]) < 100, created.screen);
    assert.strictEqual(openDocument(fs.readFileSync(out, 'utf8'), typed), KEY);

    const mismatch = file('mismatch.json');
    const refused = await inTerminal(shell(['create', '--out', mismatch]), [
      ['Password: ', 'abc\r'],
      ['Repeat password: ', 'abd\r'],
    ]);
    assert.strictEqual(refused.status, 1, refused.screen);
    assert.match(refused.screen, /the password and its repetition do not match/);
    assert.ok(!refused.screen.includes('abc'), refused.screen);
    assert.ok(!fs.existsSync(mismatch));

    // Nothing more is asked after an answer that will be refused.
    const badKey = await inTerminal(shell(['import']), [['Private key (hex): ', 'zz\r']]);
    assert.strictEqual(badKey.status, 1, badKey.screen);
    assert.match(badKey.screen, /invalid private key text/);
    assert.ok(!badKey.screen.includes('Password'), badKey.screen);
    const empty = await inTerminal(shell(['create']), [['Password: ', '\r']]);
    assert.strictEqual(empty.status, 1, empty.screen);
    assert.match(empty.screen, /refusing to seal a key under an empty password/);
    assert.ok(!empty.screen.includes('Repeat'), empty.screen);
  },
);

test('input files are regular files or -, of at most 16 MiB', () => {
  const fifo = file('fifo');
  assert.strictEqual(spawnSync('mkfifo', [fifo]).status, 0);
  const big = file('big.json');
  fs.writeFileSync(big, '');
  fs.truncateSync(big, 16 * 1024 * 1024 + 1);
  const notRegular = (at) => `cannot read ${at}: it is not a regular file (a device, FIFO or socket); give a file, or - for standard input`;
  const tooBig = (what) => `cannot read ${what}: it holds more than 16 MiB, far more than any keystore file or password; check that it is the right input`;
  const cases = [
    [['sign', '/dev/zero', '--message', 'x'], '', notRegular('/dev/zero')],
    [['address', fifo], '', notRegular(fifo)], // not waited on
    [['import-v3', fifo], '', notRegular(fifo)],
    [['decrypt', big, '--reveal'], '', tooBig(big)],
    [['address', '-'], Buffer.alloc(16 * 1024 * 1024 + 1, 0x20), tooBig('standard input')],
    [['create', '--password-file', big], '', tooBig(big)],
  ];
  for (const [args, input, message] of cases) {
    const { status, stdout, stderr } = run(args, input);
    assert.deepStrictEqual({ status, stdout, stderr }, { status: 1, stdout: '', stderr: `tolvane-vault: ${message}\n` });
  }
  // A password file may be a pipe, as a shell's <(…) makes one.
  const piped = spawnSync('bash', ['-c', `${shell(['decrypt', docFile, '--reveal'])} --password-file <(echo pw)`], {
    encoding: 'utf8',
  });
  assert.strictEqual(piped.stdout, `0x${KEY}\n`, piped.stderr);
});

test('a file that is no keystore is described by its kind, never quoted', () => {
  const secret = '98765432109876543210';
  const hexKey = KEY;
  const contents = [
    [secret, 'the file holds a JSON number', 'the file holds a JSON number'],
    [`${hexKey}\n`, 'the file is not JSON', 'the file is not JSON'],
    [JSON.stringify(`pin ${secret}`), 'the file holds a JSON string', 'the file holds a JSON string'],
    [`[${secret}]`, 'the file holds a JSON array', 'the file holds a JSON array'],
    [JSON.stringify({ version: `v${secret}` }), /^invalid type: string, expected .* at line 1 column \d+$/, /^invalid type: string, expected/],
    [JSON.stringify({ version: Number(secret.slice(0, 9)) }), /^invalid value: integer, expected/, /^missing field `crypto/],
    [JSON.stringify({ version: 3, crypto: { cipher: `c${secret}` } }), /./, /./],
    [
      JSON.stringify({ ...writeV3File({ key: Buffer.from(KEY, 'hex'), password: 'p' }), version: Number(secret.slice(0, 9)) }),
      /^missing field `\w+`/,
      '`version` is not 3',
    ],
  ];
  for (const [content, asDocument, asV3] of contents) {
    const at = file('not-a-keystore.txt', content);
    for (const [args, expected, prefix] of [
      [['sign', at, '--message', 'x'], asDocument, 'not a keystore document: '],
      [['address', at], asDocument, 'not a keystore document: '],
      [['import-v3', at], asV3, 'not a v3 keystore file: '],
    ]) {
      const { status, stdout, stderr } = run(args, 'pw\nnew\n');
      assert.strictEqual(status, 1, stderr);
      assert.strictEqual(stdout, '');
      for (const value of [secret, secret.slice(0, 9), hexKey.slice(0, 8)]) {
        assert.ok(!stderr.includes(value), `${args[0]} ${content}: ${stderr}`);
      }
      const [line, ...rest] = stderr.split('\n');
      assert.ok(line.startsWith(`tolvane-vault: ${prefix}`), line);
      const reason = line.slice(`tolvane-vault: ${prefix}`.length);
      if (expected instanceof RegExp) assert.match(reason, expected);
      else assert.strictEqual(reason, expected);
      assert.strictEqual(rest.pop(), '');
      for (const hint of rest) assert.match(hint, /^this looks like a standard v3 keystore/);
    }
  }
});

test('a v3 file given for a document, and a document given for a v3 file, get a hint', () => {
  const v3 = file('v3.json', JSON.stringify(writeV3File({ key: Buffer.from(KEY, 'hex'), password: 'theirs' })));
  const hint = "this looks like a standard v3 keystore: use 'tolvane-vault import-v3' to bring it in";
  for (const args of [['address', v3], ['decrypt', v3, '--reveal'], ['sign', v3, '--message', 'x']]) {
    const { status, stderr } = run(args, 'theirs\n');
    assert.strictEqual(status, 1);
    const lines = stderr.split('\n');
    assert.match(lines[0], /^tolvane-vault: not a keystore document: missing field `\w+`/);
    assert.deepStrictEqual(lines.slice(1), [hint, ''], args[0]);
  }
  // Told before any password is asked for (standard input is empty).
  const reverse = run(['import-v3', docFile]);
  assert.deepStrictEqual(reverse, {
    status: 1,
    stdout: '',
    stderr:
      'tolvane-vault: not a v3 keystore file: it is a keystore document of this tool\n' +
      'this looks like a keystore document of this tool: use it as it is (address, decrypt, sign, ' +
      "passwd), or 'tolvane-vault export-v3' to make a v3 file of it\n",
  });
});

test('every example in the help texts parses as a shell line and uses options of its command', () => {
  const commands = require(path.join(root, 'cli', 'commands'));
  let seen = 0;
  for (const command of commands) {
    const [, examples = ''] = command.help.split(/\nExamples?:\n/);
    for (const line of examples.split('\n').filter((l) => l.startsWith('  '))) {
      seen++;
      const parsed = spawnSync('bash', ['-n', '-c', line], { encoding: 'utf8' });
      assert.strictEqual(parsed.status, 0, `${command.name}: ${line}\n${parsed.stderr}`);
      assert.ok(line.includes(`tolvane-vault ${command.name} `) || line.endsWith(`tolvane-vault ${command.name}`), line);
      const invocation = line.slice(line.indexOf('tolvane-vault ')).split(/\s*[|>]/)[0];
      for (const [, option] of invocation.matchAll(/\s--([\w-]+)/g)) {
        assert.ok(Object.hasOwn(command.options, option), `${command.name} has no --${option}: ${line}`);
      }
    }
  }
  assert.ok(seen >= 10, `only ${seen} examples found`);
});

test('export-v3 asks which form of a password that NFKC changes to seal under', () => {
  const fullWidth = '\uff50\uff41\uff53\uff53\uff11\uff12\uff13'; // "pass123", as typed full-width
  const exportPw = file('nfkc-pw.txt', `${fullWidth}\n`);
  const out = file('nfkc-v3.json');
  const args = ['export-v3', docFile, '--kdf', 'pbkdf2', '--export-password-file', exportPw, '--out', out];
  const refused = run(args, 'pw\n');
  assert.strictEqual(refused.status, 2);
  assert.match(refused.stderr, /^tolvane-vault: the password of the v3 file changes under Unicode NFKC normalization, which ethers and MetaMask apply and geth does not/);
  assert.match(refused.stderr, /pass --password-form nfkc .* or --password-form as-given/);
  assert.ok(!fs.existsSync(out));

  for (const [form, opens, fails] of [
    ['nfkc', 'pass123', fullWidth],
    ['as-given', fullWidth, 'pass123'],
  ]) {
    const written = run([...args, '--force', '--password-form', form], 'pw\n');
    assert.deepStrictEqual(written, { status: 0, stdout: '', stderr: '' }, form);
    const v3 = JSON.parse(fs.readFileSync(out, 'utf8'));
    assert.strictEqual(openV3File(v3, opens).toString('hex'), KEY, form);
    assert.throws(() => openV3File(v3, fails), undefined, form);
  }
});

test(
  'at a terminal, export-v3 asks for the form, showing the answer but not the password',
  { skip: !hasScript && 'no script(1)' },
  async () => {
    const typed = 'cafe\u0301-Secret'; // a decomposed accent: NFKC composes it
    const out = file('asked-v3.json');
    const question = 'Seal it for ethers and MetaMask (nfkc) or for geth, as typed (as-given)? [nfkc/as-given]: ';
    const asked = await inTerminal(shell(['export-v3', docFile, '--kdf', 'pbkdf2', '--out', out]), [
      [`Password for ${ADDRESS}: `, 'pw\r'],
      ['Password for the v3 file: ', `${typed}\r`],
      ['Repeat password for the v3 file: ', `${typed}\r`],
      [question, 'both\r'], // not a form: asked again
      [question, 'nfkc\r'],
    ]);
    assert.strictEqual(asked.status, 0, asked.screen);
    assert.match(asked.screen, /The password of the v3 file changes under Unicode NFKC normalization/);
    assert.match(asked.screen, /\[nfkc\/as-given\]: both\r?\n/);
    assert.ok(!asked.screen.includes('Secret'), asked.screen);
    const v3 = JSON.parse(fs.readFileSync(out, 'utf8'));
    assert.strictEqual(openV3File(v3, typed.normalize('NFKC')).toString('hex'), KEY);
  },
);

test('as root, no file is written into a directory of another user', { skip: process.getuid?.() !== 0 && 'needs root' }, () => {
  const theirs = file('nobody-dir');
  fs.mkdirSync(theirs, { mode: 0o755 });
  fs.chownSync(theirs, 65534, 65534);
  const created = run(['create', '--out', path.join(theirs, 'w.json'), '--password-file', pwFile]);
  assert.strictEqual(created.status, 1);
  assert.match(created.stderr, /^tolvane-vault: refusing to write \S+: the directory \S+ is owned by another user \(uid 65534\)/);
  assert.deepStrictEqual(fs.readdirSync(theirs), []);

  // passwd, for a file of ours below their directory: refused before any prompt.
  const mine = path.join(theirs, 'mine');
  fs.mkdirSync(mine, { mode: 0o700 });
  const target = path.join(mine, 'doc.json');
  fs.writeFileSync(target, DOCUMENT_TEXT);
  const changed = run(['passwd', target], 'pw\nnew\n');
  assert.strictEqual(changed.status, 1);
  assert.match(changed.stderr, /the parent directory \S+ is owned by another user/);
  assert.strictEqual(fs.readFileSync(target, 'utf8'), DOCUMENT_TEXT);
});
