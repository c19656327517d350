#!/usr/bin/env bash
# Installs what building and testing Quibex needs on Debian 12, when missing.
set -euo pipefail

packages=(cmake make g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 wine wine64 googletest xvfb xauth xdotool python3)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}; run this as root to install them." >&2
  exit 1
fi
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
