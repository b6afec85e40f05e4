'use strict';
// The installed package from CommonJS, run by the Windows node.exe (or a
// copy of it under another name) under wine by scripts/test-windows.sh:
//
//   node.exe round-trip.js PROCESS_ACCESS_EXE > result.json
//
// Run from a project that has the packed package in node_modules. Writes one
// JSON object of what it saw; the shell script compares it with what it
// expects (and the signature with the one the Linux build makes). Only the
// check of hardenProcess needs PROCESS_ACCESS_EXE (tests/windows/process_access.cc).
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vault = require('tolvane-vault');

const key = '0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318';
const digest = '0x' + '5a'.repeat(32);

function failureOf(call) {
  try {
    call();
    return null;
  } catch (error) {
    return { message: error.message, code: error.code };
  }
}

// What process_access saw: { dacl, rights: { vm_read: 'granted' | 'refused N', ... },
// threads: { id: { dacl, get_context: 'granted' | 'refused N', ... } } }.
function processAccess(program) {
  const text = execFileSync(program, [String(process.pid)], { encoding: 'utf8' });
  const pairs = [];
  const threads = {};
  for (const line of text.trim().split(/\r?\n/)) {
    const thread = /^thread (\d+) (\S+) (.*)$/.exec(line);
    if (thread) (threads[thread[1]] ??= {})[thread[2]] = thread[3];
    else pairs.push([line.slice(0, line.indexOf(' ')), line.slice(line.indexOf(' ') + 1)]);
  }
  const { dacl, ...rights } = Object.fromEntries(pairs);
  return { dacl, rights, threads };
}

// Runs `body` while a Worker thread (started now) is alive, and gives its
// result and the worker's thread id as Windows numbers it.
async function withWorker(body) {
  const { Worker } = require('node:worker_threads');
  const worker = new Worker(`
    const { parentPort } = require('node:worker_threads');
    parentPort.postMessage('started');
    setInterval(() => {}, 1000);`, { eval: true });
  await new Promise((resolve) => worker.once('message', resolve));
  try {
    return body();
  } finally {
    await worker.terminate();
  }
}

const result = {};
const created = vault.createWallet('windows');
result.createdAddressShape = /^0x[0-9a-f]{40}$/.test(vault.getWalletAddress(created));
result.createdKeyShape = /^0x[0-9a-f]{64}$/.test(vault.decryptWallet(created, 'windows'));
const imported = vault.importWallet(key, 'windows');
result.importedAddress = vault.getWalletAddress(imported);
result.importedKey = vault.decryptWallet(imported, 'windows');
result.wrongPassword = failureOf(() => vault.decryptWallet(imported, 'not it'));
result.malformed = failureOf(() => vault.decryptWallet('{', 'windows'));

const signer = vault.unlockWallet(imported, 'windows');
result.signerAddress = signer.address;
result.signature = signer.signDigest(digest);
signer.lock();
result.lockedAfterLock = signer.locked;
result.signAfterLock = failureOf(() => signer.signDigest(digest))?.code;

const { loadedAddonPath } = require(path.join(require.resolve('tolvane-vault'), '..', 'lib', 'addon.js'));
result.loaded = path.relative(process.cwd(), loadedAddonPath()).split(path.sep).join('/');
result.executable = path.basename(process.execPath);

// The command-line tool's file writing: a new file is created, an existing
// one is refused and left as it was, and no temporary file stays behind.
// (Replacing with --force is not run: under wine the open file's volume
// reads as 0 once it is renamed, so the check that the name leads to the
// file written fails there.)
const { writeFileAtomic } = require(path.join(require.resolve('tolvane-vault'), '..', 'cli',
  'write-file.js'));
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-write-'));
const file = path.join(folder, 'wallet.json');
writeFileAtomic(file, imported);
result.writeRefused = failureOf(() => writeFileAtomic(file, created))?.code;
result.writtenIntact = fs.readFileSync(file, 'utf8') === imported;
result.writeLeft = fs.readdirSync(folder);
fs.rmSync(folder, { recursive: true, force: true });

async function main() {
  // The same work off the calling thread, as an application would run it.
  result.poolKey = await vault.promises.decryptWallet(imported, 'windows');
  const processAccessProgram = process.argv[2];
  if (processAccessProgram) {
    result.beforeHardening = processAccess(processAccessProgram);
    result.hardenProcess = String(vault.hardenProcess(1, 'two', { three: 3 }));
    result.afterHardening = processAccess(processAccessProgram);
    // A thread that starts after hardenProcess gets the same entries.
    result.threadStartedAfter = await withWorker(() => processAccess(processAccessProgram)).then(
      ({ threads }) => Object.keys(threads).filter((id) => !(id in result.afterHardening.threads))
        .map((id) => threads[id]));
  }
  console.log(JSON.stringify(result));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
