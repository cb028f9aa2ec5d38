#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets with clang and runs each for a bounded time
# from its committed seed corpus fuzz/corpus/<target>/. Any crash, leak or
# timeout fails the job; the input that caused it is kept in
# <build>/fuzz-artifacts/ for the regression test.
#   scripts/ci-fuzz.sh                   ~1 minute in all (CI)
#   FUZZ_SECONDS=600 scripts/ci-fuzz.sh  a long run, 10 minutes per target
#   scripts/ci-fuzz.sh --merge           also merges what the run found into
#                                        the committed corpora (minimised)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-fuzz-deps.sh
dir=${FUZZ_BUILD_DIR:-build-fuzz}
merge=0
[[ ${1:-} == --merge ]] && merge=1
targets=(ini_reader_fuzz named_reply_fuzz numbered_reply_fuzz log_trailer_fuzz
         log_pieces_fuzz k3getopt_fuzz firmware_command_fuzz frame_decoder_fuzz
         json_parsers_fuzz)
seconds=${FUZZ_SECONDS:-7}
parallel=${FUZZ_PARALLEL:-1}

CC=clang CXX=clang++ cmake -S . -B "$dir" -DZEP_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEP_WERROR="${ZEP_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"

work="$dir/fuzz-work"
artifacts="$dir/fuzz-artifacts"
rm -rf "$work"
mkdir -p "$work" "$artifacts"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local target=$1
  mkdir -p "$work/$target"
  # New inputs go to the scratch folder; the committed seeds are only read.
  "$dir/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1
}

failed=0
pids=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  if ((${#pids[@]} >= parallel)); then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done

printf '%-24s %12s %8s %8s\n' target execs cov ft
for target in "${targets[@]}"; do
  log="$work/$target.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
  last=$(grep -E '^#[0-9]+.*cov:' "$log" | tail -1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  printf '%-24s %12s %8s %8s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}"
  if grep -qE '^==[0-9]+== ?ERROR|^SUMMARY: |deadly signal|timeout after' "$log"; then
    echo "== $target failed:" >&2
    grep -E -A30 '^==[0-9]+== ?ERROR|deadly signal|timeout after' "$log" | head -60 >&2
    failed=1
  fi
done

if ((merge)) && ((failed == 0)); then
  for target in "${targets[@]}"; do
    "$dir/bin/$target" -merge=1 -max_len=8192 "fuzz/corpus/$target" "$work/$target" \
      >"$work/$target.merge.log" 2>&1
  done
fi
exit "$failed"
