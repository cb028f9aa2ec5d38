#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what the fuzz targets need beyond install-deps.sh: clang and its
# libFuzzer/sanitizer runtimes (Debian, as root).
set -euo pipefail
packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
