#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, then prepares
# the Windows-side pieces in the build tree (JPEG library for both targets, Wine prefix).
# Quick and silent when everything is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  cmake make g++ clang python3 ninja-build
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 fonts-wine xvfb xauth x11-utils xdotool imagemagick fonts-wqy-zenhei
  googletest libjpeg62-turbo-dev libjpeg-turbo-progs dpkg-dev nasm
  # The portable core at 32 bits, run through the user-mode emulator.
  g++-multilib qemu-user-static libjpeg62-turbo-dev:i386
)
# The 32-bit JPEG library is another architecture's package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$root/tools/build-jpeg.sh"
"$root/tools/wine-prefix.sh"
