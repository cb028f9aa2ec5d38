#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# A data-centre rehearsal: COUNT cards served by one zepd at 20 ms latency
# (5 ms jitter), 1 % of them down, driven by GNU parallel running zepctl:
# a backup of every card, a restore of every card, a firmware update wave of
# 10 % of the fleet and getsysinfo of all. Prints wall time, cards/s,
# failures before and after the retry pass, and the CPU of zepctl against
# zepd's.
#
#   bench/fleet.sh [build-dir] [count] [jobs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
count=${2:-10000}
jobs=${3:-256}
PATH=$build/bin:$PATH
work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
umask 077
echo 'Fleet-bench-pw-1' > pw
export HOME=$work ZEPCTL_PASSWORD_FILE=$work/pw ZEP_CA_FILE=$work/fleet/ca.crt
ulimit -n "$(ulimit -Hn)"

t0=$(date +%s.%N)
zepd fleet init --dir fleet --count "$count" --addresses 127.20.0.1 --platforms korva3,korva4,pelo \
  --admin-password-file pw
echo "init: $(echo "$(date +%s.%N) - $t0" | bc) s"
zepd fleet stop --dir fleet --fraction 0.01 --seed 7 >/dev/null   # 1 % down from the start
t0=$(date +%s.%N)
zepd serve --fleet fleet --latency 20ms --jitter 5ms 2>serve.log &
server=$!
until [ -s fleet/serving ]; do sleep 0.05; done
echo "serve: listening after $(echo "$(date +%s.%N) - $t0" | bc) s," \
  "RSS $(ps -o rss= -p "$server") KiB idle, $(ls /proc/$server/fd | wc -l) descriptors"

cpu() { awk '{print $14 + $15}' "/proc/$server/stat"; }  # zepd's user+system ticks
hz=$(getconf CLK_TCK)

# One wave: parallel over a host list; then a second pass over the
# joblog's failures once the downed cards are up again.
wave() {
  local name=$1 list=$2 command=$3
  local n start end zepd0 zepd1 failed retried
  n=$(wc -l < "$list")
  zepd0=$(cpu)
  start=$(date +%s.%N)
  /usr/bin/time -f "%U %S" -o "$name.cpu" \
    parallel --jobs "$jobs" --timeout 120 --joblog "$name.log" "$command" :::: "$list" >/dev/null 2>"$name.err" || true
  end=$(date +%s.%N)
  zepd1=$(cpu)
  failed=$(awk 'NR > 1 && $7 != 0' "$name.log" | wc -l)
  zepd fleet start --dir fleet --fraction 1 >/dev/null
  sleep 1
  parallel --retry-failed --retries 3 --delay 0.2 --joblog "$name.log" >/dev/null 2>>"$name.err" || true
  zepd fleet stop --dir fleet --fraction 0.01 --seed 7 >/dev/null
  # The joblog keeps every attempt: a card counts by its last one.
  retried=$(awk -F'\t' 'NR > 1 {last[$9] = $7} END {n = 0; for (c in last) n += last[c] != 0; print n}' "$name.log")
  local wall rate
  wall=$(echo "$end - $start" | bc)
  rate=$(echo "scale=1; $n / $wall" | bc)
  printf '%-10s %6d cards %8.1f s %8.1f cards/s  failed %4d (after retry %d)  CPU zepctl %s s, zepd %s s\n' \
    "$name" "$n" "$wall" "$rate" "$failed" "$retried" \
    "$(tail -1 "$name.cpu" | awk '{print $1 + $2}')" "$(echo "scale=1; ($zepd1 - $zepd0) / $hz" | bc)"
}

mkdir -p backups
wave backup fleet/hosts 'zepctl -r {} -u root getconfig -f backups/{}.cfg'
missing=0
while read -r h; do [ -s "backups/$h.cfg" ] || missing=$((missing + 1)); done < fleet/hosts
echo "backup: $missing cards without a backup file"
wave restore fleet/hosts 'zepctl -r {} -u root config -f backups/{}.cfg'
# The wave: a tenth of the fleet, from its Korva 4 cards (the platform that
# takes an image over the remote transport), each given a new image.
mkdir -p k4
zepd image build --platform 5 --version 9.1 --size 262144 -o k4/firmimg.dm1 >/dev/null
awk '$4 == "korva4" {print $2}' fleet/cards.list | shuf -n $((count / 10)) --random-source=<(yes) > wave.hosts
wave fwupdate wave.hosts 'zepctl -r {} -u root fwupdate -p -u -f k4/firmimg.dm1'
wave sysinfo fleet/hosts 'zepctl -r {} -u root getsysinfo'
zepd fleet status --dir fleet
echo "zepd: RSS $(ps -o rss= -p "$server") KiB after the waves"
