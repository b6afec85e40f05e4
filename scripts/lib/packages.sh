# shellcheck shell=bash
# Sourced by scripts/install-deps.sh and scripts/install-test-deps.sh: installs
# the named system packages that are missing, and only those. Packages that
# are already installed are never upgraded and no dpkg architecture is added.
# Messages start with $packages_tag.
#
# Written for bash 3.2 too (macOS's /bin/bash): no mapfile, and no expansion
# of an array that may be empty, which bash before 4.4 treats as unbound
# under `set -u`.

packages_tag=${packages_tag:-packages}

packages_debian_installed() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
  case $status in
    *'install ok installed'*) return 0 ;;
    *) return 1 ;;
  esac
}

# apt-get for the missing ones among the named Debian packages: directly as
# root, through sudo when it needs no password; otherwise prints the command
# to run and fails. apt-get update runs only when something is to be installed.
packages_install_debian() {
  local missing='' package
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "$packages_tag: not a Debian-based system (no dpkg-query); install the equivalents of: $*" >&2
    return 1
  fi
  for package in "$@"; do
    packages_debian_installed "$package" || missing="$missing $package"
  done
  missing=${missing# }
  if [ -z "$missing" ]; then
    echo "$packages_tag: nothing to install ($* present)"
    return 0
  fi
  local sudo=''
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=sudo
    else
      echo "$packages_tag: missing $missing; installing needs root or passwordless sudo. Run:" >&2
      echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends $missing" >&2
      return 1
    fi
  fi
  echo "$packages_tag: installing $missing"
  # $missing is split into names on purpose; package names hold no blanks.
  # --no-upgrade: a name that turned up installed in between stays as it is.
  # shellcheck disable=SC2086
  packages_quietly $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    packages_quietly $sudo env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends --no-upgrade $missing
}

# Runs a command, showing its output (apt's progress and debconf's notes)
# only if it fails.
packages_quietly() {
  local output
  if ! output=$("$@" 2>&1); then
    printf '%s\n' "$output" >&2
    echo "$packages_tag: failed: $*" >&2
    return 1
  fi
}

# brew install for the missing ones among the named Homebrew formulae, without
# Homebrew's own update or its upgrade of installed dependents.
packages_install_brew() {
  local missing='' formula
  if ! command -v brew >/dev/null 2>&1; then
    echo "$packages_tag: Homebrew is needed (https://brew.sh) for: $*; install it, then run this again" >&2
    return 1
  fi
  for formula in "$@"; do
    brew list --formula "$formula" >/dev/null 2>&1 || missing="$missing $formula"
  done
  missing=${missing# }
  if [ -z "$missing" ]; then
    echo "$packages_tag: nothing to install ($* present)"
    return 0
  fi
  echo "$packages_tag: installing $missing"
  # shellcheck disable=SC2086
  HOMEBREW_NO_AUTO_UPDATE=1 HOMEBREW_NO_INSTALLED_DEPENDENTS_CHECK=1 brew install --quiet $missing
}
