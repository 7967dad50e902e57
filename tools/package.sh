#!/usr/bin/env bash
# Builds the release zip: the editor and the command-line tool for x64 and x86 Windows, a
# README in Chinese and English, and their SHA-256 sums. Usage: tools/package.sh [OUTPUT_DIR]
# (default build/release); prints the zip's path last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build/release}" && cd "${1:-$root/build/release}" && pwd)
cd "$root"
"$root/tools/setup.sh"

for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target jichuan jichuan-save
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/win64/CMakeCache.txt")
[ -n "$version" ] || { echo "package: no project version in build/win64" >&2; exit 1; }

name="jichuan-$version"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/x64" "$stage/$name/x86"
cp build/win64/ui/jichuan.exe build/win64/cli/jichuan-save.exe "$stage/$name/x64/"
cp build/win32/ui/jichuan.exe build/win32/cli/jichuan-save.exe "$stage/$name/x86/"
# Notepad on Windows 7 needs the byte-order mark to read UTF-8, and CR LF line ends.
{ printf '\xef\xbb\xbf'; sed -e "s/@VERSION@/$version/" -e 's/$/\r/' resources/release/README.txt; } \
  >"$stage/$name/README.txt"
(cd "$stage/$name" && sha256sum x64/jichuan.exe x64/jichuan-save.exe x86/jichuan.exe x86/jichuan-save.exe \
  README.txt >SHA256SUMS.txt)

zip="$out/$name.zip"
rm -f "$zip"
(cd "$stage" && python3 -m zipfile -c "$zip" "$name")
echo "package: $zip"
