#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Safe to run again: packages already present are not touched.
#   scripts/setup.sh           build and run
#   scripts/setup.sh --tests   also what the test suite uses, the
#                              sanitizer build and the fuzz targets included
#   scripts/setup.sh --fuzz    build and run, and the fuzz targets
set -euo pipefail

packages=(cmake g++ make pkg-config libmodbus-dev
          qt6-base-dev qt6-serialport-dev qt6-declarative-dev
          qt6-charts-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
          libqt6sql6-sqlite libqt6sql6-psql
          nlohmann-json3-dev libxkbcommon-dev libgl-dev fonts-wqy-microhei)
fuzz=(clang libclang-rt-14-dev llvm-14)
case "${1:-}" in
    --tests) packages+=(socat dpkg-dev procps xvfb xauth xdotool postgresql python3-pymodbus python3-serial python3-serial-asyncio "${fuzz[@]}") ;;
    --fuzz) packages+=("${fuzz[@]}") ;;
    "") ;;
    *) echo "usage: scripts/setup.sh [--tests|--fuzz]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
