#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# CI: a second build with AddressSanitizer and UndefinedBehaviorSanitizer
# (LeakSanitizer on) runs the whole test suite. Any finding fails the job.
#   scripts/ci-sanitize.sh [build-dir]      (default build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-asan}
jobs=$(nproc)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DZEP_SANITIZE=ON -DZEP_WERROR="${ZEP_WERROR:-OFF}"
cmake --build "$dir" -j"$jobs"
# The tests preload the sleep shim ahead of the ASan runtime, hence
# verify_asan_link_order=0. ASan's dlopen interceptor hides the host's RUNPATH
# from dlopen, so the extension and the controller library are found through
# LD_LIBRARY_PATH instead.
# Every report also goes to a file, so a finding in a program a test runs
# fails the job even when the test only looks at the exit status.
reports="$PWD/$dir/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
export LD_LIBRARY_PATH="$PWD/$dir/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
status=0
ctest --test-dir "$dir" -j"$jobs" --output-on-failure || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer findings:" >&2
  for report in "$reports"/*; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
