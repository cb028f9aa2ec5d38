#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two builds of zepd under the same load, run in turn: 64 clients of 20
# whole sessions each, then 64 long-lived sessions of 200 commands each.
# Prints every run's line and the medians of each build.
#   bench/load_compare.sh BEFORE_BIN_DIR AFTER_BIN_DIR [ROUNDS]   (default 7)
# The load program of AFTER_BIN_DIR drives both.
set -euo pipefail
before=$(realpath "$1")
after=$(realpath "$2")
rounds=${3:-7}
. "$(dirname "$0")/lib.sh"
bench_work
export HOME=$work
unset ZEP_STATS ZEP_INSECURE
password=Bench7pass
(umask 077; printf '%s\n' "$password" >"$work/password")
load=$after/load_clients

declare -A port
for side in before after; do
  bin=${!side}
  dir=$work/$side
  "$bin/zepd" init --state "$dir" --platform korva3 --admin-password-file "$work/password" >/dev/null 2>&1
  for o in cfgSsnMgtMaxSessions cfgSsnMgtMaxSessionsPerUser; do
    ZEP_LOCAL_STATE=$dir "$bin/zepctl" config -g cfgSessionManagement -o "$o" 0 >/dev/null || true
  done
  "$bin/zepd" serve --state "$dir" --listen 127.0.0.1:0 --port-file "$dir.port" 2>"$dir.serve.log" &
  pids+=($!)
  for _ in $(seq 100); do [[ -s $dir.port ]] && break; sleep 0.05; done
  port[$side]=$(cat "$dir.port")
  ZEPCTL_PASSWORD=$password "$bin/zepctl" -r "127.0.0.1:${port[$side]}" -u root getsysinfo >/dev/null 2>&1 || true
done

for ((r = 1; r <= rounds; r++)); do
  for side in before after; do
    crt=$work/$side/server.crt
    s=$("$load" "${port[$side]}" "$crt" root "$work/password" 64 20 | head -n 1)
    l=$("$load" "${port[$side]}" "$crt" root "$work/password" 64 1 200 | tail -n 1)
    echo "$side $s $l" | tee -a "$work/runs"
  done
done

field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for side in before after; do
  printf '%s medians of %d:' "$side" "$rounds"
  for f in rate p50_ms p99_ms req_p50_ms req_p99_ms; do
    printf ' %s=%s' "$f" "$(grep "^$side " "$work/runs" | field "$f" | median)"
  done
  echo
done
