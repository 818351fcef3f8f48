#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vantor need. Idempotent: only
# missing packages are installed. Without root (and without sudo) it says what to install.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  libx11-dev libpng-dev libjpeg-dev libtiff-dev libgif-dev libssl-dev libcpp-httplib-dev
  python3 attr
  python3-pyvisa-py python3-aiosmtpd
  sigrok-cli poppler-utils
  xvfb
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "setup: these Debian packages are needed and I cannot install them (not root, no sudo):" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
