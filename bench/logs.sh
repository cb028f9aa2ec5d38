#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Log listing benchmark: getsel of 1,000 and 10,000 records and gettracelog -i
# of a 100,000-line trace, each on a fresh emulated card. For each run:
# whole-process time, firmware exchanges, records (or lines) per second and
# peak resident memory of the zepctl process.
#
#   bench/logs.sh [--remote] [BUILD_DIR]     (BUILD_DIR defaults to ./build)
#
# --remote serves the card with `zepd serve` on loopback and lists it with
# zepctl -r; without it the local card is read in-process.
set -euo pipefail

remote=0
if [[ ${1:-} == --remote ]]; then remote=1; shift; fi
build=$(cd "${1:-build}" && pwd)
zepctl=$build/bin/zepctl
zepd=$build/bin/zepd
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }

. "$(dirname "$0")/lib.sh"
bench_work

# A fresh card filled as asked; sets `target` to the zepctl arguments that reach it.
card() {
  local name=$1; shift
  local dir=$work/$name
  "$zepd" init --state "$dir" --platform korva3 >/dev/null
  "$zepd" log fill --state "$dir" "$@"
  export ZEP_LOCAL_STATE=$dir HOME=$work
  target=()
  if ((remote)); then
    if [[ -n $server_pid ]]; then kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=; fi
    (umask 077; printf 'Bench7pass\n' >"$work/password")
    "$zepd" user --state "$dir" --name root --password-file "$work/password" >/dev/null
    rm -f "$work/port"
    "$zepd" serve --state "$dir" --listen 127.0.0.1:0 --port-file "$work/port" >"$work/serve.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
    [[ -s $work/port ]] || { echo "zepd serve did not start" >&2; cat "$work/serve.log" >&2; exit 1; }
    export ZEPCTL_PASSWORD=Bench7pass
    target=(-r "127.0.0.1:$(cat "$work/port")" -u root)
  fi
}

# Runs zepctl with the arguments; sets `seconds`, `peak_kb` and leaves the output in $work/out.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$zepctl" "${target[@]}" "$@" >"$work/out" 2>>"$work/err"
  read -r seconds peak_kb <"$work/time"
}

# The pieces gettracelog asks for, worked out from the trace the card holds:
# each piece is 4000 characters cut after its last line end.
trace_exchanges() {
  "$zepd" log dump --state "$ZEP_LOCAL_STATE" trace | awk -v RS='\n' '
    { len[NR] = length($0) + 1 }
    END {
      pieces = 0; i = 1
      while (i <= NR) { used = 0; pieces++
        while (i <= NR && used + len[i] <= 4000) { used += len[i]; i++ }
        if (used == 0) break }
      print pieces }'
}

report() {  # name records exchanges
  awk -v n="$1" -v r="$2" -v x="$3" -v s="$seconds" -v m="$peak_kb" 'BEGIN {
    rate = s > 0 ? r / s : r / 0.005
    printf "%-28s %8d %9d %8.2f s %10.0f /s %8.1f MB\n", n, r, x, s, rate, m / 1024 }'
}

mode=local; ((remote)) && mode=remote
printf '%s: %-20s %8s %9s %10s %13s %11s\n' "$mode" case records exchanges time rate "peak RSS"

for n in 1000 10000; do
  card "sel$n" --sel "$n"
  measure getsel
  # Every page begins with the column header, so the pages can be counted.
  pages=$(grep -c '^Record  Date/Time' "$work/out" || true)
  records=$(grep -cE '^ *[0-9]+  ' "$work/out" || true)
  [[ $records == "$n" ]] || { echo "getsel listed $records of $n records" >&2; exit 1; }
  report "getsel $n" "$records" $((pages + 1))
done

card trace --trace-lines 100000
measure gettracelog -i
# Counted after the run: a remote login adds its own line to the trace.
expected=$("$zepd" log dump --state "$ZEP_LOCAL_STATE" trace | wc -l)
lines=$(tr -d '\r' <"$work/out" | sed -n 's/^Total Records: //p')
[[ $lines == "$expected" ]] || { echo "gettracelog -i counted $lines of $expected lines" >&2; exit 1; }
report "gettracelog -i 100000" "$lines" "$(trace_exchanges)"

# What the same process takes for one plain exchange, for comparison.
measure getsysinfo
report "getsysinfo (baseline)" 1 1
