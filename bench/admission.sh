#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Admission under a flood of connections that never log in: CONNECTIONS
# idle, trickling and silent-after-TLS connections from ADDRESSES loopback
# sources (127.0.3.x, remade as zepd closes them) while a legitimate remote
# "zepctl getsysinfo" from 127.0.0.1 runs TRIES times. Prints each try's
# time and status, then the worst time and the failures.
#   bench/admission.sh [build-dir] [connections] [addresses] [tries]   (defaults: build, 1000, 20, 20)
# The flood program is the build's admission_flood (ZEP_BENCH=ON) unless
# FLOOD names another, so an older zepd can be measured with it.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath "${1:-build}")
connections=${2:-1000}
addresses=${3:-20}
tries=${4:-20}
bin=$dir/bin
flood=${FLOOD:-$bin/admission_flood}
work=$(mktemp -d)
state=$work/card
password=Admit-root-4secret
zepd_pid= flood_pid=
cleanup() {
  [[ -n $flood_pid ]] && kill "$flood_pid" 2>/dev/null && wait "$flood_pid" 2>/dev/null
  [[ -n $zepd_pid ]] && kill "$zepd_pid" 2>/dev/null && wait "$zepd_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export ZEP_LOCAL_STATE=$state HOME=$work
"$bin/zepd" init --state "$state" --platform korva3 >/dev/null 2>&1
printf '%s\n' "$password" >"$work/pw"
chmod 600 "$work/pw"
"$bin/zepd" user --state "$state" --name root --privilege 0x1ff --password-file "$work/pw" >/dev/null
"$bin/zepd" serve --state "$state" --listen 127.0.0.1:0 --port-file "$work/port" 2>"$work/zepd.log" &
zepd_pid=$!
for _ in $(seq 500); do [[ -s $work/port ]] && break; sleep 0.01; done
port=$(cat "$work/port")
export ZEP_INSECURE=1

"$flood" "$port" "$connections" "$addresses" 3600 >"$work/flood.out" &
flood_pid=$!
for _ in $(seq 3000); do grep -q ready "$work/flood.out" && break; sleep 0.01; done
sleep 2  # the flood settles: zepd full of it, refusing and closing

now() { date +%s%N; }
worst=0 failed=0
for i in $(seq "$tries"); do
  start=$(now) status=0
  timeout 30 "$bin/zepctl" -r "127.0.0.1:$port" -u root -p "$password" getsysinfo >"$work/out" 2>&1 || status=$?
  ms=$(( ($(now) - start) / 1000000 ))
  ((ms > worst)) && worst=$ms
  ((status != 0)) && failed=$((failed + 1))
  echo "try $i: ${ms} ms, status $status$( ((status != 0)) && echo ": $(head -c 200 "$work/out" | tr '\n' ' ')")"
  sleep 0.2
done
kill "$flood_pid" && wait "$flood_pid" 2>/dev/null || true
flood_pid=
echo "connections=$connections addresses=$addresses tries=$tries failed=$failed worst_ms=$worst"
echo "zepd log lines: $(wc -l <"$work/zepd.log")"
[[ -n ${ZEPD_LOG:-} ]] && cp "$work/zepd.log" "$ZEPD_LOG"
true
