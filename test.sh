#!/usr/bin/env bash
# test.sh: builds unitnames and runs its whole test suite, installing what is
# missing first, stage by stage. A stage that fails does not stop the ones
# that do not need it; the last line counts the stages: "N passed, N failed".
# Fails on any failure.
#
# UNITNAMES_BUILD_ROOT: where the build directories go (default: this folder).
# UNITNAMES_FUZZ_SECONDS: how long each fuzz target runs (default 60).
# UNITNAMES_DEPS_SOURCE, UNITNAMES_STORMLIB_SOURCE: the sources of StormLib,
#   zlib and bzip2 for the Windows stage (see tools/build-stormlib); without
#   either the stage is skipped, unless
# UNITNAMES_REQUIRE_WINDOWS=1, under which it fetches the sources from
#   upstream and fails the run where it cannot.
# The WebAssembly stage takes the same sources; without them it is skipped,
#   unless UNITNAMES_REQUIRE_WASM=1.
set -euo pipefail
project=$(cd "$(dirname "$0")" && pwd)
cd "$project"
build_root=${UNITNAMES_BUILD_ROOT:-$project}
jobs=$(nproc)

# The package's build dependencies, the test libraries among them
# (debian/control); the benchmarks, built and run once at a tiny scale; the
# sanitized build, the fuzz targets and the static checks (clang, its
# runtimes, llvm's symbolizer, clang-tidy, cppcheck).
tools/install-deps
tools/install-deps --for bench checks

passed=0
failed=0
declare -A outcome
# stage NAME FUNCTION [NEEDED...]: runs FUNCTION as stage NAME, with -e, in
# a subshell of its own, unless a stage it needs did not pass.
stage() {
  local name=$1 function=$2 needed
  shift 2
  echo "== $name"
  for needed in "$@"; do
    if [ "${outcome[$needed]:-}" != passed ]; then
      echo "test.sh: $name: not run, since $needed did not pass" >&2
      outcome[$name]=failed
      failed=$((failed + 1))
      return
    fi
  done
  local status
  set +e
  (
    set -e
    "$function"
  )
  status=$?
  set -e
  case $status in
    0) outcome[$name]=passed passed=$((passed + 1)) ;;
    77) outcome[$name]=skipped ;;
    *)
      echo "test.sh: $name failed (status $status)" >&2
      outcome[$name]=failed failed=$((failed + 1))
      ;;
  esac
}
# A stage that returns this status was skipped: it counts neither way.
skipped=77

build_and_test() {
  # The benchmarks are built too, and run once at a tiny scale (ctest bench_smoke).
  cmake -S . -B "$build_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNITNAMES_WERROR=ON \
    -DUNITNAMES_BENCH=ON >/dev/null
  cmake --build "$build_root/build" -j"$jobs"
  ctest --test-dir "$build_root/build" --output-on-failure -j"$jobs"
}

package() {
  tools/check-package "$build_root/build"
}

# The Windows program, cross-built with mingw-w64 and tested under Wine: the
# end-to-end case tables above with it as the program under test, and its
# package.
windows_build=""
if [ -n "${UNITNAMES_DEPS_SOURCE:-}${UNITNAMES_STORMLIB_SOURCE:-}" ] ||
  [ "${UNITNAMES_REQUIRE_WINDOWS:-}" = 1 ]; then
  windows_build="$build_root/build-windows"
fi
windows() {
  if [ -z "$windows_build" ]; then
    echo "windows: skipped: no sources for the Windows build (set UNITNAMES_DEPS_SOURCE)"
    return $skipped
  fi
  tools/build-windows "$windows_build"
  tools/wine-tests "$build_root/build" "$windows_build"
}

# The program, the module and the page as WebAssembly (emscripten), tested
# against the program above on the same maps: the case tables with npx
# unitnames as the program under test, the module under Node's test runner,
# the npm package installed and run, and the page in headless Chromium.
wasm_build=""
if [ -n "${UNITNAMES_DEPS_SOURCE:-}${UNITNAMES_STORMLIB_SOURCE:-}" ] ||
  [ "${UNITNAMES_REQUIRE_WASM:-}" = 1 ]; then
  wasm_build="$build_root/build-wasm"
fi
webassembly() {
  if [ -z "$wasm_build" ]; then
    echo "webassembly: skipped: no sources for the WebAssembly build (set UNITNAMES_DEPS_SOURCE)"
    return $skipped
  fi
  tools/build-wasm "$wasm_build"
  tools/wasm-tests "$build_root/build" "$wasm_build"
}

# The whole suite again, built with clang under AddressSanitizer (leaks
# included) and UndefinedBehaviorSanitizer, the maps read in the sandbox; the
# fuzz targets are built here too. Reports also go to files, so that one from
# a child process whose stderr a test discards still fails the run.
asan_build="$build_root/build-asan"
sanitized_build_and_test() {
  reports="$asan_build/sanitizer-reports"
  cmake -S . -B "$asan_build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUNITNAMES_WERROR=ON -DUNITNAMES_SANITIZE=ON -DUNITNAMES_FUZZ=ON -DUNITNAMES_BENCH=ON >/dev/null
  cmake --build "$asan_build" -j"$jobs"
  rm -rf "$reports" && mkdir -p "$reports"
  sanitized_ok=true
  asan_options="detect_leaks=1:log_path=$reports/report"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/report"
  ASAN_OPTIONS="$asan_options" \
    ctest --test-dir "$asan_build" --output-on-failure -j"$jobs" -LE damaged-archive ||
    sanitized_ok=false
  # The damaged-archive tests take the suppressions in tools/sanitizers/: on
  # such archives StormLib overruns its own buffers, and asks malloc for
  # impossible sizes, which the C library refuses with NULL as StormLib expects
  # and the sanitizer's allocator would abort on.
  damaged_options="$asan_options:allocator_may_return_null=1:suppressions=$project/tools/sanitizers/damaged-archive.supp"
  ASAN_OPTIONS="$damaged_options" \
    ctest --test-dir "$asan_build" --output-on-failure -j"$jobs" -L damaged-archive ||
    sanitized_ok=false
  # The leak check at exit needs calls that the sandbox forbids, so the
  # sandboxed worker skips it. The tests that run the program on maps (labels
  # program and damaged-archive) run once more with every map read without
  # the sandbox (UNITNAMES_TEST_WITHOUT_SANDBOX: tests/run_program.h), and
  # their leaks are checked there.
  UNITNAMES_TEST_WITHOUT_SANDBOX=1 ASAN_OPTIONS="$asan_options" \
    ctest --test-dir "$asan_build" --output-on-failure -j"$jobs" -L program ||
    sanitized_ok=false
  UNITNAMES_TEST_WITHOUT_SANDBOX=1 ASAN_OPTIONS="$damaged_options" \
    ctest --test-dir "$asan_build" --output-on-failure -j"$jobs" -L damaged-archive ||
    sanitized_ok=false
  # Errors fail the run; the allocator's warnings about refused sizes do not.
  if compgen -G "$reports/*" >/dev/null && grep -qE 'ERROR: |runtime error' "$reports"/*; then
    cat "$reports"/* >&2
    echo "test.sh: the sanitizers reported the above (also in $reports)" >&2
    sanitized_ok=false
  fi
  $sanitized_ok
}

# Each target fuzzes for UNITNAMES_FUZZ_SECONDS from a copy of its seed corpus
# (what it finds stays out of the committed one). A crash, leak, hang or
# sanitizer report fails the run, and the input that caused it is kept in
# fuzz/corpus/<target>/ as a regression case: fix the cause, then commit it.
fuzz() {
  fuzz_seconds=${UNITNAMES_FUZZ_SECONDS:-60}
  for target in trigger_string_table_fuzzer unit_names_fuzzer translations_fuzzer unit_data_edit_fuzzer; do
    run="$asan_build/fuzz-run/$target"
    rm -rf "$run" && mkdir -p "$run/corpus" "$run/found"
    cp fuzz/corpus/"$target"/* "$run/corpus/"
    if ! "$asan_build/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=25 \
      -dict=fuzz/unitnames.dict -artifact_prefix="$run/found/" -print_final_stats=1 \
      "$run/corpus" >"$run/log" 2>&1; then
      tail -n 60 "$run/log" >&2
      cp "$run/found"/* fuzz/corpus/"$target"/ 2>/dev/null || true
      echo "test.sh: $target failed; kept in fuzz/corpus/$target/: $(ls "$run/found")" >&2
      exit 1
    fi
    echo "$target: $(grep -m1 '^stat::number_of_executed_units' "$run/log" | cut -d: -f4 | tr -d ' ') inputs in ${fuzz_seconds}s"
  done
}

# The Windows sources in their Windows form too, where that stage passed.
static_checks() {
  [ "${outcome[windows]:-}" = passed ] || windows_build=""
  tools/static-checks "$build_root/build" "$asan_build" ${windows_build:+"$windows_build"}
}

stage "build and test" build_and_test
stage package package "build and test"
stage windows windows "build and test"
stage webassembly webassembly "build and test"
stage "sanitized build and test" sanitized_build_and_test
stage fuzz fuzz "sanitized build and test"
stage "static checks" static_checks "build and test" "sanitized build and test"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
