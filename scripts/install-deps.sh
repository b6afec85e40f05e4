#!/usr/bin/env bash
# Installs the system packages that the build and the tests need: a C++20
# compiler, CMake, GoogleTest, libsecp256k1 and BearSSL (apt-get on Debian and
# Ubuntu, Homebrew on macOS), and on Debian also what the reliability suite
# needs (scripts/install-reliability-deps.sh). Safe to run again: it installs
# only what is missing.
set -euo pipefail

debian_packages=(g++ cmake make pkg-config libgtest-dev libsecp256k1-dev libbearssl-dev locales)
brew_packages=(cmake googletest secp256k1 bearssl)

missing_debian() {
  local package
  for package in "${debian_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      echo "$package"
  done
}

case "$(uname -s)" in
  Linux)
    if ! command -v dpkg-query >/dev/null; then
      echo "install-deps: not a Debian-based system; install: ${debian_packages[*]}" >&2
      exit 1
    fi
    mapfile -t missing < <(missing_debian)
    if [ ${#missing[@]} -eq 0 ]; then
      echo "install-deps: all system packages present"
      exec bash "$(dirname "$0")/install-reliability-deps.sh"
    fi
    if [ "$(id -u)" -eq 0 ]; then
      sudo=()
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo=(sudo)
    else
      echo "install-deps: missing ${missing[*]}; run as root:" >&2
      echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
    echo "install-deps: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
    exec bash "$(dirname "$0")/install-reliability-deps.sh"
    ;;
  Darwin)
    if ! command -v brew >/dev/null; then
      echo "install-deps: Homebrew is needed (https://brew.sh), then run this again" >&2
      exit 1
    fi
    for package in "${brew_packages[@]}"; do
      brew list --formula "$package" >/dev/null 2>&1 || brew install "$package"
    done
    ;;
  *)
    echo "install-deps: unsupported system $(uname -s)" >&2
    exit 1
    ;;
esac
