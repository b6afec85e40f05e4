#!/usr/bin/env node
'use strict';
// Checks a prebuilt module's binary format against what the platform's
// Node.js needs to load it anywhere. Every module gets the same checks (the
// wallet module and the session module are linked alike):
//
//   node scripts/check-prebuild.js PLATFORM FILE...   (linux-x64, linux-arm64,
//                                                       linux-arm, linux-x64-musl,
//                                                       linux-arm64-musl,
//                                                       darwin-arm64, darwin-x64,
//                                                       win32-x64, win32-arm64)
//
// Prints one `pass` or `FAIL` line per check of each file, and exits 1 if any
// failed.
// ELF files are read with binutils (readelf), Mach-O files with LLVM 14's
// llvm-objdump and llvm-nm, PE files with llvm-readobj; every kind of x86-64
// code is disassembled with llvm-objdump. The musl modules' undefined symbols
// are looked up in musl's own C library: Debian's musl package for x86-64,
// the arm64 one fetched by scripts/fetch-musl-root.sh.
const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const ENTRY = 'napi_register_module_v1';
const GLIBC_BASELINE = [2, 28];
const MACOS_MINIMUM = [11, 0];
// glibc's own libraries; before glibc 2.34 the pthread and dl functions that
// libc++ and its unwinder call live in libpthread and libdl, which every
// glibc system has.
const GLIBC_LIBRARIES = ['libc.so.6', 'libm.so.6', 'libpthread.so.0', 'libdl.so.2'];

// musl's C library, its loader too: linked as libc.so (the name Zig and
// musl-gcc record), which musl's loader answers itself, as it does Alpine's
// own name for it.
const muslLibrary = (arch) => ['libc.so', `libc.musl-${arch}.so.1`];
function muslRoot(debianArch) {
  const cache = process.env.TOLVANE_TOOLS_CACHE ||
    path.join(process.env.XDG_CACHE_HOME || path.join(require('node:os').homedir(), '.cache'), 'tolvane-vault', 'tools');
  return path.join(cache, `musl-${debianArch}`);
}

const X86_64 = 'Advanced Micro Devices X86-64';
const platforms = {
  'linux-x64': { format: 'elf', machine: X86_64, x86: true, libc: 'glibc', loader: 'ld-linux-x86-64.so.2' },
  'linux-arm64': { format: 'elf', machine: 'AArch64', x86: false, libc: 'glibc', loader: 'ld-linux-aarch64.so.1' },
  'linux-arm': { format: 'elf', elfClass: 'ELF32', machine: 'ARM', x86: false, libc: 'glibc',
    loader: 'ld-linux-armhf.so.3', hardFloat: true },
  'linux-x64-musl': { format: 'elf', machine: X86_64, x86: true, libc: 'musl', needed: muslLibrary('x86_64'),
    muslLibc: () => '/usr/lib/x86_64-linux-musl/libc.so', muslPackage: 'apt-get install musl' },
  'linux-arm64-musl': { format: 'elf', machine: 'AArch64', x86: false, libc: 'musl', needed: muslLibrary('aarch64'),
    muslLibc: () => path.join(muslRoot('arm64'), 'lib', 'aarch64-linux-musl', 'libc.so'),
    muslPackage: 'bash scripts/fetch-musl-root.sh arm64' },
  'darwin-arm64': { format: 'macho', cputype: 'ARM64', x86: false, signed: true },
  'darwin-x64': { format: 'macho', cputype: 'X86_64', x86: true, signed: false },
  'win32-x64': { format: 'pe', machine: 'IMAGE_FILE_MACHINE_AMD64', x86: true },
  'win32-arm64': { format: 'pe', machine: 'IMAGE_FILE_MACHINE_ARM64', x86: false },
};

// The DLLs that every Windows has: the kernel, the security and
// cryptography APIs, the C runtime (msvcrt, or the Universal C Runtime and
// its api-ms-win-* forwarders).
const WINDOWS_SYSTEM_DLLS = ['kernel32.dll', 'advapi32.dll', 'bcrypt.dll', 'msvcrt.dll', 'ucrtbase.dll'];

function run(program, args) {
  return execFileSync(program, args, { encoding: 'utf8', maxBuffer: 256 << 20, stdio: ['ignore', 'pipe', 'pipe'] });
}

function versionAtMost(text, limit) {
  const parts = text.split('.').map(Number);
  for (let i = 0; i < limit.length; i++) {
    if ((parts[i] || 0) !== limit[i]) return (parts[i] || 0) < limit[i];
  }
  return true;
}

function listed(items) {
  return items.length === 0 ? 'none' : items.slice(0, 8).join(', ') + (items.length > 8 ? ', …' : '');
}

// --- ELF ---------------------------------------------------------------

// Dynamic symbols from `readelf --dyn-syms -W`: name (without @version),
// version, defined or not, binding.
function elfDynamicSymbols(file) {
  const symbols = [];
  for (const line of run('readelf', ['--dyn-syms', '-W', file]).split('\n')) {
    const fields = line.trim().split(/\s+/);
    if (fields.length < 8 || !/^\d+:$/.test(fields[0])) continue;
    const [, , , type, bind, , ndx, full] = fields;
    if (type === 'SECTION' || type === 'FILE' || !full) continue;
    const [name, version = ''] = full.split(/@+/);
    symbols.push({ name, version, bind, defined: ndx !== 'UND' });
  }
  return symbols;
}

function checkElf(file, platform, check) {
  const header = run('readelf', ['-h', '-W', file]);
  const field = (key) => (header.match(new RegExp(`^\\s*${key}:\\s*(.*)$`, 'm')) || [])[1] || '';
  const elfClass = platform.elfClass || 'ELF64';
  check(`${elfClass} shared object for ${platform.machine}`,
    field('Class') === elfClass && field('Type').startsWith('DYN') && field('Machine') === platform.machine,
    `${field('Class')}, ${field('Type')}, ${field('Machine')}`);
  // armhf: floating-point arguments in VFP registers, as the system's own
  // libraries and Node.js pass them.
  if (platform.hardFloat) {
    check('EABI 5, hard-float ABI', /Version5 EABI/.test(field('Flags')) && /hard-float ABI/.test(field('Flags')),
      field('Flags'));
  }

  const symbols = elfDynamicSymbols(file);
  const exported = symbols.filter((s) => s.defined && s.bind !== 'LOCAL').map((s) => s.name);
  check(`exports exactly ${ENTRY}`, exported.length === 1 && exported[0] === ENTRY, listed(exported));

  const dynamic = run('readelf', ['-d', '-W', file]);
  const needed = [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
  const allowed = platform.libc === 'musl' ? platform.needed : [...GLIBC_LIBRARIES, platform.loader];
  const foreign = needed.filter((n) => !allowed.includes(n));
  check(`needs only ${platform.libc} (no libstdc++, libc++ or libgcc_s)`, foreign.length === 0 && needed.length > 0,
    listed(needed));

  const versions = [...new Set(symbols.filter((s) => !s.defined && s.version).map((s) => s.version))];
  const undefinedNames = symbols.filter((s) => !s.defined).map((s) => s.name);
  if (platform.libc === 'glibc') {
    const glibc = versions.filter((v) => v.startsWith('GLIBC_')).map((v) => v.slice(6));
    const above = glibc.filter((v) => !versionAtMost(v, GLIBC_BASELINE));
    const newest = glibc.sort((a, b) => (versionAtMost(a, b.split('.').map(Number)) ? -1 : 1)).at(-1);
    check(`no glibc symbol version above ${GLIBC_BASELINE.join('.')}`,
      above.length === 0 && versions.every((v) => v.startsWith('GLIBC_')),
      `newest GLIBC_${newest}${above.length ? `; above: ${listed(above)}` : ''}`);

    // An unversioned undefined symbol other than Node-API's is one the glibc
    // 2.28 stubs lack; it would fail to bind at load time.
    const unbound = symbols.filter((s) => !s.defined && !s.version && s.bind !== 'WEAK' &&
      !s.name.startsWith('napi_')).map((s) => s.name);
    check('every undefined symbol is napi_* or versioned from glibc', unbound.length === 0, listed(unbound));
  } else {
    // musl versions no symbol: a version is glibc's, and would not bind.
    check('no symbol version (musl has none)', versions.length === 0, listed(versions));
    const library = platform.muslLibc();
    if (!fs.existsSync(library)) {
      check('every undefined symbol is napi_* or in musl', false,
        `no musl C library at ${library} (${platform.muslPackage})`);
    } else {
      const provided = new Set(elfDynamicSymbols(library).filter((s) => s.defined).map((s) => s.name));
      const unbound = symbols.filter((s) => !s.defined && s.bind !== 'WEAK' && !s.name.startsWith('napi_') &&
        !provided.has(s.name)).map((s) => s.name);
      check('every undefined symbol is napi_* or in musl', unbound.length === 0,
        unbound.length ? listed(unbound) : `${undefinedNames.length} undefined, musl from ${library}`);
    }
  }

  // glibc 2.41 refuses to dlopen a library that asks for an executable stack.
  const programHeaders = run('readelf', ['-l', '-W', file]);
  const stack = programHeaders.match(/GNU_STACK(?:\s+\S+){5}\s+(\S+)/);
  check('stack not executable', stack !== null && !stack[1].includes('E'), stack ? stack[1] : 'no GNU_STACK');

  // Linked with -z relro -z now: every symbol bound at load, then the GOT
  // and the other relocated data made read-only.
  const bindNow = /\(FLAGS\)\s+.*\bBIND_NOW\b/.test(dynamic) || /\(FLAGS_1\)\s+Flags:.*\bNOW\b/.test(dynamic);
  const relro = /^\s*GNU_RELRO\s/m.test(programHeaders);
  check('full RELRO (BIND_NOW and GNU_RELRO)', bindNow && relro,
    `${bindNow ? 'BIND_NOW' : 'no BIND_NOW'}, ${relro ? 'GNU_RELRO' : 'no GNU_RELRO'}`);
  if (platform.libc === 'musl') checkStackProtector(undefinedNames, '', check);
  else checkHardenedCalls(undefinedNames, '', check);
}

// -fstack-protector-strong leaves calls to __stack_chk_fail. musl has no
// checked variants (its headers ignore _FORTIFY_SOURCE), so there only the
// stack protector is looked for.
function checkStackProtector(undefinedNames, prefix, check) {
  const stackCheck = undefinedNames.includes(`${prefix}__stack_chk_fail`);
  check('stack protector', stackCheck, stackCheck ? `${prefix}__stack_chk_fail` : `no ${prefix}__stack_chk_fail`);
}

// -fstack-protector-strong leaves calls to __stack_chk_fail, and
// _FORTIFY_SOURCE=2 calls to the C library's checked variants (__memcpy_chk
// and the like); `prefix` is the symbol prefix of the format ('_' on Mach-O).
function checkHardenedCalls(undefinedNames, prefix, check) {
  const stackCheck = undefinedNames.includes(`${prefix}__stack_chk_fail`);
  const fortified = undefinedNames.filter((n) => n.startsWith(`${prefix}__`) && n.endsWith('_chk') &&
    n !== `${prefix}__stack_chk_fail`);
  check('stack protector and fortified C library calls', stackCheck && fortified.length > 0,
    `${stackCheck ? `${prefix}__stack_chk_fail` : `no ${prefix}__stack_chk_fail`}; checked calls: ${listed(fortified)}`);
}

// --- Mach-O ------------------------------------------------------------

function machoCommands(file) {
  // `llvm-objdump --private-headers` prints each load command as
  // "Load command N" followed by "key value" lines.
  const text = run('llvm-objdump-14', ['--macho', '--private-headers', file]);
  const commands = [];
  for (const block of text.split(/^Load command \d+$/m).slice(1)) {
    const entry = {};
    for (const line of block.split('\n')) {
      const m = line.match(/^\s*(\S+)\s+(.*?)\s*$/);
      if (m && !(m[1] in entry)) entry[m[1]] = m[2];
    }
    commands.push(entry);
  }
  return { header: text.split(/^Load command/m)[0], commands };
}

// Recomputes the page hashes of the embedded code signature (Apple silicon
// loads no unsigned code).
function signatureMatches(file, commands) {
  const command = commands.find((c) => c.cmd === 'LC_CODE_SIGNATURE');
  if (!command) return 'no LC_CODE_SIGNATURE';
  const image = fs.readFileSync(file);
  const base = Number(command.dataoff);
  if (image.readUInt32BE(base) !== 0xfade0cc0) return 'not an embedded signature';
  let checked = 0;
  for (let i = 0; i < image.readUInt32BE(base + 8); i++) {
    const blob = base + image.readUInt32BE(base + 16 + i * 8);
    if (image.readUInt32BE(blob) !== 0xfade0c02) continue;
    const hashOffset = image.readUInt32BE(blob + 16);
    const slots = image.readUInt32BE(blob + 28);
    const limit = image.readUInt32BE(blob + 32);
    const pageSize = 2 ** image[blob + 39];
    if (image[blob + 37] !== 2) return `hash type ${image[blob + 37]}, not SHA-256`;
    if (slots !== Math.ceil(limit / pageSize)) return `${slots} code slots for ${limit} bytes`;
    for (let slot = 0; slot < slots; slot++) {
      const page = image.subarray(slot * pageSize, Math.min((slot + 1) * pageSize, limit));
      const stored = image.subarray(blob + hashOffset + slot * 32, blob + hashOffset + slot * 32 + 32);
      if (!crypto.createHash('sha256').update(page).digest().equals(stored)) return `page ${slot} differs`;
    }
    checked++;
  }
  return checked > 0 ? true : 'no code directory';
}

function checkMacho(file, platform, check) {
  const { header, commands } = machoCommands(file);
  const headerLine = header.split('\n').find((l) => l.includes('MH_MAGIC_64')) || '';
  const [, cputype, , , filetype] = headerLine.trim().split(/\s+/);
  check(`Mach-O 64-bit ${platform.cputype} dynamic library or bundle`,
    cputype === platform.cputype && (filetype === 'DYLIB' || filetype === 'BUNDLE'), headerLine.trim());

  const build = commands.find((c) => c.cmd === 'LC_BUILD_VERSION');
  const legacy = commands.find((c) => c.cmd === 'LC_VERSION_MIN_MACOSX');
  const minos = build ? build.minos : legacy ? legacy.version : undefined;
  check(`minimum macOS ${MACOS_MINIMUM.join('.')} or older`,
    minos !== undefined && versionAtMost(minos, MACOS_MINIMUM) && (!build || build.platform === 'macos'),
    build ? `LC_BUILD_VERSION platform ${build.platform} minos ${minos} sdk ${build.sdk}`
      : `LC_VERSION_MIN_MACOSX ${minos}`);

  // dyld looks symbols up in the exports trie; the symbol table's external
  // entries are what nm and the static linker see. Both must hold one.
  const trie = run('llvm-objdump-14', ['--macho', '--exports-trie', file])
    .split('\n').map((l) => l.match(/^0x[0-9A-F]+\s+(\S+)/)).filter(Boolean).map((m) => m[1]);
  const external = run('llvm-nm-14', ['-m', '--defined-only', file]).split('\n')
    .filter((l) => / external /.test(l) && !/private external/.test(l)).map((l) => l.trim().split(/\s+/).at(-1));
  check(`exports exactly _${ENTRY}`,
    trie.length === 1 && trie[0] === `_${ENTRY}` && external.length === 1 && external[0] === `_${ENTRY}`,
    `exports trie: ${listed(trie)}; external symbols: ${listed(external)}`);

  const dylibs = commands.filter((c) => /^LC_(LOAD|LOAD_WEAK|REEXPORT|LAZY_LOAD|LOAD_UPWARD)_DYLIB$/.test(c.cmd))
    .map((c) => c.name.replace(/ \(offset \d+\)$/, ''));
  check('loads only /usr/lib/libSystem.B.dylib (libc++ inside)',
    dylibs.length === 1 && dylibs[0] === '/usr/lib/libSystem.B.dylib', listed(dylibs));

  // Which library each undefined symbol binds to, from the bind tables:
  // Node-API functions by flat lookup in the host, the rest in libSystem.
  const binds = new Map();
  const tables = run('llvm-objdump-14', ['--macho', '--bind', '--lazy-bind', '--weak-bind', file]);
  for (const line of tables.split('\n')) {
    const m = line.match(/\s(\S+)\s+(_\S+)$/);
    if (m) binds.set(m[2], m[1]);
  }
  const undefinedSymbols = run('llvm-nm-14', ['-u', file]).split('\n').map((l) => l.trim()).filter(Boolean);
  const stray = undefinedSymbols.filter((name) => {
    const library = binds.get(name);
    if (name.startsWith('_napi_')) return library !== 'flat-namespace';
    return name !== 'dyld_stub_binder' && library !== 'libSystem';
  });
  check('undefined symbols: napi_* by flat lookup, the rest from libSystem', stray.length === 0,
    stray.length ? listed(stray.map((s) => `${s} (${binds.get(s) || 'unbound'})`))
      : `${undefinedSymbols.length} undefined`);
  checkHardenedCalls(undefinedSymbols, '_', check);

  if (platform.signed) {
    const verdict = signatureMatches(file, commands);
    check('ad-hoc code signature matches the file', verdict === true, verdict === true ? 'page hashes match' : verdict);
  }
}

// --- PE ------------------------------------------------------------------

function checkPe(file, platform, check) {
  const text = run('llvm-readobj-14', ['--file-headers', '--coff-imports', '--coff-exports', file]);
  const machine = (text.match(/^\s*Machine: (\S+)/m) || [])[1] || '';
  const fileFlags = (text.match(/ImageFileHeader \{[\s\S]*?Characteristics \[([\s\S]*?)\]/) || [])[1] || '';
  const magic = (text.match(/^\s*Magic: (\S+)/m) || [])[1] || '';
  check(`PE32+ DLL for ${platform.machine}`,
    machine === platform.machine && magic === '0x20B' && fileFlags.includes('IMAGE_FILE_DLL'),
    `${machine}, magic ${magic}${fileFlags.includes('IMAGE_FILE_DLL') ? ', DLL' : ', not a DLL'}`);

  const exported = [...text.matchAll(/Export \{[^}]*?Name: (\S+)/g)].map((m) => m[1]);
  check(`exports exactly ${ENTRY}`, exported.length === 1 && exported[0] === ENTRY, listed(exported));

  // Each import block: the DLL's name, then its symbols.
  const imports = [...text.matchAll(/Import \{\s*Name: (\S+)([\s\S]*?)\n\s*\}/g)]
    .map((m) => ({ dll: m[1], symbols: [...m[2].matchAll(/Symbol: (\S+)/g)].map((s) => s[1]) }));
  const dlls = imports.map((i) => i.dll);
  const foreign = dlls.filter((d) => !WINDOWS_SYSTEM_DLLS.includes(d.toLowerCase()) &&
    !/^api-ms-win-/i.test(d));
  check('imports only system DLLs (no NODE.EXE, libc++, libunwind or winpthread)', foreign.length === 0,
    listed(dlls));
  // Node-API comes from the host executable when the module is loaded
  // (GetProcAddress), never from the import table.
  const napi = imports.flatMap((i) => i.symbols).filter((name) => name.startsWith('napi_'));
  check('no Node-API function in the import table', napi.length === 0, listed(napi));

  const dllFlags = (text.match(/ImageOptionalHeader \{[\s\S]*?Characteristics \[([\s\S]*?)\]/) || [])[1] || '';
  const wanted = ['DYNAMIC_BASE', 'HIGH_ENTROPY_VA', 'NX_COMPAT'];
  const missing = wanted.filter((flag) => !dllFlags.includes(`IMAGE_DLL_CHARACTERISTICS_${flag}`));
  check('ASLR with high-entropy addresses, no-execute data', missing.length === 0,
    missing.length ? `missing ${missing.join(', ')}` : wanted.join(', '));
}

// --- common --------------------------------------------------------------

// Baseline x86-64 plus the instructions chosen at run time: BearSSL's AES-NI
// and pclmulqdq code, and the AVX-512 scrypt core, must be there, and no
// other AVX (VEX or EVEX) instruction, which a build for a newer CPU than the
// baseline would scatter everywhere. The modules are stripped, so the core's
// instructions are told apart by kind: the few that it is made of.
const AVX512_CORE = ['vmovdqa', 'vmovdqa32', 'vmovdqa64', 'vpaddd', 'vprold', 'vpshufd', 'vpternlogd',
  'vpternlogq', 'vpxor', 'vpxord', 'vpxorq'];

function checkX86Code(file, check) {
  const counts = new Map();
  for (const line of run('llvm-objdump-14', ['-d', '--no-show-raw-insn', file]).split('\n')) {
    const m = line.match(/^\s*[0-9a-f]+:\s+([a-z][a-z0-9]*)/);
    if (m) counts.set(m[1], (counts.get(m[1]) || 0) + 1);
  }
  const hardware = ['aesenc', 'aesenclast', 'aeskeygenassist', 'pclmulqdq'].filter((op) => !counts.has(op));
  check('AES-NI and pclmulqdq code present (chosen at run time)', hardware.length === 0,
    hardware.length ? `missing ${hardware.join(', ')}` : `aesenc x${counts.get('aesenc')}, pclmulqdq x${counts.get('pclmulqdq')}`);
  check('AVX-512 scrypt core present (chosen at run time)', counts.has('vprold'),
    counts.has('vprold') ? `vprold x${counts.get('vprold')}` : 'no vprold');
  const vex = [...counts.keys()].filter((op) => /^v(p|mov|xor|add|sub|mul|shuf|perm|broadcast|insert|extract|zeroupper)/.test(op) &&
    !AVX512_CORE.includes(op));
  check('no other AVX instructions (baseline x86-64)', vex.length === 0, listed(vex));
}

function checkPrebuild(platformName, file) {
  const platform = platforms[platformName];
  if (!platform) throw new Error(`unknown platform ${platformName} (known: ${Object.keys(platforms).join(', ')})`);
  const results = [];
  const check = (name, ok, detail) => results.push({ name, ok: Boolean(ok), detail });
  if (!fs.existsSync(file)) {
    check('file exists', false, file);
    return results;
  }
  if (platform.format === 'elf') checkElf(file, platform, check);
  else if (platform.format === 'pe') checkPe(file, platform, check);
  else checkMacho(file, platform, check);
  if (platform.x86) checkX86Code(file, check);
  return results;
}

module.exports = { checkPrebuild };

if (require.main === module) {
  const [platformName, ...files] = process.argv.slice(2);
  if (!platformName || files.length === 0) {
    console.error('usage: check-prebuild.js PLATFORM FILE...');
    process.exit(2);
  }
  let allPassed = true;
  for (const file of files) {
    const label = `${platformName} ${path.basename(file)}`;
    let results;
    try {
      results = checkPrebuild(platformName, file);
    } catch (error) {
      console.log(`FAIL ${label}: could not read ${file}: ${error.message}`);
      allPassed = false;
      continue;
    }
    for (const { name, ok, detail } of results) {
      console.log(`${ok ? 'pass' : 'FAIL'} ${label}: ${name}${detail ? ` (${detail})` : ''}`);
    }
    allPassed &&= results.every((r) => r.ok);
  }
  process.exit(allPassed ? 0 : 1);
}
