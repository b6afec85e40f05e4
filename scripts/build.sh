#!/usr/bin/env bash
# Builds the addon into build/Release/tolvane_vault.node (run by `npm install`).
# Extra arguments go to CMake; TOLVANE_BUILD_TARGET=all builds the tests too.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TOLVANE_BUILD_DIR:-build}
target=${TOLVANE_BUILD_TARGET:-tolvane_vault}
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
# node_api.h comes from the npm package node-api-headers, wherever npm put it.
napi_include=$(node -p "require('path').join(require('path').dirname(require.resolve('node-api-headers/package.json')), 'include')")
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "-DTOLVANE_NAPI_INCLUDE_DIR=$napi_include" "$@" >/dev/null
cmake --build "$build_dir" --target "$target" -j "$jobs"
