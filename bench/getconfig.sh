#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Whole-process time and firmware exchanges of "zepctl getconfig -f" on an
# emulated card with all 16 users in use.
#
#   bench/getconfig.sh [build-dir] [platform] [runs]
#
# Local card only for now: the card is a fresh state directory. Prints the
# exchange counts, the time of a full backup, the time of an invocation that
# makes a single exchange, and the cost per exchange derived from the two.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
platform=${2:-korva3}
runs=${3:-20}
zepctl=$build/bin/zepctl
zepd=$build/bin/zepd

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work ZEP_LOCAL_STATE=$work/card

if [ -x "$zepd" ] && "$zepd" init --state "$ZEP_LOCAL_STATE" --platform "$platform" >/dev/null 2>&1; then
  :
else
  # Without zepd the card is made with its defaults (a Korva 3) on first use.
  platform=korva3
  "$zepctl" getconfig -g cfgSerial >/dev/null
fi
i=2
while [ $i -le 16 ]; do
  sqlite3 "$ZEP_LOCAL_STATE/card.db" \
    "UPDATE objects SET value = 'user$i' WHERE grp = 8 AND obj = 3 AND idx = $i;"
  i=$((i + 1))
done

cc -O2 -shared -fPIC -I"$here/../include" -o "$work/counter.so" "$here/exchange_counter.c" -ldl
ZEP_COUNT_FILE=$work/counts LD_PRELOAD=$work/counter.so "$zepctl" getconfig -f "$work/b.ini" >/dev/null
read -r commands reads writes files <"$work/counts"
sections=$(grep -c '^\[cfgUserAdmin\]' "$work/b.ini")
echo "platform $platform: $sections user sections; exchanges: $commands commands, $reads object reads, $writes writes, $files files"

now_ns() { date +%s%N; }
time_runs() {  # mean milliseconds of $runs runs of the command
  start=$(now_ns)
  n=0
  while [ $n -lt "$runs" ]; do "$@" >/dev/null; n=$((n + 1)); done
  end=$(now_ns)
  echo $(((end - start) / runs / 1000)) # microseconds
}

if command -v hyperfine >/dev/null 2>&1; then
  hyperfine -N -w 3 -r "$runs" "$zepctl getconfig -f $work/b.ini" "$zepctl getconfig -g cfgSerial"
fi
full=$(time_runs "$zepctl" getconfig -f "$work/b.ini")
one=$(time_runs "$zepctl" getconfig -g cfgSerial)
total=$((commands + reads))
# The platform detection of each invocation reads one object too.
ZEP_COUNT_FILE=$work/counts1 LD_PRELOAD=$work/counter.so "$zepctl" getconfig -g cfgSerial >/dev/null
read -r c1 r1 w1 f1 <"$work/counts1"
single=$((c1 + r1))
per=$(((full - one) / (total - single)))
echo "getconfig -f: ${full} us per run (mean of $runs), $total exchanges"
echo "getconfig -g cfgSerial: ${one} us per run, $single exchanges"
echo "cost per exchange: ${per} us; backup / (exchanges x per-exchange) = $(echo "scale=2; $full / ($total * $per)" | bc 2>/dev/null || echo n/a)"
