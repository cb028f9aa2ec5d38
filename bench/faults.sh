#!/usr/bin/env bash
# Long kill -9 loops and the full-disk backup: the fault tests of
# tests/e2e/faults run with many iterations, with the tally of each loop
# (killed before / inside / after the write, and what the state held).
#   bench/faults.sh [build-dir] [iterations]   (defaults: build, 300)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
export ZEP_FAULT_LOOPS=${2:-300}
echo "kill loops of $ZEP_FAULT_LOOPS iterations each"
"$dir/bin/e2e_faults" 2>&1 | grep -E '^\[ (RUN|tally|  +OK|  FAILED|  SKIPPED) |Failure|Expected' || true
"$dir/bin/e2e_faults" --gtest_brief=1 >/dev/null 2>&1 && echo "all loops passed" || { echo "a loop failed"; exit 1; }
