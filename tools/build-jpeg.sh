#!/usr/bin/env bash
# Builds the JPEG library for the two Windows targets from Debian's source package
# of libjpeg-turbo, once; the result stays in build/third-party.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
third_party="$root/build/third-party"
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

have_all=1
for target in win64 win32; do
  [ -f "$third_party/jpeg-$target/lib/libjpeg.a" ] || have_all=0
done
[ "$have_all" = 1 ] && exit 0

mkdir -p "$third_party"
source_dir=$(find "$third_party" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
if [ -z "$source_dir" ]; then
  # Source entries may be missing on a fresh machine: add a list beside the system's with the
  # same mirrors and suites as its binary entries for this release.
  list=/etc/apt/sources.list.d/jichuan-source.sources
  if [ -f "$list" ] || ! apt-get source --print-uris libjpeg-turbo >/dev/null 2>&1; then
    derived=$(python3 "$root/tools/source-entries.py" --skip "$list")
    [ -n "$derived" ] || { echo "setup: no Debian binary entries in /etc/apt to take source entries from" >&2; exit 1; }
    if [ "$(cat "$list" 2>/dev/null)" != "$derived" ]; then
      echo "setup: enabling Debian source packages in $list"
      printf '%s\n' "$derived" | as_root tee "$list" >/dev/null
      as_root apt-get update -qq
    fi
  fi
  (cd "$third_party" && apt-get source -qq libjpeg-turbo >/dev/null 2>&1)
  source_dir=$(find "$third_party" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
  [ -n "$source_dir" ] || { echo "setup: could not unpack libjpeg-turbo's source package" >&2; exit 1; }
fi

for target in win64 win32; do
  [ -f "$third_party/jpeg-$target/lib/libjpeg.a" ] && continue
  case $target in
    win64) triplet=x86_64-w64-mingw32; processor=AMD64 ;;
    win32) triplet=i686-w64-mingw32; processor=X86 ;;
  esac
  echo "setup: building the JPEG library for $target"
  cmake -S "$source_dir" -B "$third_party/jpeg-build-$target" -G "Unix Makefiles" \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=$processor \
    -DCMAKE_C_COMPILER=$triplet-gcc-posix -DCMAKE_RC_COMPILER=$triplet-windres \
    -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=OFF \
    -DCMAKE_INSTALL_PREFIX="$third_party/jpeg-$target" >/dev/null
  cmake --build "$third_party/jpeg-build-$target" --target jpeg-static -j"$(nproc)" >/dev/null
  mkdir -p "$third_party/jpeg-$target/lib" "$third_party/jpeg-$target/include"
  cp "$third_party/jpeg-build-$target/libjpeg.a" "$third_party/jpeg-$target/lib/libjpeg.a"
  cp "$source_dir"/jpeglib.h "$source_dir"/jmorecfg.h "$source_dir"/jerror.h \
     "$third_party/jpeg-build-$target"/jconfig.h "$third_party/jpeg-$target/include/"
done
