#!/usr/bin/env bash
# Checks that our C and C++ sources follow .clang-format; --fix rewrites them
# instead. The formatter is clang-format 14, Debian 12's: other versions lay
# out some constructs differently, so the check names the one it holds to.
# Vendored sources (third_party/) keep their upstream layout.
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
case "${1:-}" in
  '') ;;
  --fix) fix=1 ;;
  *)
    echo "check-format: unknown argument $1 (usage: scripts/check-format.sh [--fix])" >&2
    exit 2
    ;;
esac
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format 14 not found: bash scripts/install-test-deps.sh" >&2
  exit 1
fi
# Our sources: what git tracks, or in a tree without git (an unpacked
# tarball) the same folders by name.
list_sources() {
  if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- '*.c' '*.cc' '*.h' ':!:third_party/**'
  else
    find native tests bench fixtures cmake -type f \( -name '*.c' -o -name '*.cc' -o -name '*.h' \) | sort
  fi
}
files=()
while IFS= read -r file; do files+=("$file"); done < <(list_sources)
if [ $fix -eq 1 ]; then
  "$format" -i "${files[@]}"
  echo "check-format: formatted ${#files[@]} files"
elif "$format" --dry-run -Werror "${files[@]}"; then
  echo "check-format: ${#files[@]} files follow .clang-format"
else
  echo "check-format: the files above differ from .clang-format: bash scripts/check-format.sh --fix" >&2
  exit 1
fi
