'use strict';
// lib/operations.js is the one list of operations; the type declarations and
// the ES-module entry are written by hand, so these tests hold them to it:
// every operation declared, with its arguments in order (and which are
// optional) and what it returns, and nothing declared beyond the list.
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const { OPERATIONS, positionalCount } = require(path.join(root, 'lib', 'operations.js'));

// The declarations of index.d.ts without their comments.
const declarations = fs
  .readFileSync(path.join(root, 'index.d.ts'), 'utf8')
  .replace(/\/\*[\s\S]*?\*\//g, '')
  .replace(/\/\/.*$/gm, '');

// Each `name(parameters): result;` at the start of a line of `text` (after
// `indent`), as { name, parameters: [{ name, optional }], result }.
function signatures(text, prefix) {
  const pattern = new RegExp(`^${prefix}(\\w+)\\(([^)]*)\\):\\s*([^;]+);`, 'gm');
  return [...text.matchAll(pattern)].map(([, name, list, result]) => ({
    name,
    parameters: [...list.matchAll(/(\w+)(\??):/g)].map(([, parameter, optional]) => ({
      name: parameter,
      optional: optional === '?',
    })),
    result: result.trim(),
  }));
}

const RESULTS = { text: /^(string|KeystoreJson)$/, signer: /^Signer$/, nothing: /^undefined$/ };

function expectedParameters(args) {
  return args.map((arg) => ({ name: arg.name, optional: arg.kind !== 'text' }));
}

test('index.d.ts declares each operation as a function, with its arguments and result, and no other', () => {
  // createPool makes pools; it is no operation.
  const declared = signatures(declarations, 'export function ').filter((s) => s.name !== 'createPool');
  assert.deepStrictEqual(declared.map((s) => s.name).sort(), OPERATIONS.map((o) => o.name).sort());
  for (const operation of OPERATIONS) {
    const declaration = declared.find((s) => s.name === operation.name);
    const parameters = expectedParameters(operation.arguments);
    assert.deepStrictEqual(declaration.parameters, parameters, operation.name);
    assert.match(declaration.result, RESULTS[operation.returns], operation.name);
  }
});

test("index.d.ts's VaultPool declares each pooled operation, with its arguments then the options, and no other", () => {
  const body = declarations.match(/^export interface VaultPool \{([\s\S]*?)^\}/m)[1];
  // configure and close are the pool's own.
  const declared = signatures(body, ' {2}').filter((s) => s.name !== 'configure' && s.name !== 'close');
  const pooled = OPERATIONS.filter((operation) => operation.pooled);
  assert.deepStrictEqual(declared.map((s) => s.name).sort(), pooled.map((o) => o.name).sort());
  for (const operation of pooled) {
    const declaration = declared.find((s) => s.name === operation.name);
    const positional = operation.arguments.slice(0, positionalCount(operation));
    assert.deepStrictEqual(
      declaration.parameters,
      [...expectedParameters(positional), { name: 'options', optional: true }],
      operation.name,
    );
    const result = declaration.result.match(/^Promise<(.+)>$/);
    assert.ok(result, `${operation.name} returns a promise`);
    assert.match(result[1], RESULTS[operation.returns], operation.name);
  }
});

test('index.mjs exports exactly the names of the CommonJS entry', () => {
  const source = fs.readFileSync(path.join(root, 'index.mjs'), 'utf8');
  const names = source.match(/^export const \{([^}]*)\} = vault;/m)[1].match(/\w+/g);
  assert.deepStrictEqual(names, Object.keys(require(root)));
});
