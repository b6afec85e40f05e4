#!/usr/bin/env bash
# Installs what the reliability suite (scripts/test-reliability.sh) needs on
# top of scripts/install-deps.sh: clang 14 with libFuzzer and the sanitizer
# runtimes, LLVM's coverage tools, Valgrind (memcheck and its client-request
# header), and the aarch64 cross toolchain with qemu-user and the arm64 builds
# of libsecp256k1, BearSSL and GoogleTest. Debian only. Safe to run again: it
# installs only what is missing.
set -euo pipefail

native_packages=(clang-14 libclang-rt-14-dev llvm-14 valgrind qemu-user g++-aarch64-linux-gnu)
arm64_packages=(libsecp256k1-dev:arm64 libbearssl-dev:arm64 libgtest-dev:arm64)

if ! command -v dpkg-query >/dev/null; then
  echo "install-reliability-deps: needs a Debian-based system" >&2
  exit 1
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo)
else
  sudo=(false)
fi

updated=0
refresh_lists() {
  if [ $updated -eq 0 ]; then
    "${sudo[@]}" apt-get update -qq
    updated=1
  fi
}

# The arm64 libraries come from Debian's multiarch archive.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "install-reliability-deps: adding the arm64 architecture"
  "${sudo[@]}" dpkg --add-architecture arm64
  updated=0
fi

missing=()
for package in "${native_packages[@]}" "${arm64_packages[@]}"; do
  installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-reliability-deps: all packages present"
  exit 0
fi
if [ "${sudo[0]}" = false ]; then
  echo "install-reliability-deps: missing ${missing[*]}; run as root" >&2
  exit 1
fi
echo "install-reliability-deps: installing ${missing[*]}"
refresh_lists
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
