#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Apply of a full backup: "zepctl config -f" of the file "getconfig -f" wrote
# on an emulated card with all 16 users in use. Prints the firmware exchanges
# of one apply (and of its -c test), the mean whole-process time of an apply,
# the time of an invocation that makes a single exchange, and the cost per
# exchange derived from the two.
#
#   bench/config.sh [--remote] [build-dir] [platform] [runs]
#
# --remote serves the card with `zepd serve` on loopback and reaches it with
# zepctl -r; without it the local card is used in-process. The platform is a
# zepd platform name: korva3 writes by number, korva4 by name.
set -euo pipefail

remote=0
if [[ ${1:-} == --remote ]]; then remote=1; shift; fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
platform=${2:-korva3}
runs=${3:-10}
zepctl=$build/bin/zepctl
zepd=$build/bin/zepd

. "$(dirname "$0")/lib.sh"
bench_work
export HOME=$work ZEP_LOCAL_STATE=$work/card

"$zepd" init --state "$ZEP_LOCAL_STATE" --platform "$platform" >/dev/null 2>&1
for i in $(seq 2 16); do
  sqlite3 "$ZEP_LOCAL_STATE/card.db" \
    "UPDATE objects SET value = 'user$i' WHERE grp = 8 AND obj = 3 AND idx = $i;"
done

target=()
if ((remote)); then
  (umask 077; printf 'Bench7pass\n' >"$work/password")
  "$zepd" user --state "$ZEP_LOCAL_STATE" --name root --privilege 0x1ff --password-file "$work/password" >/dev/null
  "$zepd" serve --state "$ZEP_LOCAL_STATE" --listen 127.0.0.1:0 --port-file "$work/port" >"$work/serve.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
  [[ -s $work/port ]] || { echo "zepd serve did not start" >&2; cat "$work/serve.log" >&2; exit 1; }
  export ZEPCTL_PASSWORD=Bench7pass
  target=(-r "127.0.0.1:$(cat "$work/port")" -u root)
fi

"$zepctl" "${target[@]}" getconfig -f "$work/backup.ini" >/dev/null
sections=$(grep -c '^\[' "$work/backup.ini")
users=$(grep -c '^\[cfgUserAdmin\]' "$work/backup.ini")
keys=$(grep -c '^[^#[].*=' "$work/backup.ini")

cc -O2 -shared -fPIC -I"$here/../include" -o "$work/counter.so" "$here/exchange_counter.c" -ldl
count() {  # exchanges of one invocation: commands reads writes files
  ZEP_COUNT_FILE=$work/counts LD_PRELOAD=$work/counter.so "$zepctl" "${target[@]}" "$@" >/dev/null
  cat "$work/counts"
}
read -r c_cmd c_get c_set c_files <<<"$(count config -f "$work/backup.ini" -c)"
read -r a_cmd a_get a_set a_files <<<"$(count config -f "$work/backup.ini")"
read -r s_cmd s_get s_set s_files <<<"$(count getconfig -g cfgSerial)"
apply_total=$((a_cmd + a_get + a_set))
single=$((s_cmd + s_get + s_set))

mean_us() {  # mean microseconds of $runs runs
  local start end n=0
  start=$(date +%s%N)
  while ((n < runs)); do "$zepctl" "${target[@]}" "$@" >/dev/null; n=$((n + 1)); done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000))
}
apply=$(mean_us config -f "$work/backup.ini")
one=$(mean_us getconfig -g cfgSerial)
per=$(((apply - one) / (apply_total - single)))

mode=local; ((remote)) && mode=remote
echo "$mode $platform: backup of $sections sections ($users users), $keys keys"
echo "config -f -c: exchanges $c_cmd commands, $c_get object reads, $c_set writes"
echo "config -f:    exchanges $a_cmd commands, $a_get object reads, $a_set writes ($apply_total in all)"
echo "config -f:    ${apply} us per run (mean of $runs)"
echo "getconfig -g cfgSerial: ${one} us per run, $single exchanges"
echo "cost per exchange: ${per} us; apply / (exchanges x per-exchange) = $(echo "scale=2; $apply / ($apply_total * $per)" | bc 2>/dev/null || echo n/a)"
