#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what building and testing zepctl needs (Debian, as root).
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsqlite3-dev libssl-dev libcurl4-openssl-dev
  libgtest-dev googletest
  openssl util-linux tmux
  tftpd-hpa
  parallel jq lintian dpkg-dev
  openssh-server openssh-client rsync
  nlohmann-json3-dev python3-jsonschema
  prometheus libcpp-httplib-dev libyaml-cpp-dev
  clang-format clang-tidy
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
