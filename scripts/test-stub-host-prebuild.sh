#!/usr/bin/env bash
# Drives a prebuilt platform's two modules through the fake Node-API host
# (tests/prebuild/load_addon.cc) where Node.js for that platform cannot run
# here: the host is built with Zig for the platform's own C library and
# architecture, opens both modules, checks their registration and runs a
# seal/open round trip and one changePassword through the real boundary.
#
#   linux-x64-musl    natively, through musl's dynamic loader (Debian's musl)
#   linux-arm64-musl  under qemu-aarch64, with Debian's arm64 musl as its root
#                     (scripts/fetch-musl-root.sh)
#   linux-arm         under qemu-arm, with Debian's armhf glibc
#                     (libc6-armhf-cross)
#
# Usage: scripts/test-stub-host-prebuild.sh PLATFORM [WALLET [SESSION]]
#   WALLET   tolvane_vault.node (default prebuilds/PLATFORM/tolvane_vault.node)
#   SESSION  tolvane_vault_session.node (default: the one next to WALLET)
# The host program is kept in build-stub-host/PLATFORM. Exits non-zero if a
# check fails or the modules cannot be loaded, 2 if a tool is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
platform=${1:-}
declare -A zig_target=(
  [linux-x64-musl]=x86_64-linux-musl
  [linux-arm64-musl]=aarch64-linux-musl
  [linux-arm]=arm-linux-gnueabihf.2.28
)
if [ -z "$platform" ] || [ -z "${zig_target[$platform]:-}" ]; then
  echo "usage: test-stub-host-prebuild.sh ${!zig_target[*]} [WALLET [SESSION]]" >&2
  exit 2
fi
wallet=${2:-prebuilds/$platform/tolvane_vault.node}
session=${3:-$(dirname "$wallet")/tolvane_vault_session.node}
host_dir=build-stub-host/$platform

missing() {
  echo "test-stub-host-prebuild: $1" >&2
  exit 2
}
# How the host program runs, and what it is built with beyond the target.
flags=()
case $platform in
  linux-x64-musl)
    [ -e /lib/ld-musl-x86_64.so.1 ] || missing "no musl loader (/lib/ld-musl-x86_64.so.1): apt-get install musl"
    # Zig links musl programs statically unless told otherwise, and a static
    # musl program cannot dlopen.
    flags=(-dynamic)
    runner=()
    ;;
  linux-arm64-musl)
    command -v qemu-aarch64 >/dev/null || missing "qemu-aarch64 not found: apt-get install qemu-user"
    musl_root=$(bash scripts/fetch-musl-root.sh arm64) || missing "no arm64 musl root (scripts/fetch-musl-root.sh arm64)"
    flags=(-dynamic)
    runner=(qemu-aarch64 -L "$musl_root")
    ;;
  linux-arm)
    command -v qemu-arm >/dev/null || missing "qemu-arm not found: apt-get install qemu-user"
    [ -e /usr/arm-linux-gnueabihf/lib/ld-linux-armhf.so.3 ] ||
      missing "no armhf glibc in /usr/arm-linux-gnueabihf: apt-get install libc6-armhf-cross"
    runner=(qemu-arm -L /usr/arm-linux-gnueabihf)
    ;;
esac
for module in "$wallet" "$session"; do
  [ -f "$module" ] || {
    echo "test-stub-host-prebuild: no module at $module (build it with: bash scripts/prebuild.sh $platform)" >&2
    exit 2
  }
done

zig=$(node scripts/fetch-tool.js zig)
napi_include=$(node -p "require('path').join(require('path').dirname(require.resolve('node-api-headers/package.json')), 'include')")
mkdir -p "$host_dir"
# -rdynamic: the modules' undefined napi_* symbols bind to the host's own.
if ! "$zig" build-exe -target "${zig_target[$platform]}" "${flags[@]}" -rdynamic -lc -lc++ \
  --cache-dir "$host_dir/zig-cache" -femit-bin="$host_dir/load_addon" \
  -cflags -std=c++20 -O2 -Wall -Wextra -DNAPI_VERSION=8 -Itests/native "-I$napi_include" -- \
  tests/prebuild/load_addon.cc tests/native/fake_host/fake_host.cc >"$host_dir/build.log" 2>&1; then
  tail -n 40 "$host_dir/build.log" >&2
  echo "test-stub-host-prebuild: could not build the host program for $platform" >&2
  exit 1
fi

echo "test-stub-host-prebuild: $wallet and $session${runner[0]:+ under ${runner[*]}}"
start=$SECONDS
status=0
"${runner[@]}" "$host_dir/load_addon" "$wallet" "$session" || status=$?
echo "test-stub-host-prebuild: $platform, $((SECONDS - start)) s, exit $status"
exit $status
