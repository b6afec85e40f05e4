#!/usr/bin/env bash
# Runs every test. First installs the test tools this machine lacks
# (scripts/install-test-deps.sh), checks the layout of the C and C++ sources
# (scripts/check-format.sh), then:
#   1. the native unit tests under CTest and the JavaScript tests against the
#      source build in this Node.js;
#   2. the JavaScript tests under the other supported Node.js lines;
#   3. the prebuilt binaries: built for every platform with Zig, their format
#      checked, the linux-x64 one through the JavaScript tests and the
#      linux-arm64 one under qemu;
#   4. the packed package installed into an empty project without a compiler;
#      then the Windows build under wine (scripts/test-windows.sh);
#   5. on Linux, the reliability suite: sanitizers, Valgrind, the
#      constant-time check, fuzzing and the arm64 build under qemu.
# Fails if any of them fails. Steps 2 to 4 use the pinned linux-x64 builds of
# Node.js and Zig, so they run on x86-64 Linux only. TOLVANE_QUICK=1 runs only
# step 1 and installs nothing (it needs GoogleTest, CMake and a compiler).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TOLVANE_BUILD_DIR:-build}
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
quick=${TOLVANE_QUICK:-0}
[ "$quick" = 1 ] || bash scripts/install-test-deps.sh
status=0
# The quick form checks the layout only where clang-format is at hand.
if [ "$quick" != 1 ] || command -v clang-format-14 >/dev/null || command -v clang-format >/dev/null; then
  bash scripts/check-format.sh || status=1
fi
TOLVANE_BUILD_TARGET=all bash scripts/build.sh -DTOLVANE_TESTS=ON -DTOLVANE_WERROR=ON
# A locale with a decimal comma, so that the number reader is shown not to
# depend on the process locale.
if command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ]; then
  mkdir -p "$build_dir/locales"
  [ -d "$build_dir/locales/de_DE.UTF-8" ] ||
    localedef -i de_DE -f UTF-8 "$build_dir/locales/de_DE.UTF-8" 2>/dev/null || true
  export LOCPATH="$PWD/$build_dir/locales"
fi
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" || status=1
# The files are named by the shell: Node 22 and 24 take a directory argument
# for a module to run, not a folder to search.
TOLVANE_ADDON_DIR="$PWD/$build_dir/Release" node --test tests/js/*.test.js || status=1
[ "$quick" = 1 ] && exit $status
if [ "$(uname -s)-$(uname -m)" = Linux-x86_64 ]; then
  bash scripts/test-node-lines.sh || status=1
  bash scripts/test-prebuilds.sh || status=1
  bash scripts/test-package.sh || status=1
  bash scripts/test-windows.sh || status=1
else
  echo "test: Node.js lines, prebuilds and package checks need x86-64 Linux; skipped"
fi
if [ "$(uname -s)" = Linux ]; then
  bash scripts/test-reliability.sh --quick || status=1
fi
exit $status
