#!/usr/bin/env bash
# The reliability suite. Each stage but soak is a configure, build and test
# preset of CMakePresets.json, in a build directory of its own
# (build-<stage>); which tests a stage leaves out is set by CTest labels
# (cmake/tests.cmake), never by how long a test takes here:
#
#   asan      every unit test, label slow included, under AddressSanitizer and
#             UndefinedBehaviorSanitizer; then every JavaScript test file but the
#             memory scan against both sanitized modules
#   valgrind  the unit tests under ctest -T memcheck (Valgrind): any error or
#             leak fails; labels slow and needs-address-space left out
#   ctime     the constant-time check (label ctime): secrets marked
#             undefined, memcheck must see no branch and no memory index that
#             depends on them
#   fuzz      every libFuzzer target's seeds replayed (label fuzz), then every
#             target for FUZZ_SECONDS, with ASan and UBSan; a crash, sanitizer
#             report, leak or timeout fails
#   arm64     the unit tests cross-built for aarch64 and run under qemu-user
#             (the toolchain's emulator); label slow left out
#   musl      the unit tests built with Zig against musl's headers and C
#             library (x86_64-linux-musl, linked statically) and run here;
#             load_addon left out: a static musl program cannot dlopen, and
#             the musl modules go through the fake host in
#             scripts/test-stub-host-prebuild.sh instead
#   soak      scripts/soak.js: 8 worker threads for SOAK_SECONDS
#   coverage  replays the fuzz corpora through a coverage build and prints
#             llvm-cov's summary (not run by default)
#
# Usage: scripts/test-reliability.sh [--quick] [stage ...]
#   (default: asan valgrind ctime fuzz arm64 musl soak)
#   --quick         the CI form: no soak (the JavaScript concurrency test
#                   already runs a short one)
#   FUZZ_SECONDS    seconds per fuzz target (default 60)
#   SOAK_SECONDS    seconds of soak (default 30)
#   RELIABILITY_JOBS  parallel tests under Valgrind, qemu and libFuzzer
#                     (default: the cores, at most 5)
#   COVERAGE_CORPUS   corpora that the coverage stage replays, one directory
#                     per target (default build-fuzz/corpus)
#
# Exits non-zero if any stage fails; the last line counts stages as
# "reliability: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

quick=0
stages=()
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    asan | valgrind | ctime | fuzz | arm64 | musl | soak | coverage) stages+=("$arg") ;;
    *)
      echo "test-reliability: unknown argument $arg" >&2
      exit 2
      ;;
  esac
done
if [ ${#stages[@]} -eq 0 ]; then
  stages=(asan valgrind ctime fuzz arm64 musl)
  [ $quick -eq 1 ] || stages+=(soak)
fi

fuzz_seconds=${FUZZ_SECONDS:-60}
soak_seconds=${SOAK_SECONDS:-30}
coverage_corpus=${COVERAGE_CORPUS:-build-fuzz/corpus}
cores=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
jobs=${RELIABILITY_JOBS:-$((cores < 5 ? cores : 5))}
napi_include=$(node -p "require('path').join(require('path').dirname(require.resolve('node-api-headers/package.json')), 'include')")
summary_file=$(mktemp)
trap 'rm -f "$summary_file"' EXIT

say() { echo "reliability[$current]: $*"; }
note() { echo "$current: $*" >>"$summary_file"; }

# configure PRESET [CMAKE_ARGS...]: configures build-PRESET quietly; the
# output stays in build-PRESET/configure.log.
configure() {
  local dir=build-$1
  mkdir -p "$dir"
  if ! cmake --preset "$@" "-DTOLVANE_NAPI_INCLUDE_DIR=$napi_include" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log" >&2
    return 1
  fi
}

# build PRESET: builds the preset's targets quietly; on failure shows the log.
build() {
  local dir=build-$1
  if ! cmake --build --preset "$1" -j "$cores" >"$dir/build.log" 2>&1; then
    tail -n 60 "$dir/build.log" >&2
    return 1
  fi
}

# run_tests PRESET JOBS [CTEST_ARGS...]: runs the test preset into
# build-PRESET/ctest.log and prints what ran: ctest's count, the tests that
# skipped themselves and those the preset's labels left out. On failure shows
# the end of the log.
run_tests() {
  local preset=$1 parallel=$2
  shift 2
  local dir=build-$preset status=0
  ctest --preset "$preset" --test-dir "$dir" -j "$parallel" "$@" >"$dir/ctest.log" 2>&1 || status=1
  local count registered selected skipped
  count=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$dir/ctest.log" | tail -n 1)
  registered=$(ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p')
  selected=${count##* out of }
  skipped=$(grep -c '(Skipped)$' "$dir/ctest.log")
  local ran="${count:-no tests ran}; $skipped skipped themselves, $((registered - ${selected:-0})) left out by label"
  say "ctest: $ran"
  note "ctest: $ran"
  [ $status -eq 0 ] || tail -n 80 "$dir/ctest.log"
  return $status
}

stage_asan() {
  local dir=build-asan
  configure asan || return 1
  build asan || return 1
  local status=0
  run_tests asan "$cores" || status=1

  # Node is not built with ASan: the runtime is preloaded so that it comes
  # first, and leak checking is off for this run (V8 and Node keep memory
  # until exit on purpose). UBSan's checks stay fatal. Every JavaScript test
  # file runs, of both modules: the package entry loads build/Release of its
  # own folder, so the tests run in a copy of the checkout whose
  # build/Release is the sanitized build, and the test loader names that
  # same folder (tests/js/loader.test.js checks that the two agree). The
  # memory scan alone stays out: it reads the process's memory for secrets,
  # and ASan's shadow and quarantine keep freed bytes on purpose.
  local runtime js_files package=$root/$dir/package
  runtime=$(g++ -print-file-name=libasan.so)
  stage_package "$package" "$root/$dir/Release" || return 1
  mapfile -t js_files < <(cd "$package" && ls tests/js/*.test.js | grep -vx 'tests/js/memory-scan.test.js')
  local all_files
  all_files=$(ls tests/js/*.test.js | wc -l)
  if ! (cd "$package" && LD_PRELOAD="$runtime" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TOLVANE_ADDON_DIR="$package/build/Release" \
    node --test "${js_files[@]}") >"$dir/js.log" 2>&1; then
    status=1
    tail -n 80 "$dir/js.log"
  fi
  local counts
  counts=$(grep -E '^# (tests|pass|fail|skipped) ' "$dir/js.log" | tr '\n' ' ')
  say "javascript: ${#js_files[@]} of $all_files files (memory-scan left out): $counts"
  note "javascript tests (${#js_files[@]} of $all_files files, memory-scan left out): $counts"
  return $status
}

# stage_package FOLDER RELEASE: FOLDER becomes a copy of this checkout (its
# sources, tests and scripts; no build output, no .git) whose build/Release
# holds copies of the two modules in RELEASE (copies, not links: Node names a
# module by its real path, and the tests compare those with the loader's)
# and whose node_modules is a link to the checkout's.
stage_package() {
  local folder=$1 release=$2 entry name
  rm -rf "$folder"
  mkdir -p "$folder"
  for entry in "$root"/* "$root"/.[!.]*; do
    name=${entry##*/}
    case "$name" in
      build | build-* | node_modules | prebuilds | .git) continue ;;
    esac
    cp -a "$entry" "$folder/" || return 1
  done
  mkdir -p "$folder/build/Release"
  cp "$release/tolvane_vault.node" "$release/tolvane_vault_session.node" "$folder/build/Release/" || return 1
  ln -s "$root/node_modules" "$folder/node_modules"
}

stage_valgrind() {
  configure valgrind || return 1
  build valgrind || return 1
  grep -q '^MemoryCheckCommand: /' build-valgrind/DartConfiguration.tcl || {
    say "valgrind not found: apt-get install valgrind"
    return 1
  }
  run_tests valgrind "$jobs" -T memcheck
}

stage_ctime() {
  configure ctime || return 1
  build ctime || return 1
  local status=0
  run_tests ctime 1 || status=1
  # The preset is verbose: the check's own lines come with the test's number.
  local report
  report=$(sed -n 's/^[0-9]*: \(ctime: \)/\1/p' build-ctime/ctest.log)
  echo "$report" | sed 's/^/reliability[ctime]: /'
  note "$(echo "$report" | tail -n 1)"
  return $status
}

fuzz_targets() {
  local source
  for source in "$root"/tests/fuzz/*_fuzz.cc; do
    [ -e "$source" ] && basename "$source" .cc
  done
}

stage_fuzz() {
  local dir=build-fuzz
  configure fuzz || return 1
  build fuzz || return 1
  local status=0
  run_tests fuzz "$jobs" || status=1
  run_fuzz() {
    local dir=$1 target=$2 seconds=$3 root=$4
    local seeds="$root/tests/fuzz/corpus/${target%_fuzz}"
    local corpus="$dir/corpus/${target%_fuzz}"
    mkdir -p "$corpus" "$dir/artifacts"
    local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$dir/artifacts/$target-" -dict="$root/tests/fuzz/keystore.dict")
    local corpora=("$corpus")
    [ -d "$seeds" ] && corpora+=("$seeds")
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$dir/$target" "${args[@]}" "${corpora[@]}" >"$dir/$target.log" 2>&1
    local rc=$?
    local runs cov
    runs=$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$dir/$target.log" | awk '{print $2}')
    cov=$(grep -E '^#[0-9]+' "$dir/$target.log" | tail -n 1 | grep -Eo 'cov: [0-9]+ ft: [0-9]+')
    if [ $rc -ne 0 ]; then
      echo "FAIL $target (exit $rc)"
      grep -E -A 30 'ERROR|runtime error|SUMMARY|Timeout|deadly' "$dir/$target.log" | head -n 60
    fi
    echo "$target: ${runs:-0} runs in ${seconds}s, ${cov:-no coverage figure}, exit $rc" >"$dir/$target.stats"
    return $rc
  }
  export -f run_fuzz
  fuzz_targets | xargs -r -P "$jobs" -I{} bash -c 'run_fuzz '"$root/$dir"' {} '"$fuzz_seconds $root" || status=1
  local target
  for target in $(fuzz_targets); do
    say "$(cat "$dir/$target.stats" 2>/dev/null || echo "$target: no result")"
    note "$(cat "$dir/$target.stats" 2>/dev/null)"
  done
  return $status
}

stage_arm64() {
  local dir=build-arm64
  # Only the cross compiler, qemu-user and GoogleTest's sources come from
  # Debian; the libraries and GoogleTest are built for aarch64 here.
  local tool package
  for tool in aarch64-linux-gnu-g++:g++-aarch64-linux-gnu qemu-aarch64:qemu-user; do
    package=${tool#*:}
    tool=${tool%%:*}
    command -v "$tool" >/dev/null || {
      say "$tool not found: apt-get install $package"
      return 1
    }
  done
  [ -f /usr/src/googletest/googletest/CMakeLists.txt ] || {
    say "GoogleTest sources not found in /usr/src/googletest: apt-get install googletest"
    return 1
  }
  configure arm64 || return 1
  build arm64 || return 1
  # An ELF file's e_machine (bytes 18 and 19) is 0xb7 for aarch64.
  [ "$(od -An -tx1 -j18 -N2 "$dir/Release/tolvane_vault.node" | tr -d ' \n')" = b700 ] || {
    say "not an aarch64 build"
    return 1
  }
  run_tests arm64 "$jobs"
}

stage_musl() {
  local dir=build-musl zig
  [ -f /usr/src/googletest/googletest/CMakeLists.txt ] || {
    say "GoogleTest sources not found in /usr/src/googletest: apt-get install googletest"
    return 1
  }
  zig=$(node scripts/fetch-tool.js zig) || return 1
  configure musl "-DTOLVANE_ZIG=$zig" || return 1
  build musl || return 1
  # A test program linked against glibc would run here too: check that the
  # C library inside is musl's (static, so no program interpreter).
  if ! grep -q musl "$dir/hex_test" 2>/dev/null || readelf -l "$dir/hex_test" | grep -q 'program interpreter'; then
    say "not a static musl build"
    return 1
  fi
  run_tests musl "$cores"
}

stage_soak() {
  local dir=build-soak
  configure soak || return 1
  build soak || return 1
  TOLVANE_ADDON_DIR="$root/$dir/Release" node scripts/soak.js --seconds "$soak_seconds" |
    tee "$dir/soak.log"
  local rc=${PIPESTATUS[0]}
  note "$(tail -n 2 "$dir/soak.log" | tr '\n' ' ')"
  return "$rc"
}

stage_coverage() {
  local dir=build-coverage
  configure coverage || return 1
  build coverage || return 1
  rm -rf "$dir/profiles"
  mkdir -p "$dir/profiles"
  local target objects=()
  for target in $(fuzz_targets); do
    local corpora=()
    [ -d "$coverage_corpus/${target%_fuzz}" ] && corpora+=("$coverage_corpus/${target%_fuzz}")
    [ -d "tests/fuzz/corpus/${target%_fuzz}" ] && corpora+=("tests/fuzz/corpus/${target%_fuzz}")
    LLVM_PROFILE_FILE="$dir/profiles/$target.profraw" "$dir/$target" -runs=0 "${corpora[@]}" \
      >"$dir/$target.log" 2>&1
    llvm-profdata-14 merge -sparse "$dir/profiles/$target.profraw" -o "$dir/profiles/$target.profdata"
    say "$target: $(llvm-cov-14 report "$dir/$target" -instr-profile="$dir/profiles/$target.profdata" \
      "$root/native" | tail -n 1 | awk '{print "regions " $4 ", lines " $10}')"
    objects+=(-object "$dir/$target")
  done
  llvm-profdata-14 merge -sparse "$dir"/profiles/*.profraw -o "$dir/profiles/all.profdata"
  llvm-cov-14 report "${objects[@]:1}" -instr-profile="$dir/profiles/all.profdata" "$root/native" \
    >"$dir/report.txt"
  cat "$dir/report.txt"
  note "all targets together: $(tail -n 1 "$dir/report.txt" | awk '{print "regions " $4 ", lines " $10}')"
}

passed=0
failed=0
for current in "${stages[@]}"; do
  start=$SECONDS
  say "start"
  if "stage_$current"; then
    passed=$((passed + 1))
    say "passed in $((SECONDS - start)) s"
    note "passed in $((SECONDS - start)) s"
  else
    failed=$((failed + 1))
    say "FAILED after $((SECONDS - start)) s"
    note "FAILED after $((SECONDS - start)) s"
  fi
done
echo "---- reliability summary"
cat "$summary_file"
echo "reliability: $passed passed, $failed failed"
[ $failed -eq 0 ]
