#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Wall times at a distance: zepctl's remote commands and the peers through
# bench/delay_proxy (every chunk held half the round trip each way; TCP for
# zepd, UDP for ipmi_sim's RMCP+) at 0, 10 and 50 ms round trip, and the
# round trips each costs, derived as (t(rtt) - t(0)) / rtt. With --before,
# a second build (an older tree, its own zepd) is measured in the same run,
# command by command in turns.
#
#   bench/latency.sh [--before BUILD_DIR] [--no-build] [--no-peers] [--rtts "0 10 50"]
#
# Needs hyperfine and jq (and ipmitool, freeipmi-tools, openipmi for the
# peers: installed when missing, as bench/run.sh does). Never run in CI.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$root/build-bench
before=
do_build=1
peers=1
rtts="0 10 50"
while (($#)); do
  case $1 in
    --before) before=$(cd "$2" && pwd); shift ;;
    --no-build) do_build=0 ;;
    --no-peers) peers=0 ;;
    --rtts) rtts=$2; shift ;;
    *) echo "usage: bench/latency.sh [--before BUILD_DIR] [--no-build] [--no-peers] [--rtts LIST]" >&2; exit 2 ;;
  esac
  shift
done

need=(hyperfine jq)
((peers)) && need+=(ipmitool freeipmi-tools openipmi)
missing=()
for p in "${need[@]}"; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p"); done
if ((${#missing[@]})); then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    echo "note: could not install ${missing[*]}" >&2
fi
command -v hyperfine >/dev/null && command -v jq >/dev/null || { echo "needs hyperfine and jq" >&2; exit 1; }

if ((do_build)); then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEP_BENCH=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target zepctl zepd zepctlxt delay_proxy >/dev/null
fi
proxy=$build/bin/delay_proxy

. "$(dirname "$0")/lib.sh"
bench_work
export HOME=$work
unset ZEP_STATS ZEP_INSECURE
password=Bench7pass
(umask 077; printf '%s\n' "$password" >"$work/password")
export ZEPCTL_PASSWORD=$password

# wait_file FILE: until it exists (5 s at most).
wait_file() {
  for _ in $(seq 100); do [[ -s $1 ]] && return 0; sleep 0.05; done
  echo "no $1" >&2
  return 1
}

# serve BIN NAME ARGS...: a card of the build BIN seeded with `zepd log fill
# ARGS`, no session limit, served on loopback; sets `port`.
serve() {
  local bin=$1 name=$2; shift 2
  local dir=$work/$name
  "$bin/zepd" init --state "$dir" --platform korva3 --admin-password-file "$work/password" >/dev/null 2>&1
  (($#)) && "$bin/zepd" log fill --state "$dir" "$@" >/dev/null
  for o in cfgSsnMgtMaxSessions cfgSsnMgtMaxSessionsPerUser; do
    ZEP_LOCAL_STATE=$dir "$bin/zepctl" config -g cfgSessionManagement -o "$o" 0 >/dev/null || true
  done
  if [[ $name == users* ]]; then
    for i in $(seq 2 16); do
      ZEP_LOCAL_STATE=$dir "$bin/zepctl" config -g cfgUserAdmin -i "$i" -o cfgUserAdminUserName "user$i" >/dev/null
    done
  fi
  "$bin/zepd" serve --state "$dir" --listen 127.0.0.1:0 --port-file "$dir.port" 2>"$dir.serve.log" &
  pids+=($!)
  wait_file "$dir.port"
  port=$(cat "$dir.port")
}

# via KIND RTT PORT: the port to use for RTT ms (a proxy for RTT > 0); sets `via_port`.
via() {
  local kind=$1 rtt=$2 target=$3
  if ((rtt == 0)); then via_port=$target; return; fi
  local file=$work/proxy.$kind.$rtt.$target
  if [[ ! -s $file ]]; then
    "$proxy" "$kind" "$rtt" "$target" "$file" &
    pids+=($!)
    wait_file "$file"
  fi
  via_port=$(cat "$file")
}

# runs_for RTT EXPECTED_ROUND_TRIPS: how many timed runs (fewer when long).
runs_for() { awk -v r="$1" -v n="$2" 'BEGIN { t = 5 + r * n; k = int(3000 / t); print (k < 2) ? 2 : (k > 10) ? 10 : k }'; }

declare -A ms trips
# time_one KEY RTT EXPECTED COMMAND...: the median wall ms of hyperfine runs.
time_one() {
  local key=$1 rtt=$2 n; n=$(runs_for "$2" "$3"); shift 3
  hyperfine -N -i -w 1 -r "$n" --export-json "$work/$key.json" "$(printf '%q ' "$@")" >/dev/null 2>&1 || true
  ms[$key]=$(jq '.results[0].median * 1000' "$work/$key.json" 2>/dev/null || echo 0)
}

builds=(after)
declare -A bin_of=([after]=$build/bin)
[[ -n $before ]] && { builds=(before after); bin_of[before]=$before/bin; }

declare -A port_of
for b in "${builds[@]}"; do
  serve "${bin_of[$b]}" "sysinfo.$b"; port_of[sysinfo.$b]=$port
  serve "${bin_of[$b]}" "sel.$b" --sel 1000; port_of[sel.$b]=$port
  serve "${bin_of[$b]}" "users.$b"; port_of[users.$b]=$port
  for c in sysinfo sel users; do
    "${bin_of[$b]}/zepctl" -r "127.0.0.1:${port_of[$c.$b]}" -u root getsysinfo >/dev/null 2>&1  # pins
  done
  "${bin_of[$b]}/zepctl" -r "127.0.0.1:${port_of[users.$b]}" -u root getconfig -f "$work/users.$b.ini" >/dev/null
done

# The zepctl commands: key, card, expected round trips (for the run count), arguments.
commands=(
  "sysinfo|sysinfo|8|getsysinfo"
  "sel|sel|12|getsel"
  "getconfig|users|100|getconfig -f @INI@"
  "config|users|640|config -f @INI@"
)
labels=([0]="zepctl -r getsysinfo" [1]="zepctl -r getsel, 1,000 records" [2]="zepctl -r getconfig -f, 16 users"
        [3]="zepctl -r config -f of that file")

echo "measuring at ${rtts// /, } ms ..." >&2
for rtt in $rtts; do
  for i in "${!commands[@]}"; do
    IFS='|' read -r key card expect args <<<"${commands[$i]}"
    for b in "${builds[@]}"; do
      via tcp "$rtt" "${port_of[$card.$b]}"
      # shellcheck disable=SC2206
      argv=(${args//@INI@/$work/$card.$b.ini})
      cmd=("${bin_of[$b]}/zepctl" -r "127.0.0.1:$via_port" -u root "${argv[@]}")
      time_one "$key.$b.$rtt" "$rtt" "$expect" "${cmd[@]}"
      if ((rtt == 0)); then
        trips[$key.$b]=$(ZEP_STATS=1 "${cmd[@]}" 2>&1 >/dev/null </dev/null |
          sed -n 's/.*exchanges=\([0-9]*\).*handshakes=\([0-9]*\) logins=\([0-9]*\)\( round_trips=\([0-9]*\)\)\{0,1\}.*/\1 \2 \5/p')
      fi
    done
  done
done

# The peers against ipmi_sim (as bench/run.sh sets it up), through the UDP proxy.
peer_rows=()
peer_note="peers not measured"
if ((peers)) && command -v ipmi_sim >/dev/null && command -v ipmitool >/dev/null && command -v bmc-config >/dev/null; then
  bench_peer_sim "$password"
  if ipmitool -I lanplus -C 3 -H 127.0.0.1 -p "$simport" -U admin -P "$password" mc info >/dev/null 2>&1; then
    peer_note="peers against ipmi_sim (lanplus, cipher suite 3) through the UDP proxy"
    peers_list=(
      "mcinfo|ipmitool mc info|13|it mc info"
      "sellist|ipmitool sel list, 1,000 records|1000|it sel list"
      "checkout|bmc-config --checkout|200|bc --checkout"
    )
    for rtt in $rtts; do
      via udp "$rtt" "$simport"
      it=(ipmitool -I lanplus -C 3 -H 127.0.0.1 -p "$via_port" -U admin -P "$password")
      bc=(bmc-config -h "127.0.0.1:$via_port" -u admin -p "$password" --driver-type=LAN_2_0 -I 3 -W opensesspriv)
      for entry in "${peers_list[@]}"; do
        IFS='|' read -r key _ expect args <<<"$entry"
        read -r tool rest <<<"$args"
        # shellcheck disable=SC2206
        extra=($rest)
        if [[ $tool == it ]]; then cmd=("${it[@]}" "${extra[@]}"); else cmd=("${bc[@]}" "${extra[@]}"); fi
        time_one "$key.peer.$rtt" "$rtt" "$expect" "${cmd[@]}"
      done
    done
    for entry in "${peers_list[@]}"; do
      IFS='|' read -r key label _ _ <<<"$entry"
      peer_rows+=("$key|$label")
    done
  else
    peer_note="peers not measured: ipmi_sim did not answer"
  fi
fi

derived() {  # KEY: round trips from the lowest and the highest RTT
  local lo hi
  read -r lo hi < <(tr ' ' '\n' <<<"$rtts" | sort -n | sed -n '1p;$p' | paste -sd' ')
  awk -v a="${ms[$1.$lo]:-0}" -v b="${ms[$1.$hi]:-0}" -v l="$lo" -v h="$hi" \
    'BEGIN { if (h > l && b > 0) printf "%.1f", (b - a) / (h - l); else printf "n/a" }'
}

{
  echo "## Round trips (bench/latency.sh)"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, commit $(git -C "$root" rev-parse --short HEAD)$([[ -n $before ]] && echo ", before = $before"). $peer_note."
  echo "Median wall ms at each round trip; \"round trips\" = (t(max) - t(min)) / (max - min rtt);"
  echo "ZEP_STATS: exchanges, handshakes, round_trips counted by the library (before: no such count)."
  echo
  header="| Command |"; rule="|---|"
  for rtt in $rtts; do header+=" $rtt ms |"; rule+="---:|"; done
  echo "$header round trips | ZEP_STATS ex/hs/rt |"
  echo "$rule---:|---|"
  for i in "${!commands[@]}"; do
    IFS='|' read -r key _ _ _ <<<"${commands[$i]}"
    for b in "${builds[@]}"; do
      line="| ${labels[$i]}$([[ -n $before ]] && echo ", $b") |"
      for rtt in $rtts; do line+=" $(printf '%.1f' "${ms[$key.$b.$rtt]:-0}") |"; done
      read -r ex hs rt <<<"${trips[$key.$b]:-- - -}"
      echo "$line $(derived "$key.$b") | ${ex:--}/${hs:--}/${rt:--} |"
    done
  done
  for r in "${peer_rows[@]}"; do
    IFS='|' read -r key label <<<"$r"
    line="| peer: $label |"
    for rtt in $rtts; do line+=" $(printf '%.1f' "${ms[$key.peer.$rtt]:-0}") |"; done
    echo "$line $(derived "$key.peer") | |"
  done
} >"$work/latency.md"
mkdir -p "$here/results"
cp "$work/latency.md" "$here/results/latency.md"
cat "$work/latency.md"
