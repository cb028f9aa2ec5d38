#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The performance harness: builds in Release (build-bench, ZEP_BENCH=ON),
# serves seeded emulated cards with `zepd serve` on loopback and measures,
# side by side in one run, zepctl against its floors and, when they can be
# installed, the peers (ipmitool, FreeIPMI) against OpenIPMI's ipmi_sim.
# Whole-process wall times come from hyperfine (warm-up, >= 10 runs: median
# and min-max), peak memory from /usr/bin/time -v, exchanges and handshakes
# from ZEP_STATS=1. One table is printed and written to bench/results/latest.md.
#
#   bench/run.sh [--no-build] [--no-peers] [--runs N]
#
# Never run in CI: it installs packages and takes minutes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$root/build-bench
runs=20
do_build=1
peers=1
while (($#)); do
  case $1 in
    --no-build) do_build=0 ;;
    --no-peers) peers=0 ;;
    --runs) runs=$2; shift ;;
    *) echo "usage: bench/run.sh [--no-build] [--no-peers] [--runs N]" >&2; exit 2 ;;
  esac
  shift
done
((runs >= 10)) || runs=10

need=(hyperfine time jq)
((peers)) && need+=(ipmitool freeipmi-tools openipmi)
missing=()
for p in "${need[@]}"; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p"); done
if ((${#missing[@]})); then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    echo "note: could not install ${missing[*]}" >&2
fi
command -v hyperfine >/dev/null && command -v jq >/dev/null && [[ -x /usr/bin/time ]] ||
  { echo "needs hyperfine, jq and /usr/bin/time" >&2; exit 1; }

if ((do_build)); then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEP_BENCH=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target zepctl zepd zepctlxt floor_load floor_start floor_tls load_clients \
    tls_server >/dev/null
  cmake --build "$build" -j"$(nproc)" --target micro_benchmarks >/dev/null 2>&1 || true
fi
bin=$build/bin
zepctl=$bin/zepctl
zepd=$bin/zepd

. "$(dirname "$0")/lib.sh"
bench_work
export HOME=$work ZEP_INSECURE=
unset ZEP_STATS ZEP_INSECURE
password=Bench7pass
(umask 077; printf '%s\n' "$password" >"$work/password")
export ZEPCTL_PASSWORD=$password

# A card in $work/NAME seeded with `zepd log fill ARGS...`, with root's
# password and no session limit, served on a free loopback port; sets `port`.
serve_card() {
  local name=$1; shift
  local dir=$work/$name
  "$zepd" init --state "$dir" --platform korva3 --admin-password-file "$work/password" >/dev/null 2>&1
  (($#)) && "$zepd" log fill --state "$dir" "$@" >/dev/null
  ZEP_LOCAL_STATE=$dir "$zepctl" config -g cfgSessionManagement -o cfgSsnMgtMaxSessions 0 >/dev/null || true
  ZEP_LOCAL_STATE=$dir "$zepctl" config -g cfgSessionManagement -o cfgSsnMgtMaxSessionsPerUser 0 >/dev/null || true
  "$zepd" serve --state "$dir" --listen 127.0.0.1:0 --port-file "$dir.port" 2>"$dir.serve.log" &
  pids+=($!)
  for _ in $(seq 100); do [[ -s $dir.port ]] && break; sleep 0.05; done
  [[ -s $dir.port ]] || { echo "zepd serve did not start" >&2; cat "$dir.serve.log" >&2; exit 1; }
  port=$(cat "$dir.port")
}

rows=()      # "label|median ms|min ms|max ms|peak KB|exchanges|handshakes"
declare -A median

# time_runs KEY RUNS WARMUPS COMMAND...: appends each run's seconds to KEY.times.
time_runs() {
  local key=$1 n=$2 warm=$3; shift 3
  local quoted
  quoted=$(printf '%q ' "$@")
  hyperfine -N -i -w "$warm" -r "$n" --export-json "$work/$key.json" "$quoted" >/dev/null 2>&1 ||
    hyperfine -i -w "$warm" -r "$n" --export-json "$work/$key.json" "$quoted >/dev/null" >/dev/null 2>&1
  jq '.results[0].times[]' "$work/$key.json" >>"$work/$key.times"
}

# paired KEY_A KEY_B COMMAND_A... -- COMMAND_B...: the runs of two commands
# taken in turns, a few at a time, so a machine that slows down or speeds
# up meanwhile moves both alike (measure then reports them).
paired() {
  local a=$1 b=$2; shift 2
  local cmd_a=() cmd_b=()
  while [[ $1 != -- ]]; do cmd_a+=("$1"); shift; done
  shift
  cmd_b=("$@")
  local rounds=5 each=$(((runs + 4) / 5))
  for ((r = 0; r < rounds; r++)); do
    time_runs "$a" "$each" 1 "${cmd_a[@]}"
    time_runs "$b" "$each" 1 "${cmd_b[@]}"
  done
}

# measure KEY LABEL COMMAND...: hyperfine figures (the median, min and max
# of all runs, including those paired() took), peak RSS and ZEP_STATS counts.
measure() {
  local key=$1 label=$2; shift 2
  [[ -s $work/$key.times ]] || time_runs "$key" "$runs" 3 "$@"
  local med min max
  read -r med min max < <(jq -s 'sort | [.[length / 2 | floor], .[0], .[-1]] | map(. * 1000) | @tsv' -r \
    "$work/$key.times")
  /usr/bin/time -v -o "$work/$key.time" "$@" >/dev/null 2>/dev/null </dev/null || true
  local kb
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$key.time")
  local ex=- hs=-
  if [[ $1 == "$zepctl" ]]; then
    ZEP_STATS=1 "$@" </dev/null 2>"$work/$key.stats" >/dev/null || true
    ex=$(sed -n 's/^zep stats: exchanges=\([0-9]*\).*/\1/p' "$work/$key.stats" | paste -sd+ | bc)
    hs=$(sed -n 's/.* handshakes=\([0-9]*\).*/\1/p' "$work/$key.stats" | paste -sd+ | bc)
  fi
  median[$key]=$med
  rows+=("$(printf '%s|%.2f|%.2f|%.2f|%s|%s|%s' "$label" "$med" "$min" "$max" "$kb" "${ex:--}" "${hs:--}")")
}

ratio() { awk -v a="${median[$1]:-0}" -v b="${median[$2]:-0}" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else printf "n/a" }'; }
targets=()   # "what|ratio|target|verdict"
target() {   # what KEY_A KEY_B LIMIT (a/b must be <= LIMIT)
  local r
  r=$(ratio "$2" "$3")
  local verdict=n/a
  [[ $r != n/a ]] && verdict=$(awk -v r="$r" -v l="$4" 'BEGIN { print (r <= l) ? "met" : "MISSED" }')
  targets+=("$1|$r|<= $4|$verdict")
}

echo "measuring ($runs runs each) ..." >&2

# 1. Local getsysinfo against the load-only floor.
local_dir=$work/local
"$zepd" init --state "$local_dir" --platform korva3 >/dev/null 2>&1
export ZEP_LOCAL_STATE=$local_dir
paired floor_load local_sysinfo "$bin/floor_load" -- "$zepctl" getsysinfo
measure floor_load "floor: load the extension and return" "$bin/floor_load"
measure local_sysinfo "local zepctl getsysinfo" "$zepctl" getsysinfo
paired floor_start local_start "$bin/floor_start" -- "$zepctl" getsysinfo
measure floor_start "floor: a process that only starts and exits" "$bin/floor_start"
measure local_start "local zepctl getsysinfo (in turns with that floor)" "$zepctl" getsysinfo

# 2. Remote getsysinfo against one verified TLS connect and exchange.
serve_card sysinfo
sysinfo_port=$port
"$zepctl" -r "127.0.0.1:$port" -u root getsysinfo >/dev/null 2>&1  # pins the certificate
paired floor_tls remote_sysinfo "$bin/floor_tls" "$port" "$work/sysinfo/server.crt" -- \
  "$zepctl" -r "127.0.0.1:$port" -u root getsysinfo
measure floor_tls "floor: verified TLS connect + one exchange" "$bin/floor_tls" "$port" "$work/sysinfo/server.crt"
measure remote_sysinfo "remote zepctl getsysinfo" "$zepctl" -r "127.0.0.1:$port" -u root getsysinfo

# 3. Logs over the remote transport.
for n in 1000 10000; do
  serve_card "sel$n" --sel "$n"
  "$zepctl" -r "127.0.0.1:$port" -u root getsysinfo >/dev/null 2>&1
  measure "sel$n" "remote getsel, $n records" "$zepctl" -r "127.0.0.1:$port" -u root getsel
done
serve_card trace --trace-lines 100000
"$zepctl" -r "127.0.0.1:$port" -u root getsysinfo >/dev/null 2>&1
measure trace "remote gettracelog -i, 100,000 lines" "$zepctl" -r "127.0.0.1:$port" -u root gettracelog -i

# 4. A whole configuration with all 16 users, read and written back.
serve_card users
for i in $(seq 2 16); do
  ZEP_LOCAL_STATE=$work/users "$zepctl" config -g cfgUserAdmin -i "$i" -o cfgUserAdminUserName "user$i" >/dev/null
done
"$zepctl" -r "127.0.0.1:$port" -u root getsysinfo >/dev/null 2>&1
measure getconfig "remote getconfig -f, 16 users" "$zepctl" -r "127.0.0.1:$port" -u root getconfig -f "$work/users.ini"
"$zepctl" -r "127.0.0.1:$port" -u root getconfig -f "$work/users.ini" >/dev/null
sections=$(grep -c '^\[cfgUserAdmin\]' "$work/users.ini" || true)
measure config "remote config -f of that file" "$zepctl" -r "127.0.0.1:$port" -u root config -f "$work/users.ini"

# 5. zepd under 64 concurrent clients: three runs of whole sessions (the
# target takes the median p99), then 64 long-lived sessions of 200 requests.
load_runs=()
for _ in 1 2 3; do
  load_runs+=("$("$bin/load_clients" "$sysinfo_port" "$work/sysinfo/server.crt" root "$work/password" 64 20 || true)")
done
# The same load, in turns, on a minimal TLS server (bench/tls_server.cpp:
# the card's certificate, each frame answered at once).
"$bin/tls_server" "$work/sysinfo/server.crt" "$work/sysinfo/server.key" "$work/tls_server.port" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/tls_server.port ]] && break; sleep 0.05; done
floor_runs=()
zepd_runs=()
for _ in 1 2 3; do
  zepd_runs+=("$("$bin/load_clients" "$sysinfo_port" "$work/sysinfo/server.crt" root "$work/password" 64 20 | head -1 || true)")
  floor_runs+=("$("$bin/load_clients" "$(cat "$work/tls_server.port")" "$work/sysinfo/server.crt" root "$work/password" 64 20 |
    head -1 || true)")
done
requests_line=$("$bin/load_clients" "$sysinfo_port" "$work/sysinfo/server.crt" root "$work/password" 64 1 200 | tail -n 1 || true)

# 6. The peers against ipmi_sim, when it can be set up.
peer_note="peers not measured (--no-peers)"
if ((peers)); then
  peer_note="peers not measured: ipmitool, FreeIPMI or ipmi_sim missing"
  if command -v ipmi_sim >/dev/null && command -v ipmitool >/dev/null && command -v bmc-config >/dev/null; then
    bench_peer_sim "$password"
    it=(ipmitool -I lanplus -C 3 -H 127.0.0.1 -p "$simport" -U admin -P "$password")
    fi_opts=(-h "127.0.0.1:$simport" -u admin -p "$password" --driver-type=LAN_2_0 -I 3 -W opensesspriv)
    if "${it[@]}" mc info >/dev/null 2>&1; then
      peer_note="peers against ipmi_sim 127.0.0.1:$simport (lanplus, cipher suite 3)"
      measure mcinfo "peer: ipmitool mc info" "${it[@]}" mc info
      measure sellist "peer: ipmitool sel list, $("${it[@]}" sel list 2>/dev/null | wc -l) records" "${it[@]}" sel list
      measure ipmisel "peer: ipmi-sel (FreeIPMI)" ipmi-sel "${fi_opts[@]}" --ignore-sdr-cache
      bmc-config --checkout "${fi_opts[@]}" >"$work/bmc.conf" 2>/dev/null || true
      # ipmi_sim refuses the empty and read-only fields of its own checkout:
      # the commit gets the sections it serves.
      awk '/^Section /{skip = ($2 ~ /^User/)} !skip && !(NF == 1 && $1 != "EndSection") && !/^[ \t]*#/' \
        "$work/bmc.conf" >"$work/bmc-commit.conf"
      measure checkout "peer: bmc-config --checkout" bmc-config --checkout "${fi_opts[@]}"
      measure commit "peer: bmc-config --commit" bmc-config --commit "${fi_opts[@]}" -f "$work/bmc-commit.conf"
    else
      peer_note="peers not measured: ipmi_sim did not answer ($(tail -1 "$sim/log" 2>/dev/null))"
    fi
  fi
fi

# Quoted peer figures (same kind of machine) when the peers were not run here.
quoted() { [[ -n ${median[$1]:-} ]] || median[$1]=$2; }
quoted_note=""
if [[ -z ${median[mcinfo]:-} ]]; then
  quoted mcinfo 35; quoted sellist 227; quoted checkout 84; quoted commit 73
  quoted_note="Peer ratios use the quoted figures (mc info 35 ms, sel list 227 ms, checkout 84 ms, commit 73 ms)."
fi

target "local getsysinfo / load floor" local_sysinfo floor_load 2
target "local getsysinfo / start-and-exit floor" local_start floor_start 3
target "remote getsysinfo / TLS floor" remote_sysinfo floor_tls 1.3
target "remote getsysinfo / ipmitool mc info" remote_sysinfo mcinfo 0.333
target "getsel 1,000 / ipmitool sel list 1,000" sel1000 sellist 0.1
target "getsel 10,000 / 10 x getsel 1,000 (linear)" sel10000 sel1000 10
target "getconfig -f / bmc-config --checkout" getconfig checkout 0.333
target "config -f / bmc-config --commit" config commit 0.333
p99=$(for r in "${load_runs[@]}"; do sed -n 's/.* p99_ms=\([0-9.]*\).*/\1/p' <<<"$r"; done | sort -n | sed -n 2p)
targets+=("zepd p99 at 64 clients|${p99:-n/a} ms|< 20 ms|$(awk -v p="${p99:-999}" 'BEGIN { print (p < 20) ? "met" : "MISSED" }')")
median_p99() { for r in "$@"; do sed -n 's/.* p99_ms=\([0-9.]*\).*/\1/p' <<<"$r"; done | sort -n | sed -n 2p; }
zp99=$(median_p99 "${zepd_runs[@]}")
fp99=$(median_p99 "${floor_runs[@]}")
zratio=$(awk -v a="${zp99:-0}" -v b="${fp99:-0}" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else printf "n/a" }')
targets+=("zepd p99 / minimal TLS server p99, 64 clients in turns|$zratio (${zp99:-?} / ${fp99:-?} ms)|<= 1.5|$(awk -v r="$zratio" 'BEGIN { print (r != "n/a" && r <= 1.5) ? "met" : "MISSED" }')")
maxkb=0
for r in "${rows[@]}"; do
  IFS='|' read -r label _ _ _ kb _ _ <<<"$r"
  [[ $label == remote\ getsel* ]] && ((kb > maxkb)) && maxkb=$kb
done
# /usr/bin/time counts KiB; the target is read as 10 MiB.
targets+=("getsel peak RSS, any size|$(awk -v k="$maxkb" 'BEGIN { printf "%.1f", k / 1024 }') MiB|< 10 MiB|$( ((maxkb < 10240)) && echo met || echo MISSED)")

{
  echo "# Benchmark results"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $runs runs each after 3 warm-ups; commit $(git -C "$root" rev-parse --short HEAD)."
  echo "$peer_note. $quoted_note"
  echo
  echo "| Command | median ms | min-max ms | peak RSS KB | exchanges | TLS handshakes |"
  echo "|---|---:|---:|---:|---:|---:|"
  for r in "${rows[@]}"; do
    IFS='|' read -r label med min max kb ex hs <<<"$r"
    echo "| $label | $med | $min-$max | $kb | $ex | $hs |"
  done
  echo
  echo "getconfig -f wrote $sections cfgUserAdmin sections."
  echo
  echo "zepd, 64 concurrent clients, 20 whole sessions each (connect, TLS, kind, login, getsysinfo), three runs"
  echo "(the target takes the median p99; each run's second line is the p50/p99 of each step):"
  echo
  for r in "${load_runs[@]}"; do sed 's/^/    /' <<<"$r"; done
  echo
  echo "In turns with a minimal TLS server (bench/tls_server.cpp), same load, three runs each:"
  echo
  for i in 0 1 2; do echo "    zepd:       ${zepd_runs[$i]:-}"; echo "    tls_server: ${floor_runs[$i]:-}"; done
  echo
  echo "Additional: single getsysinfo requests inside 64 long-lived sessions of 200 each: \`$requests_line\`"
  echo
  echo "| Target | ratio | target | |"
  echo "|---|---:|---:|---|"
  for t in "${targets[@]}"; do
    IFS='|' read -r what r lim verdict <<<"$t"
    echo "| $what | $r | $lim | $verdict |"
  done
} >"$work/latest.md"
mkdir -p "$here/results"
cp "$work/latest.md" "$here/results/latest.md"
cat "$work/latest.md"
if [[ -x $bin/micro_benchmarks ]]; then
  echo
  echo "micro-benchmarks:"
  "$bin/micro_benchmarks" --benchmark_min_time=0.2 2>/dev/null | sed -n '/^BM_/p'
fi
