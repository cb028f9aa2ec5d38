# SPDX-License-Identifier: Apache-2.0
# What the bench scripts share; sourced by them, never run.

# bench_work: a scratch directory in $work, removed at exit together with
# every background process whose pid is in the array $pids or in $server_pid.
bench_work() {
  work=$(mktemp -d)
  pids=()
  server_pid=
  trap bench_cleanup EXIT
}

bench_cleanup() {
  local p
  for p in "${pids[@]}" ${server_pid:-}; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}" ${server_pid:-}; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}

# bench_peer_sim PASSWORD: starts ipmi_sim on a random loopback port with an
# admin of that password and a SEL of 1,000 records (the first start fills
# it, kept in its state directory; the second serves it). Sets $sim (its
# folder) and $simport, and adds its pid to $pids.
bench_peer_sim() {
  local password=$1 mc
  sim=$work/ipmi_sim
  mkdir -p "$sim/state"
  simport=$((20000 + RANDOM % 20000))
  cat >"$sim/lan.conf" <<CONF
name "bench"
set_working_mc 0x20
  startlan 1
    addr 127.0.0.1 $simport
    priv_limit admin
    allowed_auths_callback none md2 md5 straight
    allowed_auths_user none md2 md5 straight
    allowed_auths_operator none md2 md5 straight
    allowed_auths_admin none md2 md5 straight
    guid a123456789abcdefa123456789abcdef
  endlan
user 2 true "admin" "$password" admin 10 none md2 md5 straight
CONF
  mc='mc_setbmc 0x20
mc_add 0x20 0 no-device-sdrs 0x23 9 8 0x9f 0x1291 0xf02 persist_sdr
sel_enable 0x20 20000 0x0a'
  { echo "$mc"
    for _ in $(seq 1000); do echo "sel_add 0x20 2 0x00 0x00 0x00 0x00 0x20 0x00 0x04 0x01 0x30 0x01 0x52 0x00 0x00"; done
    echo 'quit'; } >"$sim/fill.emu"
  printf '%s\nmc_enable 0x20\n' "$mc" >"$sim/serve.emu"
  timeout 120 ipmi_sim -c "$sim/lan.conf" -f "$sim/fill.emu" -s "$sim/state" -n </dev/null >/dev/null 2>&1 || true
  ipmi_sim -c "$sim/lan.conf" -f "$sim/serve.emu" -s "$sim/state" -n </dev/null >"$sim/log" 2>&1 &
  pids+=($!)
  sleep 1
}
