// The ES-module side of lib/peer.js: imports a peer library's ES-module
// build, or fails with the same one line when it is not installed.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { missingPeer, isAbsent } = require('./peer.js');

// The module namespaces of `specifiers` (the package `name` and its subpaths).
export async function importPeer(subpath, name, specifiers) {
  try {
    import.meta.resolve(name);
  } catch (error) {
    if (isAbsent(error, name)) throw missingPeer(subpath, name, 'ERR_MODULE_NOT_FOUND');
    throw error;
  }
  return Promise.all(specifiers.map((specifier) => import(specifier)));
}
