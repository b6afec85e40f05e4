'use strict';
// The package.json that goes into the tarball: this repository's, without
// its `prepare` script. In a clone, `npm install` runs `prepare` to build
// from source; in an installed tarball npm would list it among the install
// scripts a user must allow, though the prebuilds make it needless there.
//
// Usage: node scripts/pack-manifest.js strip | restore
//   strip    saves package.json as it is and writes it without `prepare`
//            (npm's prepack, after the prebuilds are made)
//   restore  puts the saved package.json back (npm's postpack); a no-op when
//            nothing was saved, so that it can run after a failed pack
// A second strip without a restore between them is refused: the saved file
// is the only copy of the repository's own manifest.
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const manifest = path.join(root, 'package.json');
// Outside the tarball: `files` in package.json does not list build/.
const saved = path.join(root, 'build', 'package.json.before-pack');

function fail(message) {
  process.stderr.write(`pack-manifest: ${message}\n`);
  process.exit(1);
}

function strip() {
  if (fs.existsSync(saved)) {
    fail(`${saved} is still there from an unfinished pack: run \`node scripts/pack-manifest.js restore\` first`);
  }
  const text = fs.readFileSync(manifest, 'utf8');
  const parsed = JSON.parse(text);
  if (parsed.scripts === undefined || !('prepare' in parsed.scripts)) return;
  fs.mkdirSync(path.dirname(saved), { recursive: true });
  fs.writeFileSync(saved, text);
  delete parsed.scripts.prepare;
  fs.writeFileSync(manifest, `${JSON.stringify(parsed, null, 2)}\n`);
}

function restore() {
  if (!fs.existsSync(saved)) return;
  fs.copyFileSync(saved, manifest);
  fs.unlinkSync(saved);
}

const command = process.argv[2];
if (command === 'strip') strip();
else if (command === 'restore') restore();
else fail(`unknown command ${JSON.stringify(command)}: use strip or restore`);
