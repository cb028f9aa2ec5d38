#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Long kill -9 loops and the full-disk backup: the fault tests of
# tests/e2e/faults run with many iterations, with the tally of each loop
# (killed before / inside / after the write, and what the state held).
#   bench/faults.sh [build-dir] [iterations]   (defaults: build, 300)
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
export ZEP_FAULT_LOOPS=${2:-300}
echo "kill loops of $ZEP_FAULT_LOOPS iterations each"
"$dir/bin/e2e_faults" >"${TMPDIR:-/tmp}/zep-faults.$$" 2>&1
status=$?
grep -E '^\[ (RUN|tally|  +OK|  FAILED|  SKIPPED) |Failure|Expected' "${TMPDIR:-/tmp}/zep-faults.$$"
rm -f "${TMPDIR:-/tmp}/zep-faults.$$"
((status == 0)) && echo "all loops passed" || echo "a loop failed"
exit "$status"
