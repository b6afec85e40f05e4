#!/usr/bin/env bash
# Builds the prebuilt modules that go into the npm tarball, with Zig 0.11 from
# the same CMake description as the source build: tolvane_vault.node and
# tolvane_vault_session.node for each platform, in
#
#   prebuilds/linux-x64/         x86_64-linux-gnu, glibc 2.28
#   prebuilds/linux-arm64/       aarch64-linux-gnu, glibc 2.28
#   prebuilds/linux-arm/         arm-linux-gnueabihf (ARMv7-A, VFPv3, NEON), glibc 2.28
#   prebuilds/linux-x64-musl/    x86_64-linux-musl (Alpine and other musl systems)
#   prebuilds/linux-arm64-musl/  aarch64-linux-musl
#   prebuilds/darwin-arm64/      aarch64-macos, macOS 11.0
#   prebuilds/darwin-x64/        x86_64-macos, macOS 11.0
#   prebuilds/win32-x64/         x86_64-windows-gnu (MinGW-w64)
#   prebuilds/win32-arm64/       aarch64-windows-gnu (MinGW-w64)
#
# Usage: bash scripts/prebuild.sh [PLATFORM...]   (default: all of them)
# Each platform has its own build directory, build-prebuild/<platform>, and
# they build in parallel; a second run rebuilds only what changed and leaves
# unchanged files in prebuilds/ untouched. TOLVANE_PREBUILD_JOBS caps the
# compile jobs of all builds together (default: the number of cores); below
# one job per platform, that many platforms build at a time.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A zig_target=(
  [linux-x64]=x86_64-linux-gnu.2.28
  [linux-arm64]=aarch64-linux-gnu.2.28
  [linux-arm]=arm-linux-gnueabihf.2.28
  [linux-x64-musl]=x86_64-linux-musl
  [linux-arm64-musl]=aarch64-linux-musl
  [darwin-arm64]=aarch64-macos.11.0
  [darwin-x64]=x86_64-macos.11.0
  [win32-x64]=x86_64-windows-gnu
  [win32-arm64]=aarch64-windows-gnu
)
all_platforms=(linux-x64 linux-arm64 linux-arm linux-x64-musl linux-arm64-musl
  darwin-arm64 darwin-x64 win32-x64 win32-arm64)

platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=("${all_platforms[@]}")
for platform in "${platforms[@]}"; do
  if [ -z "${zig_target[$platform]:-}" ]; then
    echo "prebuild: unknown platform $platform (known: ${all_platforms[*]})" >&2
    exit 2
  fi
done

zig=$(node scripts/fetch-tool.js zig)
napi_include=$(node -p "require('path').join(require('path').dirname(require.resolve('node-api-headers/package.json')), 'include')")
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
modules=(tolvane_vault tolvane_vault_session)
total_jobs=${TOLVANE_PREBUILD_JOBS:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}
[ "$total_jobs" -ge 1 ] || total_jobs=1
jobs=$(( total_jobs / ${#platforms[@]} ))
[ "$jobs" -ge 1 ] || jobs=1
at_once=$(( total_jobs < ${#platforms[@]} ? total_jobs : ${#platforms[@]} ))

# Configures (a no-op when nothing changed) and builds both modules of one
# platform, then copies each into prebuilds/ if it differs from the copy there.
build_one() {
  local platform=$1
  local build_dir="build-prebuild/$platform"
  local out_dir="prebuilds/$platform"
  cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/zig-toolchain.cmake" \
    "-DTOLVANE_ZIG=$zig" "-DTOLVANE_ZIG_TARGET=${zig_target[$platform]}" \
    "-DTOLVANE_NAPI_INCLUDE_DIR=$napi_include"
  cmake --build "$build_dir" --target "${modules[@]}" -j "$jobs"
  mkdir -p "$out_dir"
  local module
  for module in "${modules[@]}"; do
    if ! cmp -s "$build_dir/Release/$module.node" "$out_dir/$module.node"; then
      cp "$build_dir/Release/$module.node" "$out_dir/$module.node.tmp"
      mv "$out_dir/$module.node.tmp" "$out_dir/$module.node"
    fi
  done
}

# At most $at_once builds run together: before each start past that, the
# oldest running one is waited for.
declare -A pids statuses
started=()
finish() {
  local status=0
  wait "${pids[$1]}" || status=$?
  statuses[$1]=$status
}
for platform in "${platforms[@]}"; do
  if [ ${#started[@]} -ge "$at_once" ]; then
    finish "${started[0]}"
    started=("${started[@]:1}")
  fi
  mkdir -p "build-prebuild/$platform"
  build_one "$platform" >"build-prebuild/$platform/prebuild.log" 2>&1 &
  pids[$platform]=$!
  started+=("$platform")
done
for platform in "${started[@]}"; do finish "$platform"; done

status=0
for platform in "${platforms[@]}"; do
  if [ "${statuses[$platform]}" = 0 ]; then
    for module in "${modules[@]}"; do
      file="prebuilds/$platform/$module.node"
      printf 'prebuild: %-16s %-54s %8s bytes\n' "$platform" "$file" "$(wc -c <"$file")"
    done
  else
    status=1
    echo "prebuild: $platform FAILED; the end of build-prebuild/$platform/prebuild.log:" >&2
    tail -n 30 "build-prebuild/$platform/prebuild.log" >&2
  fi
done
exit $status
