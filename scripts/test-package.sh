#!/usr/bin/env bash
# The package as a user gets it: packs it with `npm pack` into a temporary
# folder, checks what the tarball holds, then installs it into an empty
# project with a PATH that has no compiler, no cmake and no make, and uses it
# from CommonJS, from an ES module and through the command-line tool, both
# modules from the prebuilds. Prints one pass/fail line per check; exits
# non-zero if any fails.
#
# The prebuilds are packed as they are in prebuilds/ (made by
# scripts/prebuild.sh); the pack runs no scripts, so it neither rebuilds them
# nor builds from source. Both modules of linux-x64 must be there. The
# manifest is written for the tarball as npm's prepack and postpack write it
# (scripts/pack-manifest.js), around the pack.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
failures=0
pass() { echo "pass: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
  local description=$1
  shift
  if "$@"; then pass "$description"; else fail "$description"; fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- the tarball -------------------------------------------------------------
lifecycle=$(node -p 'const s = require("./package.json").scripts;
  [/&& node scripts\/pack-manifest\.js strip$/.test(s.prepack), s.postpack === "node scripts/pack-manifest.js restore"].join(" ")')
check "npm's prepack writes the tarball's manifest last, and postpack puts the repository's back" \
  test "$lifecycle" = "true true"
manifest_before=$(cat package.json)
node scripts/pack-manifest.js strip || fail "pack-manifest strip"
tarball_name=$(npm pack --ignore-scripts --silent --pack-destination "$work" 2>"$work/pack.log" | tail -n 1)
packed=$?
node scripts/pack-manifest.js restore || fail "pack-manifest restore"
check "package.json in the repository is as it was after the pack" test "$(cat package.json)" = "$manifest_before"
if [ $packed -ne 0 ] || [ ! -f "$work/$tarball_name" ]; then
  fail "npm pack: $(tail -n 3 "$work/pack.log")"
  exit 1
fi
tarball=$work/$tarball_name
tar -tzf "$tarball" | sed 's|^package/||' | sort >"$work/files"
size=$(wc -c <"$tarball")
pass "npm pack: $tarball_name, $(($(wc -l <"$work/files"))) files, $((size / 1024)) KiB"

# The eighteen prebuilt modules and the sources (about 2.5 MB packed) stay
# under 14 MB; the cap catches what should not be there, such as unstripped
# binaries or build output.
check "tarball under 14 MB ($size bytes)" test "$size" -lt 14000000
leftovers=$(grep -E '^(build[^/]*/|tests/|bench/|\.git|\.ci/)|(^|/)node_modules/' "$work/files")
check "no build output, node_modules, tests or .git in the tarball${leftovers:+: $(echo $leftovers)}" test -z "$leftovers"

# third_party/: exactly the files each library's FILES lists, plus FILES and
# README.md (what the source build needs and the licence and provenance).
expected_third_party() {
  local dir
  for dir in third_party/*/; do
    [ -f "$dir/FILES" ] || continue
    while read -r file; do [ -n "$file" ] && echo "$dir$file"; done <"$dir/FILES"
    echo "${dir}FILES"
    echo "${dir}README.md"
  done | sort
}
unexpected=$(comm -13 <(expected_third_party) <(grep '^third_party/' "$work/files"))
absent=$(comm -23 <(expected_third_party) <(grep '^third_party/' "$work/files"))
check "third_party/ holds only the files the source build needs${unexpected:+; also: $(echo $unexpected)}" test -z "$unexpected"
check "third_party/ holds every file the source build needs${absent:+; missing: $(echo $absent)}" test -z "$absent"
# npm runs prepare, as well as the install scripts, when it installs a
# package from a tarball, and asks that it be allowed; the clone's own
# `npm install` still builds through it.
install_scripts=$(tar -xzOf "$tarball" package/package.json |
  node -e 'const s = JSON.parse(require("fs").readFileSync(0, "utf8")).scripts || {};
    console.log(["preinstall", "install", "postinstall", "preprepare", "prepare", "postprepare"].filter((k) => k in s).join(" "))')
check "no install or prepare script in the packed package.json${install_scripts:+: $install_scripts}" test -z "$install_scripts"
repository_prepare=$(node -p 'require("./package.json").scripts.prepare')
check "the repository's package.json still builds at npm install ($repository_prepare)" \
  test "$repository_prepare" = "bash scripts/build.sh"
check "no binding.gyp (npm would run node-gyp for it)" bash -c "! grep -qx binding.gyp '$work/files'"

for target in linux-x64 linux-arm64 linux-arm linux-x64-musl linux-arm64-musl \
  darwin-arm64 darwin-x64 win32-x64 win32-arm64; do
  for module in tolvane_vault tolvane_vault_session; do
    file=prebuilds/$target/$module.node
    if grep -qx "$file" "$work/files"; then
      pass "prebuild $file packed"
    elif [ "$target" = linux-x64 ]; then
      fail "prebuild $file missing (build it with npm run prebuilds)"
    elif [ -e "$file" ]; then
      fail "prebuild $file exists but is not packed"
    else
      echo "skip: prebuild $file not built"
    fi
  done
done
stray=$(grep '^prebuilds/' "$work/files" | grep -vE '^prebuilds/(linux-(x64|arm64|arm|x64-musl|arm64-musl)|darwin-(x64|arm64)|win32-(x64|arm64))/tolvane_vault(_session)?\.node$')
check "prebuilds/ holds the two modules alone${stray:+; also: $(echo $stray)}" test -z "$stray"

# --- installed where nothing can be compiled ---------------------------------
# A PATH of symlinks to node, npm, npx and sh alone.
toolbox=$work/toolbox
mkdir -p "$toolbox"
for tool in node npm npx sh; do ln -s "$(command -v "$tool")" "$toolbox/$tool"; done
compilers=$(PATH=$toolbox command -v cc c++ gcc g++ clang clang++ cmake make 2>/dev/null)
check "the install PATH has no compiler, cmake or make${compilers:+: $compilers}" test -z "$compilers"

project=$work/project
mkdir -p "$project"
echo '{ "name": "tolvane-package-test", "version": "1.0.0", "private": true }' >"$project/package.json"
in_project() { (cd "$project" && env -u TOLVANE_VAULT_ADDON PATH="$toolbox" "$@"); }
if in_project npm install --no-audit --no-fund --offline "$tarball" >"$work/install.log" 2>&1; then
  pass "npm install of the tarball with no compiler"
else
  fail "npm install of the tarball with no compiler: $(tail -n 5 "$work/install.log")"
  exit 1
fi
installed=$project/node_modules/tolvane-vault
check "the installed package has no build/ (nothing was built)" test ! -e "$installed/build"

key=0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318
address=0x2c7536e3605d9c16a7a3d7b1898e529396a65c23
# Seals, reads and opens with the wallet module, changes the password with
# the session module (the old one is then refused), and names the two files
# loaded: the session module's is found by its exports in require.cache.
round_trip="
  const path = require('path');
  const document = vault.importWallet('$key', 'package test');
  const changed = vault.changePassword(document, 'package test', 'changed');
  let refused;
  try { vault.decryptWallet(changed, 'package test'); } catch (e) { refused = e.message; }
  if (refused !== 'decrypt failed: authentication failed') throw new Error('old password: ' + refused);
  const { loadedAddonPath, loadSession } = require(path.join(require.resolve('tolvane-vault'), '..', 'lib', 'addon.js'));
  const session = Object.values(require.cache).find((m) => m.exports === loadSession()).filename;
  console.log([vault.getWalletAddress(changed), vault.decryptWallet(changed, 'changed'),
    ...[loadedAddonPath(), session].map((file) => path.relative(process.cwd(), file))].join(' '));"
prebuild_dir=node_modules/tolvane-vault/prebuilds/$(node -p 'process.platform + "-" + process.arch')
expected="$address $key $prebuild_dir/tolvane_vault.node $prebuild_dir/tolvane_vault_session.node"

cjs=$(in_project node -e "const vault = require('tolvane-vault'); $round_trip" 2>&1)
check "CommonJS: importWallet, changePassword, getWalletAddress and decryptWallet from the prebuilds${cjs:+ ($cjs)}" \
  test "$cjs" = "$expected"
esm=$(in_project node --input-type=module -e "
  import vault, { importWallet, changePassword } from 'tolvane-vault';
  import { createRequire } from 'node:module';
  const require = createRequire(process.cwd() + '/');
  if (importWallet !== vault.importWallet || changePassword !== vault.changePassword) {
    throw new Error('named and default exports differ');
  }
  $round_trip" 2>&1)
check "ES module: the same round trip from the prebuilds${esm:+ ($esm)}" test "$esm" = "$expected"

document=$(in_project node -e "console.log(require('tolvane-vault').importWallet('$key', 'cli'))")
cli=$(printf '%s\n' "$document" | in_project npx --no tolvane-vault address - 2>&1)
check "command-line tool: npx tolvane-vault address - ($cli)" test "$cli" = "$address"

# --- the adapter subpaths -------------------------------------------------------
for entry in ethers/index.js ethers/index.mjs ethers/index.d.ts ethers/index.d.mts \
  viem/index.js viem/index.mjs viem/index.d.ts viem/index.d.mts lib/peer.mjs; do
  grep -qx "$entry" "$work/files" || fail "$entry is not packed"
done
# ethers and viem are optional peers: npm installed neither, and each subpath
# says in one line what to install.
check "npm installed no peer (no ethers or viem in the project)" \
  test ! -e "$project/node_modules/ethers" -a ! -e "$project/node_modules/viem"
for peer in ethers viem; do
  missing=$(in_project node -e "require('tolvane-vault/$peer')" 2>&1 | grep -m 1 '^Error: ')
  check "require('tolvane-vault/$peer') without $peer: $missing" \
    test "$missing" = "Error: tolvane-vault/$peer needs the package '$peer' (npm install $peer)"
done
# With the peers beside it (this repository's own ethers and viem, linked
# into the project: an offline install would need their registry metadata),
# both subpaths sign as the libraries' own wallets do, from CommonJS and from
# an ES module.
for peer in ethers viem; do ln -s "$root/node_modules/$peer" "$project/node_modules/$peer"; done
if [ -e "$project/node_modules/ethers/package.json" ] && [ -e "$project/node_modules/viem/package.json" ]; then
  adapters_script="
    const document = vault.importWallet('$key', 'adapters');
    const signer = await VaultSigner.unlock(document, 'adapters');
    const account = await unlockVaultAccount(document, 'adapters');
    const expected = await new Wallet('$key').signMessage('package');
    const same = [await signer.signMessage('package'), await account.signMessage({ message: 'package' })]
      .every((signature) => signature === expected);
    console.log(same ? signer.address.toLowerCase() : 'different signatures');"
  adapters_cjs=$(in_project node -e "
    const vault = require('tolvane-vault');
    const { VaultSigner } = require('tolvane-vault/ethers');
    const { unlockVaultAccount } = require('tolvane-vault/viem');
    const { Wallet } = require('ethers');
    (async () => { $adapters_script })();" 2>&1)
  check "CommonJS: VaultSigner and the viem account sign as ethers' Wallet ($adapters_cjs)" test "$adapters_cjs" = "$address"
  adapters_esm=$(in_project node --input-type=module -e "
    import vault from 'tolvane-vault';
    import { VaultSigner } from 'tolvane-vault/ethers';
    import { unlockVaultAccount } from 'tolvane-vault/viem';
    import { Wallet } from 'ethers';
    $adapters_script" 2>&1)
  check "ES module: the same from the ES-module entries ($adapters_esm)" test "$adapters_esm" = "$address"
else
  fail "ethers and viem are not installed in this repository (npm ci)"
fi

if [ "$failures" -eq 0 ]; then
  echo "package: all checks passed"
else
  echo "package: $failures check(s) failed"
fi
[ "$failures" -eq 0 ]
