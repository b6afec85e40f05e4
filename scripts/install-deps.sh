#!/usr/bin/env bash
# Installs the build tools that are missing, so that `npm install` can build
# the addon from source: a C++20 compiler, CMake and make. Debian and Ubuntu
# through apt-get; macOS through Homebrew, with the compiler from Xcode's
# command line tools. libsecp256k1 and BearSSL come with the sources
# (third_party/); the test tools are installed by scripts/install-test-deps.sh,
# which `npm test` runs. Safe to run again: it installs only what is missing.
set -euo pipefail
packages_tag=install-deps
# shellcheck source=lib/packages.sh
. "$(dirname "$0")/lib/packages.sh"

case "$(uname -s)" in
  Linux)
    packages_install_debian g++ cmake make
    ;;
  Darwin)
    if ! xcode-select -p >/dev/null 2>&1; then
      echo "install-deps: the Xcode command line tools (the C++ compiler) are missing. Run:" >&2
      echo "  xcode-select --install" >&2
      exit 1
    fi
    packages_install_brew cmake
    ;;
  *)
    echo "install-deps: unsupported system $(uname -s); install a C++20 compiler, CMake and make" >&2
    exit 1
    ;;
esac
