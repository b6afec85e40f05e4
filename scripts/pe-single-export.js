#!/usr/bin/env node
'use strict';
// Leaves one exported symbol in a linked PE32+ DLL, in place:
//
//   node scripts/pe-single-export.js FILE SYMBOL
//
// Zig 0.11 builds libunwind (which its libc++ links for exceptions) with its
// functions marked dllexport, so a DLL that links libc++ exports _Unwind_*
// beside its own entry point, and its linker takes no option to leave them
// out. This rewrites the export directory to hold SYMBOL alone: its function
// address and name pointer move to the first slot of their tables, the
// counts become 1 and the other slots are zeroed. Nothing moves; the names
// of the dropped exports stay in the file as unreferenced bytes. The image
// checksum, where the linker set one, is recomputed.
const fs = require('node:fs');

const PE32_PLUS = 0x20b;

function fail(message) {
  throw new Error(message);
}

// Returns the file offset of the relative virtual address `rva`.
function rvaToOffset(sections, rva) {
  for (const s of sections) {
    if (rva >= s.address && rva < s.address + Math.max(s.virtualSize, s.rawSize)) {
      return s.rawOffset + (rva - s.address);
    }
  }
  return fail(`address 0x${rva.toString(16)} is in no section`);
}

function readName(image, offset) {
  const end = image.indexOf(0, offset);
  return image.toString('latin1', offset, end);
}

// The PE checksum: 16-bit one's-complement-style sum of the file with the
// checksum field taken as 0, plus the file's length.
function peChecksum(image, checksumOffset) {
  let sum = 0;
  for (let i = 0; i < image.length; i += 2) {
    if (i === checksumOffset || i === checksumOffset + 2) continue;
    sum += i + 1 < image.length ? image.readUInt16LE(i) : image[i];
    sum = (sum & 0xffff) + (sum >>> 16);
  }
  sum = (sum & 0xffff) + (sum >>> 16);
  return (sum + image.length) >>> 0;
}

function singleExport(file, symbol) {
  const image = fs.readFileSync(file);
  const pe = image.readUInt32LE(0x3c);
  if (image.readUInt32LE(pe) !== 0x4550) fail(`${file}: not a PE image`);
  const coff = pe + 4;
  const sectionCount = image.readUInt16LE(coff + 2);
  const optionalSize = image.readUInt16LE(coff + 16);
  const optional = coff + 20;
  if (image.readUInt16LE(optional) !== PE32_PLUS) fail(`${file}: not PE32+`);
  const checksumOffset = optional + 64;
  const exportDirectoryRva = image.readUInt32LE(optional + 112);
  if (exportDirectoryRva === 0) fail(`${file}: no export directory`);
  const sections = [];
  for (let i = 0; i < sectionCount; i++) {
    const at = optional + optionalSize + i * 40;
    sections.push({
      virtualSize: image.readUInt32LE(at + 8),
      address: image.readUInt32LE(at + 12),
      rawSize: image.readUInt32LE(at + 16),
      rawOffset: image.readUInt32LE(at + 20),
    });
  }

  const directory = rvaToOffset(sections, exportDirectoryRva);
  const functionCount = image.readUInt32LE(directory + 20);
  const nameCount = image.readUInt32LE(directory + 24);
  const functions = rvaToOffset(sections, image.readUInt32LE(directory + 28));
  const names = rvaToOffset(sections, image.readUInt32LE(directory + 32));
  const ordinals = rvaToOffset(sections, image.readUInt32LE(directory + 36));
  let found = -1;
  for (let i = 0; i < nameCount; i++) {
    if (readName(image, rvaToOffset(sections, image.readUInt32LE(names + i * 4))) === symbol) found = i;
  }
  if (found < 0) fail(`${file}: ${symbol} is not exported`);
  const functionRva = image.readUInt32LE(functions + image.readUInt16LE(ordinals + found * 2) * 4);
  const nameRva = image.readUInt32LE(names + found * 4);

  image.fill(0, functions, functions + functionCount * 4);
  image.fill(0, names, names + nameCount * 4);
  image.fill(0, ordinals, ordinals + nameCount * 2);
  image.writeUInt32LE(functionRva, functions);
  image.writeUInt32LE(nameRva, names);
  image.writeUInt16LE(0, ordinals);
  image.writeUInt32LE(1, directory + 20);
  image.writeUInt32LE(1, directory + 24);
  if (image.readUInt32LE(checksumOffset) !== 0) {
    image.writeUInt32LE(peChecksum(image, checksumOffset), checksumOffset);
  }
  fs.writeFileSync(file, image);
}

module.exports = { singleExport };

if (require.main === module) {
  const [file, symbol] = process.argv.slice(2);
  if (!file || !symbol) {
    console.error('usage: pe-single-export.js FILE SYMBOL');
    process.exit(2);
  }
  try {
    singleExport(file, symbol);
  } catch (error) {
    console.error(`pe-single-export: ${error.message}`);
    process.exit(1);
  }
}
