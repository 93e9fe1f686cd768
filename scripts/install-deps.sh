#!/usr/bin/env bash
# Installs what Ombrix needs to build, test and run on Debian 12 (runs as root),
# GNU as and objdump (binutils), which the tests and benchmarks compare with,
# and what the checking loader beside the source tree needs (python3 with Unicorn).
set -euo pipefail

packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev qt6-base-dev qt6-translations-l10n libunicorn-dev libcapstone-dev binutils xvfb xauth desktop-file-utils python3-unicorn)
wine_packages=(wine wine32:i386)

missing=()
for p in "${packages[@]}" "${wine_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
