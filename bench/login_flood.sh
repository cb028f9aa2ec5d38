#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Failed-login flood: bench/login_flood.cpp from 127.0.3.1-4 (pipelined
# login frames, 255-character user names, wrong passwords) against one
# `zepd serve` for SECONDS; prints what it made the server keep: the card's
# state directory, its ZEP log rows and trace log, and zepd's own log. Then
# checks that root still logs in from 127.0.0.1.
#
#   bench/login_flood.sh [BUILD_DIR] [SECONDS] [DEPTH]   (build, 60, 64)
#
# Builds the login_flood target in BUILD_DIR (turning ZEP_BENCH on there).
# ZEPD_LOG=FILE keeps a copy of zepd's log.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
seconds=${2:-60}
depth=${3:-64}
cmake -S "$here/.." -B "$build" -DZEP_BENCH=ON >/dev/null
cmake --build "$build" --target login_flood zepd zepctl -j8 >/dev/null

. "$(dirname "$0")/lib.sh"
bench_work

zepd=$build/bin/zepd
dir=$work/card
"$zepd" init --state "$dir" --platform korva3 >/dev/null 2>&1
(umask 077; printf 'Flood-root-5secret\n' >"$work/password")
"$zepd" user --state "$dir" --name root --privilege 0x1ff --password-file "$work/password" >/dev/null

# Bytes of the state directory, ZEP log rows, trace log bytes, zepd log bytes.
figures() {
  echo "$(du -sb "$dir" | cut -f1) $("$zepd" log dump --state "$dir" zeplog | wc -l)" \
       "$("$zepd" log dump --state "$dir" trace | wc -c) $(stat -c %s "$work/serve.log" 2>/dev/null || echo 0)"
}
read -r state0 rows0 trace0 _ < <(figures)

"$zepd" serve --state "$dir" --listen 127.0.0.1:0 --port-file "$work/port" 2>"$work/serve.log" &
server_pid=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
[[ -s $work/port ]] || { echo "zepd serve did not start" >&2; cat "$work/serve.log" >&2; exit 1; }
port=$(cat "$work/port")

"$build/bin/login_flood" "$port" "$seconds" "$depth" 127.0.3.1 127.0.3.2 127.0.3.3 127.0.3.4
read -r state1 rows1 trace1 log1 < <(figures)

export HOME=$work ZEP_INSECURE=1
if "$build/bin/zepctl" -r "127.0.0.1:$port" -u root -p Flood-root-5secret getsysinfo >/dev/null 2>&1; then
  after="root logs in from 127.0.0.1 after the flood"
else
  after="root CANNOT log in from 127.0.0.1 after the flood"
fi
kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=
[[ -n ${ZEPD_LOG:-} ]] && cp "$work/serve.log" "$ZEPD_LOG"

mb() { echo "scale=2; $1 / 1048576" | bc; }
printf 'flood of %d s, 4 addresses, %d frames in flight per connection\n' "$seconds" "$depth"
printf 'state directory  %8s MB -> %8s MB (+%s MB)\n' "$(mb "$state0")" "$(mb "$state1")" "$(mb $((state1 - state0)))"
printf 'ZEP log rows     %8d    -> %8d    (+%d)\n' "$rows0" "$rows1" $((rows1 - rows0))
printf 'trace log        %8s MB -> %8s MB\n' "$(mb "$trace0")" "$(mb "$trace1")"
printf "zepd's log       %8s MB (%d lines)\n" "$(mb "$log1")" "$(wc -l <"$work/serve.log")"
echo "$after"
