#!/usr/bin/env bash
# Builds the addons from source into build/Release/tolvane_vault.node and
# build/Release/tolvane_vault_session.node (`npm run build`; `npm install` in
# a clone runs it as `prepare`). Extra arguments go to CMake;
# TOLVANE_BUILD_TARGET=all builds the tests too. A missing tool is
# reported in one line that says how to install it.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TOLVANE_BUILD_DIR:-build}
read -r -a targets <<<"${TOLVANE_BUILD_TARGET:-tolvane_vault tolvane_vault_session}"
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

fail() {
  echo "tolvane-vault build: $*" >&2
  exit 1
}

command -v cmake >/dev/null 2>&1 || fail 'cmake not found: apt-get install cmake / brew install cmake'
command -v make >/dev/null 2>&1 ||
  fail 'make not found: apt-get install make / xcode-select --install (Xcode command line tools)'
if [ "$(uname -s)" = Darwin ]; then
  # /usr/bin/c++ exists on every Mac, but only as a stub that offers to
  # install the command line tools.
  xcode-select -p >/dev/null 2>&1 ||
    fail 'C++ compiler not found: xcode-select --install (Xcode command line tools)'
elif [ -n "${CXX:-}" ]; then
  command -v "${CXX%% *}" >/dev/null 2>&1 || fail "C++ compiler not found: CXX is $CXX, which is not on PATH"
else
  command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || command -v clang++ >/dev/null 2>&1 ||
    fail 'C++ compiler not found: apt-get install g++ / xcode-select --install (Xcode command line tools)'
fi

# node_api.h: from the npm package node-api-headers where it can be resolved
# from here (a clone after `npm install`, or a project that installed it),
# else from the running Node.js, whose distributions ship their headers in
# <prefix>/include/node.
napi_include=$(node -e "
  const path = require('path');
  try {
    console.log(path.join(path.dirname(require.resolve('node-api-headers/package.json')), 'include'));
  } catch {
    console.log(path.join(path.dirname(process.execPath), '..', 'include', 'node'));
  }")
[ -f "$napi_include/node_api.h" ] ||
  fail "Node-API headers not found (no package node-api-headers, no $napi_include/node_api.h): run \`npm install --save-dev node-api-headers\` in your project, then build again"

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "-DTOLVANE_NAPI_INCLUDE_DIR=$napi_include" "$@" >/dev/null
cmake --build "$build_dir" --target "${targets[@]}" -j "$jobs"

# Run as `prepare` for a project outside this folder (`npm install <folder>
# --install-links`, or a git dependency), npm packs this folder after the
# build, and the pack leaves build/ out; as the binaries for this platform
# they go with the pack.
if [ "${npm_lifecycle_event:-}" = prepare ] && [ -n "${INIT_CWD:-}" ] &&
  [ -f "$build_dir/Release/tolvane_vault.node" ]; then
  case "$(cd "$INIT_CWD" && pwd -P)/" in
    "$(pwd -P)/"*) ;;
    *)
      prebuild_dir="prebuilds/$(node -p 'process.platform + "-" + process.arch')"
      mkdir -p "$prebuild_dir"
      for addon in tolvane_vault tolvane_vault_session; do
        [ -f "$build_dir/Release/$addon.node" ] && cp "$build_dir/Release/$addon.node" "$prebuild_dir/$addon.node"
      done
      ;;
  esac
fi
