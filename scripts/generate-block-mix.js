#!/usr/bin/env node
// Writes native/crypto/scrypt_block_mix_rorx.h: scryptBlockMix for x86-64
// with BMI2, as GNU inline assembly, for the scalar core's BMI2 build.
//
//   node scripts/generate-block-mix.js           (rewrites the header)
//   node scripts/generate-block-mix.js --check   (fails if it is out of date)
//
// Why generated: a Salsa20/8 step (x ^= rotl(a + b, k)) is three dependent
// one-cycle instructions, so four quarter-rounds side by side run at about
// 100 cycles a call when every operand is in a register. The state is 16
// words and x86-64 has 15 general registers, and how well a compiler spills
// decides the speed: Clang 14 -O3 made the C++ about 6 % slower than this,
// GCC 12 -O3 about 1 %, GCC at -O2 over 15 %. This script lays out one pair
// of Salsa20/8 calls (the loop body of BlockMix, which alternates even and
// odd output blocks) as straight-line code and gives registers out by
// furthest next use: when a register is needed, the value used again last
// goes to its stack slot, to be read later as a memory operand, off the
// chain of the step that needs it. A word whose slot holds it is xored there
// into the step's temporary, which then becomes that word's register. The
// allocation at the end of the body is carried into its start, with moves
// where they still differ.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const OUTPUT = path.join(__dirname, '..', 'native', 'crypto', 'scrypt_block_mix_rorx.h');
const REGISTERS = ['eax', 'ebx', 'ecx', 'edx', 'esi', 'edi', 'ebp', 'r8d', 'r9d', 'r10d', 'r11d',
  'r12d', 'r13d', 'r14d', 'r15d'];
const WIDE = { eax: 'rax', ebx: 'rbx', ecx: 'rcx', edx: 'rdx', esi: 'rsi', edi: 'rdi', ebp: 'rbp' };
const wide = (r) => WIDE[r] || r.slice(0, -1);
// Salsa20's quarter-rounds (a, b, c, d) of a column and of a row half-round,
// and the rotation of each of their four steps.
const COLUMNS = [[0, 4, 8, 12], [5, 9, 13, 1], [10, 14, 2, 6], [15, 3, 7, 11]];
const ROWS = [[0, 1, 2, 3], [5, 6, 7, 4], [10, 11, 8, 9], [15, 12, 13, 14]];
const ROTATIONS = [7, 9, 13, 18];
// The frame below the stack pointer: each word's slot, the saved inputs of
// the feed-forward addition, the pointers and the pair count.
const wordSlot = (k) => 4 * k;
const savedInput = (k) => 64 + 4 * k;
const SLOTS = { in: 128, mask: 136, even: 144, odd: 152, pairs: 160 };
const FRAME = 176;
// Below the caller's red zone (128 bytes, System V), which the compiler may
// be using for locals around the statement.
const RED_ZONE = 128;

// The operations of one pair of Salsa20/8 calls: [kind, ...operands].
function operations(masked) {
  const list = [];
  for (const [offset, out] of [[0, 'even'], [64, 'odd']]) {
    for (let k = 0; k < 16; k++) {
      list.push(['xorIn', k, offset]);
      if (masked) list.push(['xorMask', k, offset]);
      list.push(['save', k]);
    }
    for (let round = 0; round < 4; round++) {
      for (const half of [COLUMNS, ROWS]) {
        for (let step = 0; step < 4; step++) {
          for (const [a, b, c, d] of half) {
            const [dst, x, y] = [[b, a, d], [c, b, a], [d, c, b], [a, d, c]][step];
            list.push(['step', dst, x, y, ROTATIONS[step]]);
          }
        }
      }
    }
    for (let k = 0; k < 16; k++) {
      list.push(['addSaved', k]);
      list.push(['store', k, out]);
    }
  }
  return list;
}

function valuesOf(op) {
  switch (op[0]) {
    case 'xorIn': return [op[1], 'in'];
    case 'xorMask': return [op[1], 'mask'];
    case 'step': return [op[1], op[2], op[3]];
    case 'store': return [op[1], op[2]];
    default: return [op[1]];
  }
}

const slotOf = (v) => `${typeof v === 'number' ? wordSlot(v) : SLOTS[v]}(%rsp)`;
const storeTo = (v, r) => (typeof v === 'number' ? `movl %${r}, ${slotOf(v)}` : `movq %${wide(r)}, ${slotOf(v)}`);
const loadFrom = (v, r) => (typeof v === 'number' ? `movl ${slotOf(v)}, %${r}` : `movq ${slotOf(v)}, %${wide(r)}`);

// Runs the allocator over the body from `start` (value -> register) with
// `startDirty` (values whose slot is stale); returns the code and the state
// at the end. Pointers are never dirty: their slots are advanced too.
function allocate(ops, start, startDirty) {
  const uses = ops.map((op) => new Set(valuesOf(op)));
  const nextUse = (v, i) => {
    for (let d = 1; d <= 2 * ops.length; d++) if (uses[(i + d) % ops.length].has(v)) return d;
    return Infinity;
  };
  const reg = new Map(start);
  const dirty = new Set(startDirty);
  const code = [];
  const freeRegister = (i, keep) => {
    const taken = new Set(reg.values());
    const free = REGISTERS.find((r) => !taken.has(r));
    if (free) return free;
    let victim;
    let furthest = -1;
    for (const v of reg.keys()) {
      if (keep.includes(v)) continue;
      const d = nextUse(v, i);
      if (d > furthest) [victim, furthest] = [v, d];
    }
    const r = reg.get(victim);
    reg.delete(victim);
    if (dirty.has(victim)) code.push(storeTo(victim, r));
    dirty.delete(victim);
    return r;
  };
  const pointer = (v, i, keep) => {
    if (!reg.has(v)) {
      const r = freeRegister(i, keep);
      code.push(loadFrom(v, r));
      reg.set(v, r);
    }
    return wide(reg.get(v));
  };
  ops.forEach((op, i) => {
    const [kind, k] = op;
    if (kind === 'xorIn' || kind === 'xorMask') {
      const base = pointer(kind === 'xorIn' ? 'in' : 'mask', i, [k]);
      if (!reg.has(k)) {
        const r = freeRegister(i, [k, 'in', 'mask']);
        code.push(loadFrom(k, r));
        reg.set(k, r);
      }
      code.push(`xorl ${op[2] + 4 * k}(%${base}), %${reg.get(k)}`);
      dirty.add(k);
    } else if (kind === 'save') {
      code.push(`movl %${reg.get(k)}, ${savedInput(k)}(%rsp)`);
    } else if (kind === 'step') {
      const [, dst, a, b, rotation] = op;
      const t = freeRegister(i, [dst, a, b]);
      if (reg.has(a) && reg.has(b)) {
        code.push(`leal (%${wide(reg.get(a))},%${wide(reg.get(b))}), %${t}`);
      } else if (reg.has(a) || reg.has(b)) {
        const [held, slot] = reg.has(a) ? [a, b] : [b, a];
        code.push(`movl %${reg.get(held)}, %${t}`, `addl ${slotOf(slot)}, %${t}`);
      } else {
        code.push(`movl ${slotOf(a)}, %${t}`, `addl ${slotOf(b)}, %${t}`);
      }
      code.push(`rorxl $${32 - rotation}, %${t}, %${t}`);
      if (reg.has(dst)) {
        code.push(`xorl %${t}, %${reg.get(dst)}`);
      } else {
        code.push(`xorl ${slotOf(dst)}, %${t}`);
        reg.set(dst, t);
      }
      dirty.add(dst);
    } else if (kind === 'addSaved') {
      if (!reg.has(k)) {
        const r = freeRegister(i, [k]);
        code.push(loadFrom(k, r));
        reg.set(k, r);
      }
      code.push(`addl ${savedInput(k)}(%rsp), %${reg.get(k)}`);
      dirty.add(k);
    } else if (kind === 'store') {
      const base = pointer(op[2], i, [k]);
      code.push(`movl %${reg.get(k)}, ${4 * k}(%${base})`);
    }
  });
  return { code, reg, dirty };
}

const sameMap = (a, b) => a.size === b.size && [...a].every(([k, v]) => b.get(k) === v);

// The body with an allocation that it carries round (or nearly: the moves
// that make its end match its start).
function body(masked) {
  const ops = operations(masked);
  let start = new Map(REGISTERS.map((r, k) => [k, r]));
  let startDirty = new Set(start.keys());
  for (let pass = 0; pass < 30; pass++) {
    const { reg, dirty } = allocate(ops, start, startDirty);
    if (sameMap(reg, start) && [...dirty].every((v) => startDirty.has(v))) break;
    startDirty = new Set([...dirty].filter((v) => reg.has(v)).concat([...startDirty].filter((v) => reg.has(v))));
    start = reg;
  }
  const { code, reg, dirty } = allocate(ops, start, startDirty);
  // Back to the start's allocation: whatever leaves or changes register
  // goes to its slot first, then every register is loaded from the slots.
  for (const [v, r] of reg) {
    if (start.get(v) !== r && dirty.has(v)) code.push(storeTo(v, r));
    else if (start.get(v) === r && dirty.has(v) && !startDirty.has(v)) code.push(storeTo(v, r));
  }
  for (const [v, r] of start) if (reg.get(v) !== r) code.push(loadFrom(v, r));
  return { code, start };
}

function statement(masked) {
  const { code, start } = body(masked);
  const lines = [`subq $${RED_ZONE}, %rsp`, 'pushq %rbp', `subq $${FRAME}, %rsp`];
  ['in', 'mask', 'even', 'odd', 'pairs'].forEach((v, i) => {
    lines.push(`movq ${8 * i}(%rdi), %rax`, `movq %rax, ${SLOTS[v]}(%rsp)`);
  });
  lines.push('movq 40(%rdi), %rsi');
  for (let k = 0; k < 16; k++) lines.push(`movl ${4 * k}(%rsi), %eax`, `movl %eax, ${wordSlot(k)}(%rsp)`);
  for (const [v, r] of start) lines.push(loadFrom(v, r));
  lines.push('.p2align 5', '1:', ...code);
  for (const [v, step] of [['in', 128], ['even', 64], ['odd', 64], ...(masked ? [['mask', 128]] : [])]) {
    if (start.has(v)) lines.push(`addq $${step}, %${wide(start.get(v))}`);
    lines.push(`addq $${step}, ${slotOf(v)}`);
  }
  lines.push(`decq ${slotOf('pairs')}`, 'jnz 1b', `addq $${FRAME}, %rsp`, 'popq %rbp', `addq $${RED_ZONE}, %rsp`);
  return lines.map((line) => `      "${line.replace(/%/g, '%%')}\\n\\t"`).join('\n');
}

function header() {
  // Laid out as clang-format lays it out, so that the format check passes.
  const clobbers = '"rax", "rbx", "rcx", "rdx", "rsi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15",\n' +
    '        "memory", "cc"';
  const fn = (name, masked, what) => `// ${what}
inline void ${name}(BlockMixRorx* job) {
  __asm__ volatile(
${statement(masked)}
      : "+D"(job)
      :
      : ${clobbers});
}`;
  return `// Generated by scripts/generate-block-mix.js: do not edit; change the script
// and run it. scryptBlockMix for x86-64 with BMI2 (rorx), the state in
// general registers; included by scrypt_romix_scalar.cc only, inside its
// unnamed namespace, where BlockMixRorx is defined.
#pragma once

${fn('block_mix_rorx', false, 'job->even, job->odd = BlockMix(job->in): the first phase of ROMix.')}

${fn('block_mix_rorx_masked', true, 'job->even, job->odd = BlockMix(job->in XOR job->mask): the second phase.')}
`;
}

const text = header();
if (process.argv.includes('--check')) {
  if (fs.readFileSync(OUTPUT, 'utf8') !== text) {
    console.error(`${path.relative(process.cwd(), OUTPUT)} is out of date: run node scripts/generate-block-mix.js`);
    process.exit(1);
  }
} else {
  fs.writeFileSync(OUTPUT, text);
}
