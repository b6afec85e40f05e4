#!/usr/bin/env node
'use strict';
// Leaves one exported symbol in a linked 64-bit Mach-O image, in place:
//
//   node scripts/macho-single-export.js FILE SYMBOL
//
// Zig 0.11's Mach-O linker takes no export list and puts every external
// symbol into the exports trie, hidden ones included, and its libc++ is built
// with default visibility; dyld resolves symbols through that trie. This
// rewrites the trie to hold SYMBOL alone (same flags and address), marks the
// other defined external symbols of the symbol table private (N_PEXT, as a
// linker does for hidden symbols) and, if the image carries an ad-hoc code
// signature (required on arm64), recomputes its page hashes over the changed
// bytes. Nothing moves: the new trie is shorter than the old one and is
// padded with zeros in the same place.
const crypto = require('node:crypto');
const fs = require('node:fs');

const MH_MAGIC_64 = 0xfeedfacf;
const LC_SYMTAB = 0x2;
const LC_DYSYMTAB = 0xb;
const LC_CODE_SIGNATURE = 0x1d;
const LC_DYLD_INFO_ONLY = 0x80000022;
const LC_DYLD_EXPORTS_TRIE = 0x80000033;
const N_PEXT = 0x10;
const N_EXT = 0x01;
const N_TYPE = 0x0e;
const N_UNDF = 0x0;
const CSMAGIC_EMBEDDED_SIGNATURE = 0xfade0cc0;
const CSMAGIC_CODEDIRECTORY = 0xfade0c02;
const CS_HASHTYPE_SHA256 = 2;

function fail(message) {
  throw new Error(message);
}

function readUleb(buffer, offset) {
  let value = 0n;
  let shift = 0n;
  for (;;) {
    if (offset >= buffer.length) fail('truncated ULEB128 in the exports trie');
    const byte = buffer[offset++];
    value |= BigInt(byte & 0x7f) << shift;
    shift += 7n;
    if ((byte & 0x80) === 0) return { value, next: offset };
  }
}

function uleb(value) {
  const bytes = [];
  let rest = BigInt(value);
  do {
    let byte = Number(rest & 0x7fn);
    rest >>= 7n;
    if (rest !== 0n) byte |= 0x80;
    bytes.push(byte);
  } while (rest !== 0n);
  return Buffer.from(bytes);
}

// Every export of a trie: name -> its terminal payload (flags and address
// bytes, copied as they are).
function trieExports(trie) {
  const found = new Map();
  const visited = new Set();
  const walk = (nodeOffset, prefix) => {
    if (visited.has(nodeOffset)) fail('exports trie has a cycle');
    visited.add(nodeOffset);
    const terminal = readUleb(trie, nodeOffset);
    let cursor = terminal.next;
    if (terminal.value > 0n) {
      found.set(prefix, trie.subarray(cursor, cursor + Number(terminal.value)));
      cursor += Number(terminal.value);
    }
    const children = trie[cursor++];
    for (let i = 0; i < children; i++) {
      const end = trie.indexOf(0, cursor);
      if (end < 0) fail('unterminated edge in the exports trie');
      const edge = trie.toString('latin1', cursor, end);
      const child = readUleb(trie, end + 1);
      cursor = child.next;
      walk(Number(child.value), prefix + edge);
    }
  };
  if (trie.length > 0) walk(0, '');
  return found;
}

// A trie of one export: the root with a single edge spelling the whole name,
// and the leaf holding the payload.
function singleExportTrie(name, payload) {
  const edge = Buffer.from(`${name}\0`, 'latin1');
  // The root is [terminal size 0][1 child][edge][leaf offset]; the offset's
  // own length decides where the leaf starts.
  let leafOffset = 2 + edge.length + 1;
  while (uleb(leafOffset).length !== leafOffset - 2 - edge.length) leafOffset++;
  const root = Buffer.concat([Buffer.from([0, 1]), edge, uleb(leafOffset)]);
  const leaf = Buffer.concat([uleb(payload.length), payload, Buffer.from([0])]);
  return Buffer.concat([root, leaf]);
}

function loadCommands(image) {
  if (image.readUInt32LE(0) !== MH_MAGIC_64) fail('not a little-endian 64-bit Mach-O image');
  const count = image.readUInt32LE(16);
  const commands = [];
  let offset = 32;
  for (let i = 0; i < count; i++) {
    commands.push({ cmd: image.readUInt32LE(offset), offset });
    offset += image.readUInt32LE(offset + 4);
  }
  return commands;
}

function rewriteTrie(image, commands, symbol) {
  const info = commands.find((c) => c.cmd === LC_DYLD_INFO_ONLY || c.cmd === LC_DYLD_EXPORTS_TRIE);
  if (!info) fail('no exports trie (LC_DYLD_INFO_ONLY or LC_DYLD_EXPORTS_TRIE)');
  // Field offsets of the trie's file offset and size inside the command.
  const [offField, sizeField] = info.cmd === LC_DYLD_INFO_ONLY ? [40, 44] : [8, 12];
  const trieOffset = image.readUInt32LE(info.offset + offField);
  const trieSize = image.readUInt32LE(info.offset + sizeField);
  const trie = image.subarray(trieOffset, trieOffset + trieSize);
  const exports = trieExports(trie);
  const payload = exports.get(symbol);
  if (!payload) fail(`${symbol} is not exported (exports: ${[...exports.keys()].slice(0, 5).join(', ')}…)`);
  const replacement = singleExportTrie(symbol, payload);
  if (replacement.length > trieSize) fail('the one-symbol trie does not fit in place');
  trie.fill(0);
  replacement.copy(trie);
  // Linkers keep the trie's size a multiple of 8, padded with zeros.
  image.writeUInt32LE(Math.min(trieSize, (replacement.length + 7) & ~7), info.offset + sizeField);
  return exports.size;
}

function hideOtherSymbols(image, commands, symbol) {
  const symtab = commands.find((c) => c.cmd === LC_SYMTAB);
  const dysymtab = commands.find((c) => c.cmd === LC_DYSYMTAB);
  if (!symtab || !dysymtab) return 0;
  const symoff = image.readUInt32LE(symtab.offset + 8);
  const stroff = image.readUInt32LE(symtab.offset + 16);
  const first = image.readUInt32LE(dysymtab.offset + 16);
  const count = image.readUInt32LE(dysymtab.offset + 20);
  let hidden = 0;
  for (let i = first; i < first + count; i++) {
    const entry = symoff + i * 16;
    const type = image[entry + 4];
    if ((type & N_EXT) === 0 || (type & N_TYPE) === N_UNDF) continue;
    const nameStart = stroff + image.readUInt32LE(entry);
    const name = image.toString('latin1', nameStart, image.indexOf(0, nameStart));
    if (name === symbol || type & N_PEXT) continue;
    image[entry + 4] = type | N_PEXT;
    hidden++;
  }
  return hidden;
}

// Recomputes the code-page hashes of an embedded ad-hoc signature. Other
// slots (requirements, entitlements) hash blobs this rewrite leaves alone.
function resign(image, commands) {
  const signature = commands.find((c) => c.cmd === LC_CODE_SIGNATURE);
  if (!signature) return false;
  const base = image.readUInt32LE(signature.offset + 8);
  if (image.readUInt32BE(base) !== CSMAGIC_EMBEDDED_SIGNATURE) fail('code signature is not an embedded signature');
  const blobs = image.readUInt32BE(base + 8);
  let directories = 0;
  for (let i = 0; i < blobs; i++) {
    const blob = base + image.readUInt32BE(base + 12 + i * 8 + 4);
    if (image.readUInt32BE(blob) !== CSMAGIC_CODEDIRECTORY) continue;
    const hashOffset = image.readUInt32BE(blob + 16);
    const codeSlots = image.readUInt32BE(blob + 28);
    const codeLimit = image.readUInt32BE(blob + 32);
    const hashSize = image[blob + 36];
    const hashType = image[blob + 37];
    const pageSize = 2 ** image[blob + 39];
    if (hashType !== CS_HASHTYPE_SHA256 || hashSize !== 32) fail(`code directory hash type ${hashType} not handled`);
    if (codeLimit > base) fail('code signature covers itself');
    for (let slot = 0; slot < codeSlots; slot++) {
      const start = slot * pageSize;
      const page = image.subarray(start, Math.min(start + pageSize, codeLimit));
      crypto.createHash('sha256').update(page).digest().copy(image, blob + hashOffset + slot * hashSize);
    }
    directories++;
  }
  if (directories === 0) fail('code signature has no code directory');
  return true;
}

function keepSingleExport(file, symbol) {
  const image = fs.readFileSync(file);
  const commands = loadCommands(image);
  const before = rewriteTrie(image, commands, symbol);
  const hidden = hideOtherSymbols(image, commands, symbol);
  const resigned = resign(image, commands);
  const temporary = `${file}.tmp-${process.pid}`;
  fs.writeFileSync(temporary, image, { mode: fs.statSync(file).mode });
  fs.renameSync(temporary, file);
  return { before, hidden, resigned };
}

module.exports = { keepSingleExport, trieExports };

if (require.main === module) {
  const [file, symbol] = process.argv.slice(2);
  if (!file || !symbol) {
    console.error('usage: macho-single-export.js FILE SYMBOL');
    process.exit(2);
  }
  try {
    keepSingleExport(file, symbol);
  } catch (error) {
    console.error(`macho-single-export: ${file}: ${error.message}`);
    process.exit(1);
  }
}
