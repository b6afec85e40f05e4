'use strict';
// anvil, the local Ethereum node, for the chain tests: started on 127.0.0.1
// at a free port with the Prague rules (EIP-7702), its funded development
// keys read from what it prints, stopped by stop() (a test calls it in a
// finally). Every wait is bounded.
const fs = require('node:fs');
const net = require('node:net');
const { spawn } = require('node:child_process');
const { fetchedTool } = require('../../../scripts/fetch-tool.js');

const START_TIMEOUT_MS = 20000;
const STOP_TIMEOUT_MS = 5000;

// The anvil program of the tools cache (scripts/install-test-deps.sh puts it
// there), else one on the PATH, else undefined.
function anvilProgram() {
  const cached = fetchedTool('anvil');
  if (cached !== undefined) return cached;
  for (const dir of (process.env.PATH ?? '').split(':')) {
    const candidate = `${dir}/anvil`;
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return undefined;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts anvil; resolves with { url, keys, stop } once it listens.
async function startAnvil(program) {
  const port = await freePort();
  const child = spawn(program, ['--host', '127.0.0.1', '--port', String(port), '--hardfork', 'prague', '--accounts', '4'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
    await exited;
    clearTimeout(timer);
  };
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`anvil did not listen within ${START_TIMEOUT_MS} ms:\n${output}`)), START_TIMEOUT_MS);
      const onData = (chunk) => {
        output += chunk;
        if (output.includes(`Listening on 127.0.0.1:${port}`)) {
          clearTimeout(timer);
          resolve();
        }
      };
      child.stdout.setEncoding('utf8').on('data', onData);
      child.stderr.setEncoding('utf8').on('data', onData);
      child.once('error', (error) => {
        clearTimeout(timer);
        reject(error);
      });
      exited.then((how) => {
        clearTimeout(timer);
        reject(new Error(`anvil ended (${how}) before listening:\n${output}`));
      });
    });
  } catch (error) {
    await stop();
    throw error;
  }
  const keys = [...output.slice(output.indexOf('Private Keys')).matchAll(/\(\d+\) 0x([0-9a-f]{64})/g)].map((m) => m[1]);
  return { url: `http://127.0.0.1:${port}`, keys, stop };
}

module.exports = { anvilProgram, startAnvil };
