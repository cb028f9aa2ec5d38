#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# zep_exporter under Prometheus's load: CARDS zepd cards (20) probed round
# robin at RATE probes a minute (1000) for SECONDS (60) from one exporter
# process; reports probes/s, the p50 and p99 probe durations the exporter
# measured, and the failures (an HTTP error or zep_up 0).
#
#   bench/exporter.sh [BUILD_DIR] [CARDS] [RATE] [SECONDS]
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
cards=${2:-20}
rate=${3:-1000}
seconds=${4:-60}
zepd=$build/bin/zepd
exporter=$build/bin/zep_exporter

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work

(umask 077; printf 'Bench7watch\n' >"$work/password")
targets=()
for n in $(seq "$cards"); do
  dir=$work/card$n
  "$zepd" init --state "$dir" --platform korva4 >/dev/null 2>&1
  "$zepd" user --state "$dir" --name monitor --privilege 0x001 --password-file "$work/password" >/dev/null
  "$zepd" serve --state "$dir" --listen 127.0.0.1:0 --port-file "$dir/port" >"$dir/serve.log" 2>&1 &
  pids+=($!)
done
for n in $(seq "$cards"); do
  for _ in $(seq 100); do [[ -s $work/card$n/port ]] && break; sleep 0.1; done
  targets+=("127.0.0.1:$(cat "$work/card$n/port")")
done

cat >"$work/zep_exporter.yml" <<YAML
modules:
  default:
    user: monitor
    password_file: $work/password
    timeout: 10
YAML
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$exporter" --config.file "$work/zep_exporter.yml" --web.listen-address "127.0.0.1:$port" 2>"$work/exporter.log" &
pids+=($!)
for _ in $(seq 100); do curl -s "http://127.0.0.1:$port/" >/dev/null && break; sleep 0.1; done
# First contact pins each card's key; not part of the figures.
for t in "${targets[@]}"; do curl -s "http://127.0.0.1:$port/probe?target=$t" >/dev/null; done

python3 - "$port" "$rate" "$seconds" "${targets[@]}" <<'PY'
import sys, time, threading, urllib.request, re, statistics
port, rate, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
targets = sys.argv[4:]
interval = 60.0 / rate
durations, failures, lock = [], [0], threading.Lock()
def probe(target):
    try:
        body = urllib.request.urlopen(f"http://127.0.0.1:{port}/probe?target={target}", timeout=15).read().decode()
        up = re.search(r"^zep_up (\S+)$", body, re.M)
        d = re.search(r"^zep_probe_duration_seconds (\S+)$", body, re.M)
        with lock:
            if d: durations.append(float(d.group(1)))
            if not up or up.group(1) != "1": failures[0] += 1
    except Exception:
        with lock: failures[0] += 1
threads, start, n = [], time.monotonic(), 0
while time.monotonic() - start < seconds:
    t = threading.Thread(target=probe, args=(targets[n % len(targets)],)); t.start(); threads.append(t); n += 1
    time.sleep(max(0.0, start + n * interval - time.monotonic()))
for t in threads: t.join()
elapsed = time.monotonic() - start
q = statistics.quantiles(durations, n=100) if len(durations) > 1 else [0] * 99
print(f"probes={n} cards={len(targets)} elapsed={elapsed:.1f}s rate={n/elapsed:.1f}/s "
      f"p50={q[49]*1000:.1f}ms p99={q[98]*1000:.1f}ms failures={failures[0]}")
PY
