'use strict';
// The CLI's --out writing: which directories it refuses, and that it notices
// a file swapped in by someone else between writing and placing.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { writeFileAtomic } = require('../../cli/write-file.js');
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
    [0o770, false],
    [0o773, false],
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
