#!/usr/bin/env bash
# Fetches the pinned releases of the vendored libraries again from Debian's
# source packages, checks each source archive against its SHA-256 and puts
# the files named in <library>/FILES back in place. `git diff` then shows any
# difference from what is committed.
#
# Usage: third_party/fetch.sh [secp256k1] [bearssl]   (default: both)
#
# Uses a private apt configuration in a temporary folder (a deb-src entry for
# Debian 12 "bookworm"); the machine's sources list is not touched. Needs
# apt-get, tar and xz, and the Debian archive signing keys
# (/usr/share/keyrings/debian-archive-keyring.gpg).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# library, Debian source package=version, upstream archive, its SHA-256, the
# folder inside the archive.
pins=(
  "secp256k1 libsecp256k1=0.2.0-2 libsecp256k1_0.2.0.orig.tar.xz 07c1d76fc485936138c6572e94374df22ba41df06617926572b8a690fe8bc34b libsecp256k1-0.2.0"
  "bearssl bearssl=0.6+dfsg.1-3 bearssl_0.6+dfsg.1.orig.tar.xz 102a625bd8f6155260867a50c508df8d8c3f796985dd744df1a68e5cd1a79004 bearssl-0.6"
)

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(secp256k1 bearssl)

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -r "$keyring" ] || { echo "fetch: $keyring missing: apt-get install debian-archive-keyring" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/parts" "$work/get"
echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main" >"$work/sources.list"
apt_options=(
  -o "Dir::Etc::SourceList=$work/sources.list"
  -o "Dir::Etc::SourceParts=$work/parts"
  -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache::Archives=$work/archives"
  -o "APT::Sandbox::User=root"
)
apt-get "${apt_options[@]}" -qq update

for name in "${wanted[@]}"; do
  found=0
  for pin in "${pins[@]}"; do
    read -r library package archive sha256 folder <<<"$pin"
    [ "$library" = "$name" ] || continue
    found=1
    (cd "$work/get" && apt-get "${apt_options[@]}" -qq source --download-only "$package" >/dev/null)
    echo "$sha256  $work/get/$archive" | sha256sum --check --quiet ||
      { echo "fetch: $archive does not match its pinned SHA-256" >&2; exit 1; }
    mkdir -p "$work/x/$library"
    tar -xJf "$work/get/$archive" -C "$work/x/$library"
    while IFS= read -r file; do
      [ -n "$file" ] || continue
      mkdir -p "$(dirname "$here/$library/$file")"
      cp "$work/x/$library/$folder/$file" "$here/$library/$file"
    done <"$here/$library/FILES"
    echo "fetch: $library from $archive (SHA-256 checked)"
  done
  [ $found -eq 1 ] || { echo "fetch: unknown library $name" >&2; exit 2; }
done
