#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Firmware upload benchmark: "zepctl -r ... fwupdate -p -f" of a 16 MB image to
# a Korva 4 card served by `zepd serve` on loopback, against a plain TLS copy
# of the same bytes on loopback.
#
#   bench/fwupdate.sh [BUILD_DIR] [RUNS] [MEGABYTES]     (./build, 5, 16)
#
# Prints for each the mean wall time of RUNS runs and the throughput; for the
# upload also the time of an invocation that moves no file (login, platform
# detection, one command), and the throughput with that fixed cost taken off.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
megabytes=${3:-16}
zepctl=$build/bin/zepctl
zepd=$build/bin/zepd
bytes=$((megabytes * 1024 * 1024))

work=$(mktemp -d)
server_pid=
cleanup() {
  for pid in $server_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

now_ns() { date +%s%N; }

# ---- the card, served on loopback -------------------------------------------
dir=$work/card
"$zepd" init --state "$dir" --platform korva4 >/dev/null 2>&1
(umask 077; printf 'Bench7pass\n' >"$work/password")
"$zepd" user --state "$dir" --name root --privilege 0x1ff --password-file "$work/password" >/dev/null
"$zepd" serve --state "$dir" --listen 127.0.0.1:0 --port-file "$work/port" >"$work/serve.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
[[ -s $work/port ]] || { echo "zepd serve did not start" >&2; cat "$work/serve.log" >&2; exit 1; }
export HOME=$work ZEP_LOCAL_STATE=$dir ZEPCTL_PASSWORD=Bench7pass
target=(-r "127.0.0.1:$(cat "$work/port")" -u root)

mkdir "$work/images"
image=$work/images/firmimg.dm1
"$zepd" image build --platform 5 --version 4.99 --size $((bytes - 88)) -o "$image"
size=$(stat -c %s "$image")

# Mean microseconds of $runs runs of the command; fails when one fails.
mean_us() {
  local start end n=0
  start=$(now_ns)
  while ((n < runs)); do "$@" >"$work/out" 2>&1 || { cat "$work/out" >&2; return 1; }; n=$((n + 1)); done
  end=$(now_ns)
  echo $(((end - start) / runs / 1000))
}

"$zepctl" "${target[@]}" fwupdate -s >/dev/null  # first contact records the card's identity
upload=$(mean_us "$zepctl" "${target[@]}" fwupdate -p -f "$image")
grep -q 'transferred successfully' "$work/out" || { echo "upload failed:" >&2; cat "$work/out" >&2; exit 1; }
fixed=$(mean_us "$zepctl" "${target[@]}" fwupdate -s)

# ---- a plain TLS copy of the same bytes ---------------------------------------
# One TLS connection on loopback, the whole image written through it and read
# to the end on the other side (Python's ssl module over the system OpenSSL).
command -v python3 >/dev/null || { echo "the TLS copy needs python3" >&2; exit 1; }
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
tls=$(python3 - "$image" "$work/cert.pem" "$work/key.pem" "$runs" <<'PY'
import socket, ssl, sys, threading, time
image, cert, key, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
data = open(image, "rb").read()
server_ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
server_ctx.load_cert_chain(cert, key)
client_ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
client_ctx.load_verify_locations(cert)
total = 0.0
for _ in range(runs):
    listener = socket.create_server(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    got = []
    def serve():
        conn, _ = listener.accept()
        with server_ctx.wrap_socket(conn, server_side=True) as tls:
            n = 0
            while True:
                chunk = tls.recv(1 << 16)
                if not chunk:
                    break
                n += len(chunk)
            got.append(n)
    t = threading.Thread(target=serve)
    t.start()
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port)) as raw:
        with client_ctx.wrap_socket(raw, server_hostname="localhost") as tls:
            tls.sendall(data)
            try:
                tls.unwrap()  # close_notify: the reader sees the end of the data
            except (ssl.SSLError, OSError):
                pass
    t.join()
    total += time.perf_counter() - start
    listener.close()
    if got != [len(data)]:
        sys.exit("TLS copy moved %s of %d bytes" % (got, len(data)))
print(int(total / runs * 1e6))
PY
)

awk -v size="$size" -v up="$upload" -v fixed="$fixed" -v tls="$tls" -v runs="$runs" 'BEGIN {
  mb = size / 1048576
  printf "image: %.1f MB, %d runs each, mean wall time\n", mb, runs
  printf "%-40s %9.3f s %9.1f MB/s\n", "zepctl -r fwupdate -p (whole invocation)", up / 1e6, mb / (up / 1e6)
  printf "%-40s %9.3f s\n", "zepctl -r fwupdate -s (no file)", fixed / 1e6
  net = up - fixed; if (net <= 0) net = 1
  printf "%-40s %9.3f s %9.1f MB/s\n", "upload less the fixed cost", net / 1e6, mb / (net / 1e6)
  printf "%-40s %9.3f s %9.1f MB/s\n", "plain TLS copy (one connection)", tls / 1e6, mb / (tls / 1e6)
  printf "upload / TLS copy time: %.2f\n", up / tls
}'
