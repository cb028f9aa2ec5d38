#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Two admin hosts driving one fleet: two sshd instances on loopback ports
# (keys made here, in a temporary folder; StrictModes, key logins only), and
# GNU parallel --sshlogin sending each job to one of them. The password and
# the fleet's CA go to each host once (--basefile); every backup made on a
# host comes back (--return), and a restore sends each card's file there
# (--transferfile). The joblog names the host of every job.
#
#   bench/fleet-ssh.sh [build-dir] [count] [jobs-per-host]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
count=${2:-1000}
jobs=${3:-64}
PATH=$build/bin:$PATH
# sshd's StrictModes refuses keys under a folder others may write (/tmp):
# the folder is made in the build tree.
work=$(mktemp -d "$build/fleet-ssh.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "${KEEP:-}" ] && echo "work: $work"
cd "$work"
umask 077
echo 'Fleet-ssh-pw-12' > pw

zepd fleet init --dir fleet --count "$count" --addresses 127.21.0.1 --platforms korva3,korva4,pelo \
  --admin-password-file pw >/dev/null
zepd serve --fleet fleet --latency 20ms --jitter 5ms 2>serve.log &
pids+=($!)
until [ -s fleet/serving ]; do sleep 0.05; done

# The admin hosts: an sshd each on a free loopback port.
ssh-keygen -q -t ed25519 -N '' -f client_key
cp client_key.pub authorized_keys
mkdir -p /run/sshd
: > known_hosts
hosts=()
for n in 1 2; do
  ssh-keygen -q -t ed25519 -N '' -f "host${n}_key"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat > "sshd${n}.conf" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host${n}_key
AuthorizedKeysFile $work/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
StrictModes yes
UsePAM no
PermitRootLogin prohibit-password
PidFile $work/sshd${n}.pid
MaxStartups 200:30:400
MaxSessions 200
CONF
  /usr/sbin/sshd -D -e -f "sshd${n}.conf" 2>"sshd${n}.log" &
  pids+=($!)
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "host${n}_key.pub")" >> known_hosts
  cat >> ssh_config <<CONF
Host admin$n
  HostName 127.0.0.1
  Port $port
  User root
  IdentityFile $work/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  StrictHostKeyChecking yes
  ControlMaster auto
  ControlPath $work/cm-%r@%h:%p
  ControlPersist 60
CONF
  hosts+=("$jobs/admin$n")
  tries=0
  until ssh -F ssh_config "admin$n" true 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "admin$n does not take the key:"; cat "sshd${n}.log"; exit 1; }
    sleep 0.1
  done
done
logins=$(IFS=,; echo "${hosts[*]}")

# What every job finds on its host: the password and the CA (sent once per
# host), zepctl on PATH.
remote="export PATH=$build/bin:\$PATH ZEPCTL_PASSWORD_FILE=\$PWD/pw ZEP_CA_FILE=\$PWD/fleet/ca.crt;"
common=(--ssh "ssh -F $work/ssh_config" --sshlogin "$logins" --basefile pw --basefile fleet/ca.crt
        --timeout 120 --retries 3)

mkdir -p backups
start=$(date +%s.%N)
parallel "${common[@]}" --joblog backup.log --return 'backups/{}.cfg' --cleanup \
  "$remote mkdir -p backups && zepctl -r {} -u root getconfig -f backups/{}.cfg" :::: fleet/hosts >/dev/null
end=$(date +%s.%N)
returned=$(ls backups | wc -l)
echo "backup over ssh: $count cards in $(echo "$end - $start" | bc) s, $returned backups returned"
awk -F'\t' 'NR > 1 {jobs[$2]++; if ($7 != 0) bad++} END {for (h in jobs) print "  " h ": " jobs[h] " jobs"; print "  failed: " bad + 0}' backup.log
[ "$(($(wc -l < backup.log) - 1))" -ge "$count" ] || { echo "joblog incomplete"; exit 1; }
[ "$returned" -eq "$count" ] || { echo "backups missing"; exit 1; }

start=$(date +%s.%N)
parallel "${common[@]}" --joblog restore.log --transferfile 'backups/{}.cfg' --cleanup \
  "$remote zepctl -r {} -u root config -f backups/{}.cfg" :::: fleet/hosts >/dev/null
end=$(date +%s.%N)
echo "restore over ssh: $count cards in $(echo "$end - $start" | bc) s," \
  "failed $(awk -F'\t' 'NR > 1 && $7 != 0' restore.log | wc -l)"
