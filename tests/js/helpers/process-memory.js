'use strict';
// Reads a stopped process's memory (/proc/PID/maps and /proc/PID/mem) and
// sorts it into region classes, for tests/js/memory-scan.test.js.
//
// Classes, and how each is recognised (Linux, glibc, x86-64 or arm64):
//   malloc   the main arena ([heap]); the arenas of other threads, which glibc
//            makes as 64 MiB-aligned heaps whose first word (heap_info.ar_ptr)
//            points into the heap itself for an arena's first heap, or into
//            another arena for its later heaps; and chunks that malloc maps
//            by themselves, whose header is prev_size 0 and a size with the
//            IS_MMAPPED bit (2) that spans whole pages.
//   stack    [stack] (the main thread) and every anonymous region that holds
//            a thread's stack pointer (the next to last field of
//            /proc/PID/task/TID/syscall; stat's kstkesp is 0 on current
//            kernels); also an anonymous region with a guard page (---p)
//            just below it and no live thread in it, which is how glibc keeps
//            the stacks of threads that ended, for reuse.
//   data     writable mappings of the executable and the libraries (.data).
//   v8       pages of V8's heap: 256 KiB-aligned chunks whose header gives
//            their own size and an allocatable area inside them (the layout
//            of V8's MemoryChunk, see v8Chunk below).
//   code     read-only and executable file mappings (no secret can be in
//            them; scanned for the raw bytes all the same).
//   unknown  anything else that is readable: anonymous memory that none of
//            the above claims (V8's other reservations, libuv, OpenSSL's
//            secure heap, the bss of the libraries).
const fs = require('node:fs');

const PAGE = 4096;
const ARENA_ALIGN = 64 * 1024 * 1024;
const V8_CHUNK = 256 * 1024;

function parseMaps(pid) {
  return fs.readFileSync(`/proc/${pid}/maps`, 'utf8').trim().split('\n').map((line) => {
    const [range, perms, , , inode, ...rest] = line.split(/\s+/);
    const [start, end] = range.split('-').map((h) => Number.parseInt(h, 16));
    return { start, end, perms, inode: Number(inode), name: rest.join(' ') };
  });
}

// The stack pointer of every thread (0 where the kernel shows none).
function threadStackPointers(pid) {
  const pointers = [];
  for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
    const fields = fs.readFileSync(`/proc/${pid}/task/${tid}/syscall`, 'utf8').trim().split(' ');
    if (fields.length >= 3) pointers.push(Number.parseInt(fields[fields.length - 2], 16));
  }
  return pointers.filter((sp) => sp > 0);
}

function readRange(fd, start, length) {
  const buffer = Buffer.alloc(length);
  let done = 0;
  while (done < length) {
    const got = fs.readSync(fd, buffer, done, length - done, start + done);
    if (got === 0) break;
    done += got;
  }
  return buffer.subarray(0, done);
}

const word = (bytes, at) => (at + 8 <= bytes.length ? Number(bytes.readBigUInt64LE(at)) : -1);

// The length of the malloc chunk mapped by itself at `at`, or 0.
function mmappedChunk(bytes, at) {
  const head = word(bytes, at + 8);
  const size = head - (head % 8);
  return word(bytes, at) === 0 && head % 8 === 2 && size >= 32 * PAGE && size % PAGE === 0 &&
    at + size <= bytes.length ? size : 0;
}

// The length of the V8 heap chunk at `address` (whose bytes start at `at`),
// or 0. Up to V8 11 (Node.js 20, 22) the chunk's header holds, among its
// first words, the chunk's size and the start and end of its allocatable
// area, both inside it; from V8 12 (Node.js 24) it holds flags and a pointer
// to the chunk's metadata (in the malloc heap), which starts with the heap,
// the chunk's own address and its size.
function v8Chunk(bytes, at, address, peek) {
  if (address % V8_CHUNK !== 0) return 0;
  const words = Array.from({ length: 12 }, (_, i) => word(bytes, at + 8 * i));
  const fits = (size) => size > 0 && size % PAGE === 0 && size <= 1 << 30;
  const size = words.find(fits);
  if (size !== undefined) {
    for (let i = 0; i + 1 < words.length; i++) {
      const [areaStart, areaEnd] = [words[i], words[i + 1]];
      if (areaStart > address && areaStart < areaEnd && areaEnd <= address + size) {
        return size;
      }
    }
  }
  for (const pointer of words.slice(0, 2)) {
    const metadata = peek(pointer, 4);
    if (metadata === undefined) continue;
    for (let i = 0; i + 1 < metadata.length; i++) {
      if (metadata[i] === address && fits(metadata[i + 1])) {
        return metadata[i + 1];
      }
    }
  }
  return 0;
}

// Splits an anonymous region into malloc chunks, V8 chunks and the rest.
// `v8Chunks` collects the V8 chunks found so far, as { start, end }: a chunk
// can span several touched runs, of which only the first has its header.
function splitAnonymous(region, bytes, peek, v8Chunks) {
  const parts = [];
  let at = 0;
  let rest = 0;
  const claim = (kind, length) => {
    if (at > rest) parts.push({ kind: 'unknown', from: rest, to: at });
    const to = Math.min(at + length, bytes.length);
    parts.push({ kind, from: at, to });
    at = rest = to;
  };
  while (at < bytes.length) {
    const address = region.start + at;
    const inside = v8Chunks.find((c) => address >= c.start && address < c.end);
    const malloc = inside ? 0 : mmappedChunk(bytes, at);
    const v8 = inside || malloc ? 0 : v8Chunk(bytes, at, address, peek);
    if (inside) claim('v8', inside.end - address);
    else if (malloc) claim('malloc', malloc);
    else if (v8) {
      v8Chunks.push({ start: address, end: address + v8 });
      claim('v8', v8);
    } else at += PAGE;
  }
  if (at > rest) parts.push({ kind: 'unknown', from: rest, to: at });
  return parts;
}

function isArena(region, bytes, regions) {
  if (region.start % ARENA_ALIGN !== 0) return false;
  const owner = word(bytes, 0);
  return regions.some((r) => r.perms.startsWith('rw') && r.start % ARENA_ALIGN === 0 &&
    owner > r.start && owner < r.end);
}

// The runs of pages of a region that are present or swapped out, as
// [{ start, end }], from /proc/PID/pagemap (bit 63 present, bit 62 swapped).
// Pages never touched hold only zeros, and V8 and glibc reserve far more than
// they touch, so only these runs are read.
function touchedRuns(pagemap, region) {
  const pages = (region.end - region.start) / PAGE;
  const entries = readRange(pagemap, (region.start / PAGE) * 8, pages * 8);
  const runs = [];
  for (let i = 0; i < entries.length / 8; i++) {
    const high = entries.readUInt32LE(8 * i + 4);
    if ((high & 0xc0000000) === 0) continue;
    const start = region.start + i * PAGE;
    const last = runs[runs.length - 1];
    if (last && last.end === start) last.end += PAGE;
    else runs.push({ start, end: start + PAGE });
  }
  return runs;
}

// Reads the touched pages of every readable region of the stopped process
// `pid` and returns [{ kind, start, bytes }] (bytes: a Buffer of that part's
// contents).
function readClassified(pid) {
  const maps = parseMaps(pid);
  const pointers = threadStackPointers(pid);
  const mem = fs.openSync(`/proc/${pid}/mem`, 'r');
  const pagemap = fs.openSync(`/proc/${pid}/pagemap`, 'r');
  // Each touched run becomes a region of its own, with its mapping's name,
  // permissions, and the mapping below it when the run starts the mapping.
  const regions = [];
  try {
    maps.forEach((mapping, index) => {
      if (!mapping.perms.startsWith('r') || mapping.name === '[vvar]' || mapping.name === '[vsyscall]') return;
      for (const run of touchedRuns(pagemap, mapping)) {
        try {
          const bytes = readRange(mem, run.start, run.end - run.start);
          const below = run.start === mapping.start ? maps[index - 1] : undefined;
          regions.push({ ...mapping, ...run, bytes, below, mapping });
        } catch {
          // A region the kernel will not read (device memory): nothing to scan.
        }
      }
    });
  } finally {
    fs.closeSync(mem);
    fs.closeSync(pagemap);
  }
  const read = regions;
  // The `count` words at `address`, if they were read.
  const peek = (address, count) => {
    const region = read.find((r) => address >= r.start && address + 8 * count <= r.start + r.bytes.length);
    if (region === undefined) return undefined;
    return Array.from({ length: count }, (_, i) => word(region.bytes, address - region.start + 8 * i));
  };
  const parts = [];
  const arenas = new Set();
  const v8Chunks = [];
  for (const region of read) {
    const { bytes } = region;
    const whole = (kind) => parts.push({ kind, start: region.start, bytes });
    const { below } = region;
    const guarded = below && below.end === region.start && below.perms.startsWith('---');
    if (region.name === '[heap]') whole('malloc');
    else if (region.name.startsWith('[stack')) whole('stack');
    else if (region.name.startsWith('/') || region.name === '[vdso]') {
      whole(region.perms[1] === 'w' ? 'data' : 'code');
    } else if (pointers.some((sp) => sp >= region.mapping.start && sp < region.mapping.end)) {
      whole('stack');
    } else if (arenas.has(region.mapping) || isArena(region, bytes, regions)) {
      // An arena's later runs belong to it as well.
      arenas.add(region.mapping);
      whole('malloc');
    } else {
      const split = splitAnonymous(region, bytes, peek, v8Chunks);
      if (guarded && split.every((p) => p.kind === 'unknown')) whole('stack');
      else {
        for (const p of split) {
          parts.push({ kind: p.kind, start: region.start + p.from, bytes: bytes.subarray(p.from, p.to) });
        }
      }
    }
  }
  return parts;
}

// Every run of `minimum` or more bytes of `secret` in `bytes`, as
// { at, length } (offsets into bytes). Any such run contains one of the
// secret's blocks of half that length at a multiple of it, so only those
// blocks are searched for, and each hit is grown both ways.
function runsOf(secret, bytes, minimum) {
  const block = Math.floor(minimum / 2);
  const runs = new Map();
  for (let from = 0; from + block <= secret.length; from += block) {
    const needle = secret.subarray(from, from + block);
    for (let hit = bytes.indexOf(needle); hit !== -1; hit = bytes.indexOf(needle, hit + 1)) {
      let left = 0;
      while (from - left > 0 && hit - left > 0 && bytes[hit - left - 1] === secret[from - left - 1]) left++;
      let right = block;
      while (from + right < secret.length && hit + right < bytes.length &&
        bytes[hit + right] === secret[from + right]) right++;
      if (left + right >= minimum) runs.set(hit - left, left + right);
    }
  }
  return [...runs].map(([at, length]) => ({ at, length }));
}

module.exports = { readClassified, runsOf };
