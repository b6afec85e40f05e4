// getWalletAddress against JSON.parse(document).address: a sealed-size
// document, and a 20 MB document made of unrecognised members.
'use strict';
const { loadAddon, alternate, printTable } = require('./common.js');
const { SEALED_SHAPE_TEXT: small } = require('../fixtures');

const vault = loadAddon();

// About 20 MB of unrecognised members: strings, numbers, nesting.
const items = [];
for (let i = 0; items.length * 100 < 20e6; i++) {
  items.push({ note: `entry ${i} ` + 'lorem ipsum dolor '.repeat(3), n: i * 1.5, tags: [i, -i, true, null], more: { deep: [[i]] } });
}
const large = small.replace(/^\{/, `{"history":${JSON.stringify(items)},`);

const viaJson = (text) => JSON.parse(text).address;
if (vault.getWalletAddress(small) !== viaJson(small) || vault.getWalletAddress(large) !== viaJson(large)) {
  throw new Error('getWalletAddress and JSON.parse disagree');
}

const [oursSmall, jsonSmall] = alternate([
  () => vault.getWalletAddress(small),
  () => viaJson(small),
], 21, 20000);
const [oursLarge, jsonLarge] = alternate([
  () => vault.getWalletAddress(large),
  () => viaJson(large),
], 11);
const mb = large.length / 1e6;
printTable(`getWalletAddress (medians; ${small.length}-byte document, ${mb.toFixed(1)} MB document)`,
  ['measure', 'getWalletAddress', 'JSON.parse(doc).address', 'ours / JSON.parse'],
  [
    [`time per call, ${small.length} B`, `${(oursSmall * 1e3).toFixed(2)} µs`, `${(jsonSmall * 1e3).toFixed(2)} µs`, (oursSmall / jsonSmall).toFixed(2)],
    [`reading rate, ${mb.toFixed(1)} MB`, `${(mb / (oursLarge / 1e3)).toFixed(0)} MB/s`, `${(mb / (jsonLarge / 1e3)).toFixed(0)} MB/s`, (oursLarge / jsonLarge).toFixed(2)],
  ]);
