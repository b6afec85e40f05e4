#!/usr/bin/env bash
# Loads the two aarch64 Linux modules under qemu-user and drives them through
# the fake Node-API host (tests/prebuild/load_addon.cc): Node itself does not
# run under qemu-user, but the modules' registration, a seal/open round trip
# and one changePassword do.
#
# Usage: scripts/test-arm64-prebuild.sh [WALLET [SESSION]]
#   WALLET   tolvane_vault.node (default prebuilds/linux-arm64/tolvane_vault.node)
#   SESSION  tolvane_vault_session.node (default: the one next to WALLET)
#   TOLVANE_ARM64_HOST_DIR  where the cross-built host program is kept
#                           (default build-arm64-load-addon)
# Needs Debian's qemu-user and g++-aarch64-linux-gnu. Exits non-zero if a check
# fails or the addon cannot be loaded.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
wallet=${1:-prebuilds/linux-arm64/tolvane_vault.node}
session=${2:-$(dirname "$wallet")/tolvane_vault_session.node}
host_dir=${TOLVANE_ARM64_HOST_DIR:-build-arm64-load-addon}
sysroot=/usr/aarch64-linux-gnu

missing=()
command -v qemu-aarch64 >/dev/null || missing+=("qemu-aarch64 (Debian package qemu-user)")
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=("aarch64-linux-gnu-g++ (Debian package g++-aarch64-linux-gnu)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "test-arm64-prebuild: missing ${missing[*]}" >&2
  echo "  install with: apt-get install qemu-user g++-aarch64-linux-gnu" >&2
  exit 2
fi
for module in "$wallet" "$session"; do
  if [ ! -f "$module" ]; then
    echo "test-arm64-prebuild: no module at $module (build it with: bash scripts/prebuild.sh linux-arm64)" >&2
    exit 2
  fi
  # An ELF file's e_machine (bytes 18 and 19) is 0xb7 for aarch64.
  machine=$(od -An -tx1 -j18 -N2 "$module" | tr -d ' \n')
  if [ "$(head -c 4 "$module" | od -An -c | tr -d ' \n')" != 177ELF ] || [ "$machine" != b700 ]; then
    echo "test-arm64-prebuild: $module is not an aarch64 ELF binary (e_machine ${machine:-none})" >&2
    exit 1
  fi
done

napi_include=$(node -p "require('path').join(require('path').dirname(require.resolve('node-api-headers/package.json')), 'include')")
mkdir -p "$host_dir"
if ! cmake -S "$root/tests/prebuild" -B "$host_dir" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-toolchain.cmake" \
  "-DTOLVANE_NAPI_INCLUDE_DIR=$napi_include" >"$host_dir/configure.log" 2>&1 ||
  ! cmake --build "$host_dir" -j 2 >"$host_dir/build.log" 2>&1; then
  cat "$host_dir/configure.log" "$host_dir/build.log" | tail -n 40 >&2
  echo "test-arm64-prebuild: could not build the host program" >&2
  exit 1
fi

echo "test-arm64-prebuild: $wallet and $session under qemu-aarch64 (glibc from $sysroot)"
start=$SECONDS
status=0
qemu-aarch64 -L "$sysroot" "$host_dir/load_addon" "$wallet" "$session" || status=$?
echo "test-arm64-prebuild: $((SECONDS - start)) s, exit $status"
exit $status
