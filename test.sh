#!/usr/bin/env bash
# test.sh: builds unitnames and runs its whole test suite, installing what is
# missing first. Fails on any failure.
#
# UNITNAMES_BUILD_ROOT: where the build directories go (default: this folder).
set -euo pipefail
project=$(cd "$(dirname "$0")" && pwd)
cd "$project"
build_root=${UNITNAMES_BUILD_ROOT:-$project}
jobs=$(nproc)

# dpkg-dev before configuring: the package takes its dependencies from it.
tools/install-deps cmake make g++ libstorm-dev libgtest-dev dpkg-dev libbenchmark-dev

echo "== build and test"
# The benchmarks are built too, and run once at a tiny scale (ctest bench_smoke).
cmake -S . -B "$build_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNITNAMES_WERROR=ON \
  -DUNITNAMES_BENCH=ON >/dev/null
cmake --build "$build_root/build" -j"$jobs"
ctest --test-dir "$build_root/build" --output-on-failure -j"$jobs"

echo "== package"
tools/check-package "$build_root/build"
