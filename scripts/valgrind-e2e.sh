#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the end-to-end suite with every zepctl and zepd it starts under
# valgrind memcheck, and sums the reports: invalid accesses, uses of
# uninitialised values and definite leaks. The kill-loop and timing tests are
# left out (they kill the program mid-run or time it by design).
#   scripts/valgrind-e2e.sh [build-dir]     (default build; needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath "${1:-build}")
logs=$dir/valgrind
rm -rf "$logs"
mkdir -p "$logs"
wrap() {
  local program=$dir/bin/$1
  [[ -e $program.real ]] || mv "$program" "$program.real"
  cat >"$program" <<WRAPPER
#!/bin/sh
exec valgrind --quiet --tool=memcheck --leak-check=full --show-leak-kinds=definite \\
  --errors-for-leak-kinds=definite --track-origins=yes --log-file=$logs/$1.%p.log \\
  "$program.real" "\$@"
WRAPPER
  chmod +x "$program"
}
restore() {
  for p in zepctl zepd; do
    [[ -e $dir/bin/$p.real ]] && mv -f "$dir/bin/$p.real" "$dir/bin/$p"
  done
}
trap restore EXIT
wrap zepctl
wrap zepd
status=0
ctest --test-dir "$dir" -j"$(nproc)" -R '^e2e_' -E '^e2e_(faults|security)\.' --timeout 600 \
  --output-on-failure >"$logs/ctest.txt" 2>&1 || status=$?
tail -3 "$logs/ctest.txt"
runs=$(ls "$logs"/*.log | wc -l)
# A log with anything in it is a report (--quiet leaves clean runs empty).
reported=$(find "$logs" -name '*.log' -size +0 | wc -l)
echo "programs run under memcheck: $runs; with a report: $reported"
find "$logs" -name '*.log' -size +0 | head -20 | while read -r f; do echo "== $f"; head -40 "$f"; done
exit $(( status != 0 || reported != 0 ))
