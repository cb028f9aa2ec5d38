#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package from a configured build folder, checks it with
# lintian (errors fail), installs it with apt on this machine, runs the
# installed zepctl from /usr/bin and removes the package again.
#
#   scripts/package-smoke.sh [BUILD_DIR]      (default: build; run as root)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=${1:-build}

fail() { echo "package-smoke: $*" >&2; exit 1; }
step() { echo "package-smoke: $*"; }

[[ $(id -u) == 0 ]] || fail "run as root: it installs the package"
[[ -f $build/CMakeCache.txt ]] || fail "$build is not a configured build folder"

# The package target builds what is not built yet (in CI, nothing).
rm -f "$build"/zepctl_*.deb
cmake --build "$build" --target package -j"$(nproc)" >"$build/package-smoke.log" 2>&1 ||
  { tail -30 "$build/package-smoke.log" >&2; fail "building the package failed"; }
shopt -s nullglob
debs=("$build"/zepctl_*.deb)
((${#debs[@]} == 1)) || fail "expected one zepctl_*.deb in $build, found ${#debs[@]}"
deb=$(realpath "${debs[0]}")
step "built $(basename "$deb")"

lintian --fail-on error --suppress-tags binary-has-unneeded-section "$deb" ||
  fail "lintian found errors"

export DEBIAN_FRONTEND=noninteractive
# A copy left by an earlier run would make apt skip the same version.
if dpkg-query -W -f='${Status}' zepctl 2>/dev/null | grep -q "install ok installed"; then
  apt-get purge -y -qq -o DPkg::Lock::Timeout=300 zepctl >/dev/null
fi
had_state_dir=no
[[ -d /var/lib/zep ]] && had_state_dir=yes

state=$(mktemp -d)
cleanup() {
  apt-get purge -y -qq -o DPkg::Lock::Timeout=300 zepctl >/dev/null 2>&1 || true
  [[ $had_state_dir == no ]] && rm -rf /var/lib/zep
  rm -rf "$state"
}
trap cleanup EXIT

apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >"$state/apt.log" 2>&1 || { cat "$state/apt.log" >&2; fail "apt could not install $deb"; }
step "installed"

[[ -x /usr/bin/zepctl && -x /usr/bin/zepd ]] || fail "zepctl or zepd missing from /usr/bin"
mode=$(stat -c '%a %U:%G' /var/lib/zep)
if [[ $had_state_dir == no ]]; then
  [[ $mode == "700 root:root" ]] || fail "/var/lib/zep is $mode, not 700 root:root"
fi

# No RUNPATH or RPATH entry of an installed ELF file is empty (the working
# directory) or relative to the working directory.
check_search_paths() {
  local file=$1 path entry
  while IFS= read -r path; do
    [[ -n $path && $path != :* && $path != *: && $path != *::* ]] ||
      fail "$file has an empty entry in its library search path [$path]"
    IFS=: read -ra entries <<<"$path"
    for entry in "${entries[@]}"; do
      [[ $entry == '$ORIGIN'* || $entry == /* ]] ||
        fail "$file has a relative entry '$entry' in its library search path [$path]"
    done
  done < <(readelf -d "$file" | sed -n 's/.*Library r\(un\)\{0,1\}path: \[\(.*\)\]$/\2/p')
}
elf_files=0
while IFS= read -r file; do
  [[ -f $file && ! -L $file ]] || continue
  [[ $(head -c 4 "$file" | od -An -tx1 | tr -d ' ') == 7f454c46 ]] || continue
  check_search_paths "$file"
  elf_files=$((elf_files + 1))
done < <(dpkg-query -L zepctl)
((elf_files >= 4)) || fail "expected zepctl, zepd and two libraries among the ELF files, found $elf_files"
step "no empty or relative library search path in $elf_files ELF files"

# The installed programs and libraries only: nothing from the build tree.
unset LD_LIBRARY_PATH LD_PRELOAD
cd /
version=$(/usr/bin/zepctl version) || fail "zepctl version exited $?"
grep -q "^zepctl version [0-9]" <<<"$version" || fail "zepctl version printed: $version"
loaded=$(LD_DEBUG=libs /usr/bin/zepctl version 2>&1 >/dev/null | grep -o '/[^ ]*libzepctlxt4\.so\.6' | xargs -r realpath | sort -u)
[[ $loaded == /usr/lib/*/libzepctlxt4.so.6 ]] || fail "zepctl loaded its extension from '$loaded'"

# The local card: the default state folder on a machine that had none, else
# a private one, so a card already there is left alone.
env=()
[[ $had_state_dir == yes ]] && env=(ZEP_LOCAL_STATE="$state/local")
sysinfo=$(env "${env[@]}" /usr/bin/zepctl getsysinfo) || fail "zepctl getsysinfo exited $?"
grep -q "Firmware Version" <<<"$sysinfo" || fail "zepctl getsysinfo printed: $sysinfo"
step "zepctl version and getsysinfo work from /usr/bin"

# The TLS module is shipped beside libzep4, and a local card needs neither it
# nor OpenSSL; a certificate made on the local card loads it from there.
module=$(dpkg-query -L zepctl | grep '/libzep4-tls\.so\.6$' || true)
[[ -n $module && -f $module ]] || fail "the package lacks libzep4-tls.so.6"
tls=$(env "${env[@]}" LD_DEBUG=libs /usr/bin/zepctl getsysinfo 2>&1 >/dev/null | grep -c 'calling init: .*lib\(ssl\|crypto\|zep4-tls\)' || true)
[[ $tls == 0 ]] || fail "a local getsysinfo loaded OpenSSL or the TLS module"
loaded=$(env "${env[@]}" LD_DEBUG=libs /usr/bin/zepctl sslcsrgen -g 2>&1 >/dev/null |
  sed -n 's/.*calling init: \(.*libzep4-tls\.so\.6\)$/\1/p' | xargs -r realpath | sort -u)
[[ $loaded == "$(realpath "$module")" ]] || fail "sslcsrgen loaded the TLS module from '$loaded'"
step "the TLS module is shipped and loaded only when needed"

# The transfer module (libcurl) is shipped too, and neither a local card nor
# a certificate loads it or libcurl.
transfer=$(dpkg-query -L zepctl | grep '/libzep4-transfer\.so\.6$' || true)
[[ -n $transfer && -f $transfer ]] || fail "the package lacks libzep4-transfer.so.6"
curl=$(env "${env[@]}" LD_DEBUG=libs /usr/bin/zepctl sslcsrgen -g 2>&1 >/dev/null | grep -c 'calling init: .*lib\(curl\|zep4-transfer\)' || true)
[[ $curl == 0 ]] || fail "sslcsrgen loaded libcurl or the transfer module"
step "the transfer module is shipped and loaded only for mail and TFTP"

for f in /usr/share/man/man1/zepctl.1.gz /usr/share/man/man8/zepd.8.gz \
  /usr/share/bash-completion/completions/zepctl /usr/share/bash-completion/completions/zepd \
  /usr/lib/systemd/system/zepd@.service /etc/default/zepd; do
  [[ -f $f ]] || fail "$f missing"
done

# The documentation zepd(8) points to: the README and every guide, laid out
# as in the source tree, with Debian's copyright and changelog.
doc=/usr/share/doc/zepctl
guides=0
for f in "$source_dir"/docs/*.md; do
  cmp -s "$f" "$doc/docs/${f##*/}" || fail "$doc/docs/${f##*/} missing or not the source's"
  guides=$((guides + 1))
done
for f in README.md copyright changelog.Debian.gz; do
  [[ -f $doc/$f ]] || fail "$doc/$f missing"
done
if [[ -d $source_dir/docs/json ]]; then
  diff -r "$source_dir/docs/json" "$doc/docs/json" >/dev/null || fail "$doc/docs/json differs from docs/json"
fi
step "$doc holds the README and $guides guides"

# --json and its documentation.
json=$(/usr/bin/zepctl --json version) || fail "zepctl --json version exited $?"
grep -q '"data":{"version":"[0-9]' <<<"$json" || fail "zepctl --json version printed: $json"
for f in $doc/docs/json.md $doc/docs/json/envelope.schema.json $doc/docs/json/getsel.schema.json; do
  [[ -f $f ]] || fail "$f missing"
done
step "zepctl --json works; its documentation and schemas are installed"

apt-get purge -y -qq -o DPkg::Lock::Timeout=300 zepctl >/dev/null
[[ ! -e /usr/bin/zepctl && ! -e /usr/lib/x86_64-linux-gnu/libzep4.so.6 ]] || fail "purge left files behind"
step "removed; package smoke test passed"
