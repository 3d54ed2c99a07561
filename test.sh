#!/usr/bin/env bash
# test.sh: builds unitnames and runs its whole test suite, installing what is
# missing first. Fails on any failure.
set -euo pipefail
project=$(cd "$(dirname "$0")" && pwd)
cd "$project"

tools/install-deps cmake make g++ libstorm-dev libgtest-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNITNAMES_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
