#!/usr/bin/env bash
# Runs the JavaScript tests under each supported Node.js line (the pinned
# builds from scripts/fetch-tool.js) against the source build: the addon is
# Node-API, so the one binary serves every line. Prints one summary line per
# line, and the failing tests of a line that fails; exits non-zero if any
# line fails. TOLVANE_NODE_LINES picks the lines (default "22 24 26").
set -euo pipefail
cd "$(dirname "$0")/.."
addon_dir=${TOLVANE_ADDON_DIR:-$PWD/${TOLVANE_BUILD_DIR:-build}/Release}
if [ ! -f "$addon_dir/tolvane_vault.node" ]; then
  echo "test-node-lines: $addon_dir/tolvane_vault.node is missing; build it first (bash scripts/build.sh)" >&2
  exit 1
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# The count after "# NAME " in a TAP summary.
tap_count() { sed -n "s/^# $1 //p" "$2" | tail -n 1; }

status=0
for line in ${TOLVANE_NODE_LINES:-22 24 26}; do
  if ! node_program=$(node scripts/fetch-tool.js "node$line"); then
    echo "node-lines: node $line: could not fetch it"
    status=1
    continue
  fi
  tap=$logs/node$line.tap
  spec=$logs/node$line.txt
  started=$SECONDS
  # The line's directory goes first on PATH, so that tests that start `node`
  # or an npm script get the same line as the ones that use process.execPath.
  # The files are named by the shell: Node 22 and 24 take a directory
  # argument for a module to run, not a folder to search.
  line_status=0
  PATH="$(dirname "$node_program"):$PATH" TOLVANE_ADDON_DIR="$addon_dir" "$node_program" --test \
    --test-reporter=tap --test-reporter-destination="$tap" \
    --test-reporter=spec --test-reporter-destination="$spec" \
    tests/js/*.test.js >/dev/null 2>&1 || line_status=$?
  printf 'node-lines: node %s: %s passed, %s failed, %s skipped (%d s)\n' \
    "$("$node_program" --version)" "$(tap_count pass "$tap")" "$(tap_count fail "$tap")" \
    "$(tap_count skipped "$tap")" $((SECONDS - started))
  if [ "$line_status" -ne 0 ]; then
    status=1
    # The human-readable reporter ends with the failing tests and their errors.
    if grep -q 'failing tests:' "$spec"; then sed -n '/failing tests:/,$p' "$spec"; else cat "$spec"; fi
  fi
done
exit $status
