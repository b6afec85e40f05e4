#!/usr/bin/env bash
# Prints the folder of a musl root for a foreign architecture: Debian's musl
# package for that architecture unpacked (its dynamic loader, which is also
# its C library), for qemu-user's -L when a musl program of that
# architecture runs here. Fetched once into the tools cache folder:
#
#   bash scripts/fetch-musl-root.sh arm64   -> .../tools/musl-arm64
#
# The package comes through apt-get from the machine's own Debian sources,
# checked against their signed indexes as any install is; apt's lists for the
# foreign architecture are kept in a temporary folder, so the machine's dpkg
# architectures and package lists stay as they are, and nothing is installed.
# Cache: $TOLVANE_TOOLS_CACHE, else $XDG_CACHE_HOME/tolvane-vault/tools, else
# ~/.cache/tolvane-vault/tools (as scripts/fetch-tool.js).
set -euo pipefail
arch=${1:-}
declare -A loader=([arm64]=ld-musl-aarch64.so.1 [armhf]=ld-musl-armhf.so.1 [amd64]=ld-musl-x86_64.so.1)
if [ -z "$arch" ] || [ -z "${loader[$arch]:-}" ]; then
  echo "usage: fetch-musl-root.sh ${!loader[*]}" >&2
  exit 2
fi
cache=${TOLVANE_TOOLS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane-vault/tools}
root=$cache/musl-$arch
if [ -e "$root/lib/${loader[$arch]}" ]; then
  echo "$root"
  exit 0
fi
for program in apt-get dpkg-deb; do
  command -v "$program" >/dev/null || {
    echo "fetch-musl-root: $program not found (a Debian system is needed)" >&2
    exit 1
  }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-musl-$arch-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
apt=(apt-get -qq -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
  -o "APT::Architecture=$arch" -o "APT::Architectures::=$arch" -o Dir::State::status=/dev/null)
if ! "${apt[@]}" update >"$work/apt.log" 2>&1 ||
  ! (cd "$work" && "${apt[@]}" download "musl:$arch") >>"$work/apt.log" 2>&1; then
  cat "$work/apt.log" >&2
  echo "fetch-musl-root: could not fetch Debian's musl:$arch" >&2
  exit 1
fi
mkdir -p "$cache"
rm -rf "$root.tmp"
dpkg-deb -x "$work"/musl_*_"$arch".deb "$root.tmp"
[ -e "$root.tmp/lib/${loader[$arch]}" ] || {
  echo "fetch-musl-root: musl:$arch has no /lib/${loader[$arch]}" >&2
  exit 1
}
rm -rf "$root"
mv "$root.tmp" "$root"
echo "$root"
