#!/usr/bin/env bash
# run.sh [MAP]: builds unitnames and exports the unit names of MAP into
# out.txt in the current directory. Without MAP it builds a demo map and
# exports that into demo/out.txt.
set -euo pipefail
project=$(cd "$(dirname "$0")" && pwd)

"$project/tools/install-deps" --nocheck
cmake -S "$project" -B "$project/build-run" -DCMAKE_BUILD_TYPE=Release \
  -DUNITNAMES_BUILD_TESTS=OFF >/dev/null
cmake --build "$project/build-run" -j"$(nproc)" --target unitnames make_demo_map >/dev/null

if [ $# -ge 1 ]; then
  map=$1
  workdir=$PWD
else
  workdir="$project/demo"
  map="$workdir/demo.w3x"
  mkdir -p "$workdir"
  "$project/build-run/make_demo_map" "$map"
  echo "demo map: $map"
fi

program="$project/build-run/unitnames"
status=0
(cd "$workdir" && "$program" -- "$map") || status=$?
if [ -f "$workdir/out.txt" ] && [ $status -ne 1 ]; then
  # A text record can span several lines; a JSON record is one line.
  records=$(cd "$workdir" && "$program" --format=json -o - -- "$map" 2>/dev/null | wc -l)
  [ "$records" -eq 1 ] && noun=record || noun=records
  echo "report: $workdir/out.txt ($records $noun); first lines:"
  head -n 10 "$workdir/out.txt"
fi
exit $status
