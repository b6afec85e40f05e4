#!/usr/bin/env bash
# Builds the addon into build/Release/tolvane_vault.node (run by `npm install`).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TOLVANE_BUILD_DIR:-build}
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build_dir" --target tolvane_vault -j "$jobs"
