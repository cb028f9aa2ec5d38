#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# --json cost: wall time of `getsel` of the fullest SEL the card holds, with
# and without --json, best and median of N runs each, on the local card (read
# in-process) or, with --remote, on a card served by `zepd serve` on loopback.
# The SEL is a ring of 1,024 records (docs/emulator.md), so 1,024 is the
# largest listing there is. The target: --json adds at most 10 %.
#
#   bench/json.sh [--remote] [BUILD_DIR] [RUNS]    (./build, 21 runs)
set -euo pipefail

remote=0
if [[ ${1:-} == --remote ]]; then remote=1; shift; fi
build=$(cd "${1:-build}" && pwd)
runs=${2:-21}
zepctl=$build/bin/zepctl
zepd=$build/bin/zepd

. "$(dirname "$0")/lib.sh"
bench_work

dir=$work/card
"$zepd" init --state "$dir" --platform korva3 >/dev/null 2>&1
"$zepd" log fill --state "$dir" --sel 1024 >/dev/null
export ZEP_LOCAL_STATE=$dir HOME=$work
target=()
if ((remote)); then
  (umask 077; printf 'Bench7pass\n' >"$work/password")
  "$zepd" user --state "$dir" --name root --password-file "$work/password" >/dev/null
  "$zepd" serve --state "$dir" --listen 127.0.0.1:0 --port-file "$work/port" >"$work/serve.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
  [[ -s $work/port ]] || { echo "zepd serve did not start" >&2; cat "$work/serve.log" >&2; exit 1; }
  export ZEPCTL_PASSWORD=Bench7pass
  target=(-r "127.0.0.1:$(cat "$work/port")" -u root)
fi

records=$("$zepctl" "${target[@]}" getsel -i | sed -n 's/^Total SEL Records: //p')
[[ $records == 1024 ]] || { echo "the SEL holds $records records, not 1024" >&2; exit 1; }
# The document must hold every record before it is timed.
count=$("$zepctl" --json "${target[@]}" getsel | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["data"]["records"]))')
[[ $count == 1024 ]] || { echo "--json gave $count records" >&2; exit 1; }

# Microseconds of one run of zepctl with the arguments, output discarded.
once() {
  local start end
  start=$(date +%s%N)
  "$zepctl" "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# Alternates the two forms so drift of the machine hits both alike.
plain=() json=()
for ((i = 0; i < runs; i++)); do
  plain+=("$(once "${target[@]}" getsel)")
  json+=("$(once --json "${target[@]}" getsel)")
done
stats() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%d %d", v[1], v[int((NR + 1) / 2)] }'; }
read -r plain_best plain_median <<<"$(stats "${plain[@]}")"
read -r json_best json_median <<<"$(stats "${json[@]}")"
where=local; ((remote)) && where=remote
printf 'getsel of %d records (%s card), %d runs each\n' "$records" "$where" "$runs"
printf '%-10s %9s %9s\n' form best_us median_us
printf '%-10s %9d %9d\n' plain "$plain_best" "$plain_median" json "$json_best" "$json_median"
awk -v p="$plain_median" -v j="$json_median" 'BEGIN {
  added = p > 0 ? (j - p) * 100 / p : 0
  printf "--json adds %.1f %% to the median (target: at most 10 %%)\n", added
  exit added > 10 ? 1 : 0 }'
