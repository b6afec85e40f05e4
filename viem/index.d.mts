// Types of the ES-module entry of tolvane-vault/viem: the same names.
export * from './index.js';
