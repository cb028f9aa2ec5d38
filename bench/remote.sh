#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Remote invocation benchmark: whole-process wall time and peak memory of
# "zepctl -r ... getsysinfo" against a card served by `zepd serve` on
# loopback, and of the floor under it: one process that makes a TLS
# connection to the same zepd and sends one request (bench/tls_floor.cpp, a
# transport-kind query).
#
#   bench/remote.sh [BUILD_DIR] [RUNS]          (./build, 50)
#
# Needs GNU time (/usr/bin/time, Debian package "time") for the peak memory
# and a C++ compiler with the OpenSSL headers for the floor.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-50}
zepctl=$build/bin/zepctl
zepd=$build/bin/zepd
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

. "$(dirname "$0")/lib.sh"
bench_work

dir=$work/card
"$zepd" init --state "$dir" --platform korva3 >/dev/null 2>&1
(umask 077; printf 'Bench7pass\n' >"$work/password")
"$zepd" user --state "$dir" --name root --privilege 0x1ff --password-file "$work/password" >/dev/null
"$zepd" serve --state "$dir" --listen 127.0.0.1:0 --port-file "$work/port" >"$work/serve.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
[[ -s $work/port ]] || { echo "zepd serve did not start" >&2; cat "$work/serve.log" >&2; exit 1; }
port=$(cat "$work/port")
export HOME=$work ZEP_LOCAL_STATE=$dir ZEPCTL_PASSWORD=Bench7pass

here=$(cd "$(dirname "$0")" && pwd)
c++ -O2 -std=c++20 "$here/tls_floor.cpp" -o "$work/tls_floor" -lssl -lcrypto

remote=("$zepctl" -r "127.0.0.1:$port" -u root getsysinfo)
floor=("$work/tls_floor" "$port")

# Pins the certificate, and checks that both work.
"${remote[@]}" >/dev/null 2>&1
"${floor[@]}" >/dev/null

# Mean wall microseconds and mean peak resident kilobytes of RUNS runs of
# the command in the named array.
measure() {
  local -n command=$1
  local total_ns=0 total_kb=0 start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    /usr/bin/time -o "$work/rss" -f '%M' "${command[@]}" </dev/null >/dev/null 2>&1
    end=$(date +%s%N)
    total_ns=$((total_ns + end - start))
    total_kb=$((total_kb + $(tail -1 "$work/rss")))
  done
  echo "$((total_ns / runs / 1000)) $((total_kb / runs))"
}

read -r remote_us remote_kb < <(measure remote)
read -r floor_us floor_kb < <(measure floor)
printf '%-44s %9s %12s\n' "" "wall" "peak RSS"
printf '%-44s %7.2f ms %9d KB\n' "zepctl -r getsysinfo (whole process)" "$(echo "$remote_us/1000" | bc -l)" "$remote_kb"
printf '%-44s %7.2f ms %9d KB\n' "TLS connect + one request (tls_floor)" "$(echo "$floor_us/1000" | bc -l)" "$floor_kb"
printf '%-44s %7.2f x  %9.2f x\n' "ratio" "$(echo "$remote_us/$floor_us" | bc -l)" "$(echo "$remote_kb/$floor_kb" | bc -l)"
