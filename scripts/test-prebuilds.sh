#!/usr/bin/env bash
# Tests the prebuilt modules, tolvane_vault.node and tolvane_vault_session.node
# of each platform (part of `npm test`):
#   1. builds every platform with Zig (scripts/prebuild.sh);
#   2. checks each module's binary format (scripts/check-prebuild.js): one
#      export, only the C library (on Windows, system DLLs) at run time,
#      glibc 2.28 / macOS 11.0;
#   3. runs the whole JavaScript suite against the prebuilds of this machine's
#      platform (linux-x64 here), loaded both directly and through the package;
#   4. loads both linux-arm64 modules under qemu (scripts/test-arm64-prebuild.sh);
#   5. drives the musl and 32-bit Arm modules through the fake Node-API host
#      built for their C library (scripts/test-stub-host-prebuild.sh):
#      linux-x64-musl natively through musl's loader, linux-arm64-musl under
#      qemu-aarch64, linux-arm under qemu-arm.
# The win32-x64 modules run under wine in scripts/test-windows.sh; nothing
# here runs the win32-arm64 ones, whose format alone is checked.
# Prints a pass or FAIL line per check and a summary; exits non-zero if any
# check failed.
set -uo pipefail
cd "$(dirname "$0")/.."
platforms=(linux-x64 linux-arm64 linux-arm linux-x64-musl linux-arm64-musl
  darwin-arm64 darwin-x64 win32-x64 win32-arm64)
passed=0
failed=0

result() {
  if [ "$1" = 0 ]; then
    echo "pass prebuilds: $2"
    passed=$((passed + 1))
  else
    echo "FAIL prebuilds: $2"
    failed=$((failed + 1))
  fi
}

bash scripts/prebuild.sh "${platforms[@]}"
result $? "build ${platforms[*]} with Zig"

for platform in "${platforms[@]}"; do
  node scripts/check-prebuild.js "$platform" \
    "prebuilds/$platform/tolvane_vault.node" "prebuilds/$platform/tolvane_vault_session.node"
  result $? "$platform binary format of both modules"
done

host=$(node -p 'process.platform + "-" + process.arch')
if [[ " ${platforms[*]} " == *" $host "* ]]; then
  TOLVANE_ADDON_DIR="$PWD/prebuilds/$host" TOLVANE_VAULT_ADDON=prebuild \
    node --test tests/js/*.test.js
  result $? "JavaScript tests against prebuilds/$host"
else
  result 1 "JavaScript tests: no prebuild for this machine ($host)"
fi

if [ "$(uname -s)" = Linux ]; then
  bash scripts/test-arm64-prebuild.sh \
    prebuilds/linux-arm64/tolvane_vault.node prebuilds/linux-arm64/tolvane_vault_session.node
  result $? "linux-arm64 under qemu-aarch64"
  for platform in linux-x64-musl linux-arm64-musl linux-arm; do
    bash scripts/test-stub-host-prebuild.sh "$platform"
    result $? "$platform through the fake Node-API host"
  done
fi

echo "prebuilds: $passed passed, $failed failed"
[ "$failed" = 0 ]
