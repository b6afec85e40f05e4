#!/usr/bin/env bash
# The reliability suite. Each stage has a build directory of its own:
#
#   asan      unit tests and JavaScript tests under AddressSanitizer and
#             UndefinedBehaviorSanitizer (build-asan)
#   valgrind  unit tests under Valgrind memcheck: no error, no leak
#             (build-valgrind)
#   ctime     the constant-time check: secrets marked undefined, memcheck
#             must see no branch and no memory index that depends on them
#             (build-ctime)
#   fuzz      every libFuzzer target for FUZZ_SECONDS each, with ASan and
#             UBSan; a crash, sanitizer report, leak or timeout fails
#             (build-fuzz)
#   arm64     the native core cross-built for aarch64, unit tests under
#             qemu-user (build-arm64)
#   soak      scripts/soak.js: 8 worker threads for SOAK_SECONDS
#   coverage  replays the fuzz corpora through a coverage build and prints
#             llvm-cov's summary (build-coverage; not run by default)
#
# Usage: scripts/test-reliability.sh [--quick] [stage ...]
#   (default: asan valgrind ctime fuzz arm64 soak)
#   --quick         the CI form: no soak (the JavaScript concurrency test
#                   already runs a short one)
#   FUZZ_SECONDS    seconds per fuzz target (default 60)
#   SOAK_SECONDS    seconds of soak (default 30)
#   RELIABILITY_JOBS  parallel jobs (default: the cores, at most 5)
#   COVERAGE_CORPUS   corpora that the coverage stage replays, one directory
#                     per target (default build-fuzz/corpus)
#
# Unit tests that take long natively (N = 2^18 derivations) are left out of
# the Valgrind and qemu runs: each test's native time is measured first, and
# tests above VALGRIND_MAX_MS / QEMU_MAX_MS are filtered with --gtest_filter.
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
    asan | valgrind | ctime | fuzz | arm64 | soak | coverage) stages+=("$arg") ;;
    *)
      echo "test-reliability: unknown argument $arg" >&2
      exit 2
      ;;
  esac
done
if [ ${#stages[@]} -eq 0 ]; then
  stages=(asan valgrind ctime fuzz arm64)
  [ $quick -eq 1 ] || stages+=(soak)
fi

fuzz_seconds=${FUZZ_SECONDS:-60}
soak_seconds=${SOAK_SECONDS:-30}
coverage_corpus=${COVERAGE_CORPUS:-build-fuzz/corpus}
valgrind_max_ms=${VALGRIND_MAX_MS:-150}
qemu_max_ms=${QEMU_MAX_MS:-400}
cores=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
jobs=${RELIABILITY_JOBS:-$((cores < 5 ? cores : 5))}
napi_include=$(node -p "require('path').join(require('path').dirname(require.resolve('node-api-headers/package.json')), 'include')")
summary_file=$(mktemp)
trap 'rm -f "$summary_file"' EXIT

say() { echo "reliability[$current]: $*"; }
note() { echo "$current: $*" >>"$summary_file"; }

# configure DIR CMAKE_ARGS...: configures a build directory quietly; the
# output stays in DIR/configure.log.
configure() {
  local dir=$1
  shift
  mkdir -p "$dir"
  if ! cmake -S "$root" -B "$dir" "-DTOLVANE_NAPI_INCLUDE_DIR=$napi_include" \
    -DTOLVANE_WERROR=ON "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log" >&2
    return 1
  fi
}

# build DIR [TARGET...]: builds quietly; on failure shows the log.
build() {
  local dir=$1
  shift
  local targets=()
  local target
  for target in "$@"; do targets+=(--target "$target"); done
  if ! cmake --build "$dir" -j "$cores" "${targets[@]}" >"$dir/build.log" 2>&1; then
    tail -n 60 "$dir/build.log" >&2
    return 1
  fi
}

# The unit-test programs: one per tests/native/*_test.cc. With "core", only
# those that do not test the Node-API boundary.
unit_tests() {
  local source name
  for source in "$root"/tests/native/*_test.cc; do
    name=$(basename "$source" .cc)
    if [ "${1:-}" = core ] && [[ $name == boundary* ]]; then continue; fi
    echo "$name"
  done
}

# slow_filter DIR PROGRAM MAX_MS: runs PROGRAM natively once and prints a
# negative --gtest_filter of its tests that took more than MAX_MS (empty if
# none). Writes the program's output to DIR/PROGRAM.native.log.
slow_filter() {
  local dir=$1 program=$2 max_ms=$3
  local json="$dir/$program.times.json"
  "$dir/$program" "--gtest_output=json:$json" >"$dir/$program.native.log" 2>&1 || return 1
  node -e '
    const report = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const slow = [];
    for (const suite of report.testsuites)
      for (const test of suite.testsuite)
        if (parseFloat(test.time) * 1000 > Number(process.argv[2])) slow.push(`${suite.name}.${test.name}`);
    if (slow.length) process.stdout.write("-" + slow.join(":"));
  ' "$json" "$max_ms"
}

# run_plan DIR SUFFIX COMMAND...: runs every program of DIR/plan.txt (lines
# "PROGRAM FILTER", FILTER "*" for none) under COMMAND, in parallel, each into
# DIR/PROGRAM.SUFFIX.log, printing the end of each failure's log. Returns
# non-zero if any failed.
run_plan() {
  local dir=$1 suffix=$2
  shift 2
  RUN_PLAN_DIR=$dir RUN_PLAN_SUFFIX=$suffix RUN_PLAN_COMMAND="$*" \
    xargs -r -a "$dir/plan.txt" -P "$jobs" -L 1 bash -c 'run_planned "$0" "$1"'
}
run_planned() {
  local program=$1 filter=$2
  [ "$filter" = "*" ] && filter=""
  local log="$RUN_PLAN_DIR/$program.$RUN_PLAN_SUFFIX.log"
  # shellcheck disable=SC2086  # the command is a list of words
  $RUN_PLAN_COMMAND "$RUN_PLAN_DIR/$program" ${filter:+"--gtest_filter=$filter"} >"$log" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAIL $program (exit $rc)"
    tail -n 40 "$log"
  fi
  return $rc
}
export -f run_planned

# passed_count DIR SUFFIX: the tests that passed in DIR's SUFFIX logs.
passed_count() {
  cat "$1"/*."$2".log | grep -Eo '^\[  PASSED  \] [0-9]+' | awk '{s+=$4} END {print s+0}'
}

stage_asan() {
  local dir=build-asan
  configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=ON \
    -DTOLVANE_SANITIZE=address,undefined || return 1
  build "$dir" || return 1
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  local status=0
  ctest --test-dir "$dir" -j "$cores" --output-on-failure >"$dir/ctest.log" 2>&1 || status=1
  grep -E 'tests passed|tests failed' "$dir/ctest.log" | tail -n 1 | sed "s/^/reliability[asan]: ctest: /"
  [ $status -eq 0 ] || tail -n 80 "$dir/ctest.log"
  note "unit tests: $(grep -E 'tests passed' "$dir/ctest.log" | tail -n 1)"

  # Node is not built with ASan: the runtime is preloaded so that it comes
  # first, and leak checking is off for this run (V8 and Node keep memory
  # until exit on purpose). UBSan's checks stay fatal. The test files that
  # load the addon named by TOLVANE_ADDON run here; the package-level ones
  # (which load build/Release through the package entry) do not.
  local runtime js_files
  runtime=$(g++ -print-file-name=libasan.so)
  mapfile -t js_files < <(grep -lE "require\('\./addon(-path)?\.js'\)" tests/js/*.test.js)
  if ! LD_PRELOAD="$runtime" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
    TOLVANE_ADDON="$root/$dir/Release/tolvane_vault.node" \
    node --test "${js_files[@]}" >"$dir/js.log" 2>&1; then
    status=1
    tail -n 80 "$dir/js.log"
  fi
  grep -E '^# (pass|fail) ' "$dir/js.log" | tr '\n' ' ' | sed 's/^/reliability[asan]: javascript: /;s/$/\n/'
  note "javascript tests (${#js_files[@]} files): $(grep -E '^# (pass|fail) ' "$dir/js.log" | tr '\n' ' ')"
  return $status
}

stage_valgrind() {
  local dir=build-valgrind
  configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=ON || return 1
  build "$dir" $(unit_tests) || return 1
  local program filter status=0 failed=()
  rm -f "$dir/slow.count" "$dir"/*.valgrind.log
  for program in $(unit_tests); do
    filter=$(slow_filter "$dir" "$program" "$valgrind_max_ms") || {
      say "$program fails natively" >&2
      failed+=("$program")
      continue
    }
    [ -z "$filter" ] || echo "$filter" | tr ':' '\n' | grep -c . >>"$dir/slow.count"
    # "*" stands for no filter: xargs would join a line that ends in a blank
    # with the next one.
    echo "$program ${filter:-*}"
  done >"$dir/plan.txt"
  [ ${#failed[@]} -eq 0 ] || status=1
  # One memcheck run per program, in parallel.
  run_plan "$dir" valgrind valgrind --quiet --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible || status=1
  local ran skipped
  ran=$(passed_count "$dir" valgrind)
  skipped=$(awk '{s+=$1} END {print s+0}' "$dir/slow.count")
  say "$ran tests ran under memcheck; $skipped slow tests (over $valgrind_max_ms ms natively) left out"
  note "$ran unit tests under memcheck, $skipped slow ones left out"
  return $status
}

stage_ctime() {
  local dir=build-ctime
  [ -f tests/ctime/ctime_check.cc ] || {
    say "no harness yet"
    return 1
  }
  configure "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DTOLVANE_CTIME=ON || return 1
  build "$dir" ctime_check || return 1
  if ! valgrind --error-exitcode=99 --track-origins=yes "$dir/ctime_check" >"$dir/ctime.log" 2>&1; then
    tail -n 80 "$dir/ctime.log"
    return 1
  fi
  grep -E '^ctime:' "$dir/ctime.log" | sed 's/^/reliability[ctime]: /'
  note "$(grep -E '^ctime: ' "$dir/ctime.log" | tail -n 1)"
}

fuzz_targets() {
  local source
  for source in "$root"/tests/fuzz/*_fuzz.cc; do
    [ -e "$source" ] && basename "$source" .cc
  done
}

stage_fuzz() {
  local dir=build-fuzz
  configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DTOLVANE_FUZZ=ON -DTOLVANE_SANITIZE=address,undefined || return 1
  build "$dir" $(fuzz_targets) || return 1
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
  local status=0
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
  configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=ON || return 1
  build "$dir" $(unit_tests core) || return 1
  # The slow tests are measured on this machine first, with the valgrind
  # stage's native build when there is one.
  local native=build-valgrind
  if [ ! -d "$native" ]; then
    configure "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=ON || return 1
  fi
  build "$native" $(unit_tests core) || return 1
  local program filter status=0 ran=0 skipped=0 passed
  # An ELF file's e_machine (bytes 18 and 19) is 0xb7 for aarch64.
  [ "$(od -An -tx1 -j18 -N2 "$dir/$(unit_tests core | head -n 1)" | tr -d ' \n')" = b700 ] || {
    say "not an aarch64 build"
    return 1
  }
  for program in $(unit_tests core); do
    filter=$(slow_filter "$native" "$program" "$qemu_max_ms") || filter=""
    echo "$program ${filter:-*}"
  done >"$dir/plan.txt"
  # TOLVANE_EMULATED tells the tests that observe the stack layout or the
  # address-space limit that qemu-user, not the target, answers them.
  (export TOLVANE_EMULATED=qemu-user && run_plan "$dir" qemu qemu-aarch64 -L /usr/aarch64-linux-gnu) ||
    status=1
  ran=$(passed_count "$dir" qemu)
  skipped=$(grep -o '^[^ ]* -.*' "$dir/plan.txt" | tr ':' '\n' | wc -l)
  say "$ran tests passed on aarch64 under qemu; $skipped slow tests (over $qemu_max_ms ms natively) left out"
  note "$ran unit tests passed on aarch64 (qemu), $skipped slow ones left out"
  return $status
}

stage_soak() {
  local dir=build-rel
  configure "$dir" -DCMAKE_BUILD_TYPE=Release || return 1
  build "$dir" tolvane_vault || return 1
  TOLVANE_ADDON="$root/$dir/Release/tolvane_vault.node" node scripts/soak.js --seconds "$soak_seconds" |
    tee "$dir/soak.log"
  local rc=${PIPESTATUS[0]}
  note "$(tail -n 2 "$dir/soak.log" | tr '\n' ' ')"
  return "$rc"
}

stage_coverage() {
  local dir=build-coverage
  configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DTOLVANE_FUZZ=ON -DTOLVANE_COVERAGE=ON || return 1
  build "$dir" $(fuzz_targets) || return 1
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
