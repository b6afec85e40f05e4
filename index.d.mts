// Types of the ES-module entry: the same names as the CommonJS entry, plus a
// default export holding all of them.
export * from './index.js';
import * as vault from './index.js';
export default vault;
