#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Load: 64 remote zepctl clients against one zepd for 60 s, each looping over
# getconfig -g, a getsel page, a config set of an object of its own and a
# bare login. Checks that no request failed and that every value set reads
# back; prints p50/p99 latency per kind (whole invocations, login included)
# and zepd's resident memory over the run.
#   bench/load.sh [build-dir] [clients] [seconds]   (defaults: build, 64, 60)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath "${1:-build}")
clients=${2:-64}
seconds=${3:-60}
bin=$dir/bin
work=$(mktemp -d)
state=$work/card
password=Load-root-4secret
zepd_pid=
cleanup() {
  [[ -n $zepd_pid ]] && kill "$zepd_pid" 2>/dev/null && wait "$zepd_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export ZEP_LOCAL_STATE=$state HOME=$work
"$bin/zepd" init --state "$state" --platform korva3 >/dev/null 2>&1
printf '%s\n' "$password" >"$work/pw"
chmod 600 "$work/pw"
"$bin/zepd" user --state "$state" --name root --privilege 0x1ff --password-file "$work/pw" >/dev/null
"$bin/zepd" log fill --state "$state" --sel 480 >/dev/null
# Room for every client's session, and an entry of cfgUserAdmin per client
# group to write into (the names are anchors, so the entries exist).
"$bin/zepctl" config -g cfgSessionManagement -o cfgSsnMgtMaxSessions 128 >/dev/null || true
"$bin/zepctl" config -g cfgSessionManagement -o cfgSsnMgtMaxSessionsPerUser 128 >/dev/null || true
for i in $(seq 3 16); do
  "$bin/zepctl" config -g cfgUserAdmin -i "$i" -o cfgUserAdminUserName "load$i" >/dev/null
done

"$bin/zepd" serve --state "$state" --listen 127.0.0.1:0 --port-file "$work/port" 2>"$work/zepd.log" &
zepd_pid=$!
for _ in $(seq 500); do [[ -s $work/port ]] && break; sleep 0.01; done
port=$(cat "$work/port")
export ZEP_INSECURE=1
remote=(-r "127.0.0.1:$port" -u root -p "$password")

fields=(cfgUserAdminEmailAddress cfgUserAdminEmailCustomMsg cfgUserAdminPageNumericMessage
        cfgUserAdminPageAlphaCustomMsg cfgUserAdminPageNumericNumber)
now() { date +%s%N; }

worker() {
  local id=$1 until=$2 out=$work/worker-$1 seq=0
  local index=$((3 + id % 14)) field=${fields[$((id / 14))]}
  while (($(now) < until)); do
    local kind=$((RANDOM % 4)) start status=0 value=
    start=$(now)
    case $kind in
      0) "$bin/zepctl" "${remote[@]}" getconfig -g cfgLanNetworking >/dev/null 2>&1 || status=$? ;;
      1) "$bin/zepctl" "${remote[@]}" getsel -s $((RANDOM % 400)) -c 24 >/dev/null 2>&1 || status=$? ;;
      2) seq=$((seq + 1)); value="c$id-$seq"
         "$bin/zepctl" "${remote[@]}" config -g cfgUserAdmin -i "$index" -o "$field" "$value" \
           >/dev/null 2>&1 || status=$?
         ((status == 0)) && echo "$index $field $value" >"$work/last-$id" ;;
      3) "$bin/zepctl" "${remote[@]}" getzeptime >/dev/null 2>&1 || status=$? ;;
    esac
    echo "$kind $(( ($(now) - start) / 1000 )) $status" >>"$out"
  done
}

rss() { awk '/VmRSS/ {print $2}' "/proc/$zepd_pid/status"; }
until=$(( $(now) + seconds * 1000000000 ))
for id in $(seq 0 $((clients - 1))); do worker "$id" "$until" & done
: >"$work/rss"
while (($(now) < until)); do rss >>"$work/rss"; sleep 5; done
wait $(jobs -p | grep -v "^$zepd_pid$") 2>/dev/null || true
rss >>"$work/rss"

cat "$work"/worker-* >"$work/all"
total=$(wc -l <"$work/all")
failed=$(awk '$3 != 0' "$work/all" | wc -l)
awk '$3 != 0 {print "  failed: kind " $1 " status " $3}' "$work/all" | sort | uniq -c | head
echo "clients=$clients seconds=$seconds requests=$total failed=$failed"
names=(getconfig-g getsel-page config-set login)
for kind in 0 1 2 3; do
  awk -v k=$kind '$1 == k {print $2}' "$work/all" | sort -n >"$work/lat"
  n=$(wc -l <"$work/lat")
  ((n == 0)) && continue
  p50=$(sed -n "$(( (n + 1) / 2 ))p" "$work/lat")
  p99=$(sed -n "$(( (n * 99 + 99) / 100 ))p" "$work/lat")
  printf '  %-12s n=%-6d p50=%6.1f ms  p99=%6.1f ms\n' "${names[$kind]}" "$n" \
    "$(bc -l <<<"$p50/1000")" "$(bc -l <<<"$p99/1000")"
done

lost=0
for last in "$work"/last-*; do
  [[ -e $last ]] || continue
  read -r index field value <"$last"
  got=$("$bin/zepctl" getconfig -g cfgUserAdmin -i "$index" | sed -n "s/^$field=//p")
  [[ $got == "$value" ]] || { echo "lost write: $index $field wanted $value got $got"; lost=$((lost + 1)); }
done
echo "writes checked=$(ls "$work"/last-* 2>/dev/null | wc -l) lost=$lost"
echo "zepd VmRSS kB over the run: $(tr '\n' ' ' <"$work/rss")"
((failed == 0 && lost == 0))
