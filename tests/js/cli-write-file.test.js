'use strict';
// The CLI's --out writing: which directories it refuses, and that it notices
// a file swapped in by someone else between writing and placing.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { writeFileAtomic } = require('../../cli/write-file.js');
const { isOwnGroup } = require('../../cli/private-group.js');
const { thrownBy } = require('./helpers/errors.js');
const { temporaryDirectory } = require('./helpers/temporary-directory.js');

const root = temporaryDirectory('tolvane-write-');
let count = 0;
function directory(mode) {
  const at = path.join(root, `${++count}`);
  fs.mkdirSync(at);
  fs.chmodSync(at, mode);
  return at;
}

test('directories that others can write are refused unless sticky', () => {
  const cases = [
    [0o700, true],
    [0o755, true],
    [0o1777, true], // like /tmp: others cannot rename or remove our files
    [0o1770, true],
    [0o777, false],
    [0o773, false],
    [0o702, false],
  ];
  for (const [mode, accepted] of cases) {
    const at = path.join(directory(mode), 'w.json');
    const label = mode.toString(8);
    if (accepted) {
      writeFileAtomic(at, 'doc\n');
      assert.strictEqual(fs.readFileSync(at, 'utf8'), 'doc\n', label);
      assert.deepStrictEqual(fs.readdirSync(path.dirname(at)), ['w.json'], label);
    } else {
      const error = thrownBy(() => writeFileAtomic(at, 'doc\n'));
      assert.strictEqual(error.code, 'EUNSAFEDIR', label);
      const start = `refusing to write ${at}: the directory ${path.dirname(at)} is writable by`;
      assert.ok(error.message.startsWith(start), error.message);
      assert.match(error.message, /without the sticky bit/);
      assert.deepStrictEqual(fs.readdirSync(path.dirname(at)), [], label);
    }
  }
});

test('paths that cannot work are named as the user gave them', () => {
  const home = directory(0o700);
  const plain = path.join(home, 'plain');
  fs.writeFileSync(plain, 'x');
  const cases = [
    [
      path.join(home, 'missing', 'w.json'),
      `the directory ${path.join(home, 'missing')} does not exist`,
    ],
    [path.join(plain, 'w.json'), `${plain} is not a directory`],
    [home, 'it is a directory'],
  ];
  for (const [at, why] of cases) {
    const error = thrownBy(() => writeFileAtomic(at, 'doc\n', { force: true }));
    assert.strictEqual(error.message, `cannot write ${at}: ${why}`);
  }
});

test('a file swapped in before placing is detected and left alone', () => {
  for (const force of [false, true]) {
    const home = directory(0o700);
    const at = path.join(home, 'w.json');
    if (force) fs.writeFileSync(at, 'old');
    let temporary;
    const error = thrownBy(() =>
      writeFileAtomic(at, 'secret doc\n', {
        force,
        // What another user of a shared directory could do at this moment.
        beforePlace(name) {
          temporary = name;
          fs.unlinkSync(name);
          fs.writeFileSync(name, 'planted', { mode: 0o644 });
        },
      }),
    );
    assert.strictEqual(error.code, 'ESWAPPED', `force ${force}`);
    assert.match(error.message, /is not the file that was written/);
    // Neither name is removed: both lead to the other user's file.
    assert.strictEqual(fs.readFileSync(at, 'utf8'), 'planted');
    if (!force) assert.strictEqual(fs.readFileSync(temporary, 'utf8'), 'planted');
  }
});

// A directory made by `make(at)` inside a fresh 0700 one, then given `mode`
// (and, as root, `owner` { uid, gid }).
function nested(mode, owner) {
  const at = path.join(directory(0o700), 'inner');
  fs.mkdirSync(at);
  fs.chmodSync(at, mode);
  if (owner !== undefined) fs.chownSync(at, owner.uid, owner.gid);
  return at;
}

function refusal(at) {
  const error = thrownBy(() => writeFileAtomic(at, 'doc\n'));
  assert.strictEqual(error.code, 'EUNSAFEDIR', error.message);
  assert.ok(!fs.existsSync(at), `${at} was written`);
  return error.message;
}

test('every directory above the file is checked, not only its own', () => {
  // The user owns both, but anyone could rename the 0700 one away.
  const outer = directory(0o777);
  const inner = path.join(outer, 'inner');
  fs.mkdirSync(inner, { mode: 0o700 });
  const message = refusal(path.join(inner, 'w.json'));
  assert.match(message, new RegExp(`the parent directory ${outer} is writable by all users`));

  // A sticky parent is fine, and so is a path through a symbolic link whose
  // target is safe: the directories checked are the link's target's.
  const sticky = directory(0o1777);
  fs.mkdirSync(path.join(sticky, 'inner'), { mode: 0o700 });
  writeFileAtomic(path.join(sticky, 'inner', 'w.json'), 'doc\n');
  const link = path.join(outer, 'link');
  fs.symlinkSync(directory(0o700), link);
  writeFileAtomic(path.join(link, 'w.json'), 'doc\n');
  assert.strictEqual(fs.readFileSync(path.join(fs.realpathSync(link), 'w.json'), 'utf8'), 'doc\n');
});

const isRoot = process.getuid?.() === 0;
const NOBODY = 65534;

test('as root, directories of another user are refused, sticky or not', { skip: !isRoot && 'needs root' }, () => {
  for (const mode of [0o755, 0o700, 0o1777]) {
    const at = nested(mode, { uid: NOBODY, gid: NOBODY });
    assert.match(refusal(path.join(at, 'w.json')), /is owned by another user \(uid 65534\)/, mode.toString(8));
  }
  // A parent of another user's, even one that only they can write.
  const parent = nested(0o755, { uid: NOBODY, gid: NOBODY });
  const child = path.join(parent, 'mine');
  fs.mkdirSync(child, { mode: 0o700 });
  assert.match(refusal(path.join(child, 'w.json')), /the parent directory \S+ is owned by another user/);
});

test('as root, a group-writable directory is fine only in a group of the user alone', { skip: !isRoot && 'needs root' }, () => {
  // nogroup is no group of root's; root's own group (gid 0) is.
  const shared = nested(0o770, { uid: 0, gid: NOBODY });
  assert.match(refusal(path.join(shared, 'w.json')), /writable by its group \(gid 65534\), which is not a group of root alone/);
  const own = nested(0o770, { uid: 0, gid: 0 });
  writeFileAtomic(path.join(own, 'w.json'), 'doc\n');
  assert.strictEqual(fs.readFileSync(path.join(own, 'w.json'), 'utf8'), 'doc\n');
});

test('a group is the user\'s own when it bears their name and holds nobody else', () => {
  const users = [['alice', 'x', '1000', '1000'], ['bob', 'x', '1001', '1001'], ['carol', 'x', '1002', '100']];
  const cases = [
    [[['alice', 'x', '1000', '']], true],
    [[['alice', 'x', '1000', 'alice']], true],
    [[['alice', 'x', '1000', 'alice,bob']], false], // another member
    [[['staff', 'x', '1000', '']], false], // not named after the user
    [[['bob', 'x', '1000', '']], false],
    [[], false], // not in /etc/group: cannot be told
  ];
  for (const [groups, own] of cases) {
    assert.strictEqual(isOwnGroup({ gid: 1000, uid: 1000, username: 'alice', groups, users }), own, JSON.stringify(groups));
  }
  // Another user's primary group, though it lists no members.
  const sharing = [...users, ['dave', 'x', '1003', '1000']];
  assert.strictEqual(
    isOwnGroup({ gid: 1000, uid: 1000, username: 'alice', groups: [['alice', 'x', '1000', '']], users: sharing }),
    false,
  );
});

test('a directory swapped while the file is written is noticed', () => {
  for (const force of [false, true]) {
    const parent = directory(0o700);
    const home = path.join(parent, 'home');
    fs.mkdirSync(home, { mode: 0o700 });
    const at = path.join(home, 'w.json');
    if (force) fs.writeFileSync(at, 'old');
    const moved = path.join(parent, 'moved');
    const error = thrownBy(() =>
      writeFileAtomic(at, 'secret doc\n', {
        force,
        // The name now leads elsewhere, and the write goes through it.
        beforePlace() {
          fs.renameSync(home, moved);
          fs.symlinkSync(moved, home);
        },
      }),
    );
    assert.strictEqual(error.code, 'ESWAPPED', `force ${force}: ${error.message}`);
    assert.match(error.message, new RegExp(`the directory ${home} was replaced`));
    // Left where it went: under --force it is the only copy.
    assert.strictEqual(fs.readFileSync(path.join(moved, 'w.json'), 'utf8'), 'secret doc\n');
  }
});
