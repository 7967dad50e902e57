#!/usr/bin/env bash
# FileInsertBytes and FileDeleteBytes on a 1 MiB and a 256 MiB file, in one run:
#  - peak resident memory must not grow with the file (difference under 1 MiB);
#  - on the 256 MiB file each must move the rest of the file at least 0.7 times as fast as
#    cp copies the same file on the same disk.
# Each splice works at position 0, so it moves the whole file; the best of three runs
# counts, for the splices and for cp alike. Files live in a folder of /tmp, removed after.
#
#   bench/file_splice.sh            (builds build/bench: Release, no sanitizers)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DJICHUAN_TESTS=OFF -DJICHUAN_BENCH=ON >/dev/null
cmake --build "$build" --target file_splice_bench >/dev/null
bench="$build/bench/file_splice_bench"

work=$(mktemp -d /tmp/jichuan-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
runs=3
inserted=50

# field NAME LINE: the value of NAME=value in a line of the bench program.
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

# best OPERATION FILE: runs the splice $runs times on fresh copies of FILE and prints
# "seconds moved_bytes peak_rss_kib" of the fastest run.
best() {
  local operation=$1 file=$2 line seconds best_line="" best_seconds=""
  for _ in $(seq "$runs"); do
    cp "$file" "$work/splice.bin"
    sync
    line=$("$bench" "$operation" "$work/splice.bin" 0 "$inserted")
    seconds=$(field seconds "$line")
    if [ -z "$best_seconds" ] || awk -v a="$seconds" -v b="$best_seconds" 'BEGIN { exit !(a < b) }'; then
      best_seconds=$seconds
      best_line=$line
    fi
  done
  echo "$best_seconds $(field moved_bytes "$best_line") $(field peak_rss_kib "$best_line")"
}

declare -A peak seconds moved
for mib in 1 256; do
  head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/original.bin"
  for operation in insert delete; do
    read -r s m p < <(best "$operation" "$work/original.bin")
    seconds[$operation.$mib]=$s
    moved[$operation.$mib]=$m
    peak[$operation.$mib]=$p
    printf '%-6s %3d MiB: %8.4f s, %10d bytes moved, peak RSS %6d KiB\n' "$operation" "$mib" "$s" "$m" "$p"
  done
done

# cp of the same 256 MiB file on the same disk, the best of $runs.
cp_best=""
for _ in $(seq "$runs"); do
  rm -f "$work/copy.bin"
  sync
  start=$(date +%s%N)
  cp "$work/original.bin" "$work/copy.bin"
  end=$(date +%s%N)
  s=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
  if [ -z "$cp_best" ] || awk -v a="$s" -v b="$cp_best" 'BEGIN { exit !(a < b) }'; then cp_best=$s; fi
done
size=$((256 * 1024 * 1024))
cp_rate=$(awk -v n="$size" -v s="$cp_best" 'BEGIN { printf "%.1f", n / s / 1048576 }')
printf 'cp     256 MiB: %8.4f s, %s MiB/s\n' "$cp_best" "$cp_rate"

verdict=0
for operation in insert delete; do
  rate=$(awk -v n="${moved[$operation.256]}" -v s="${seconds[$operation.256]}" 'BEGIN { printf "%.1f", n / s / 1048576 }')
  ratio=$(awk -v a="$rate" -v b="$cp_rate" 'BEGIN { printf "%.2f", a / b }')
  growth=$((peak[$operation.256] - peak[$operation.1]))
  speed_ok=$(awk -v r="$ratio" 'BEGIN { print (r >= 0.7) ? "yes" : "NO" }')
  memory_ok=$([ "$growth" -lt 1024 ] && echo yes || echo NO)
  printf '%-6s: %s MiB/s = %s x cp (at least 0.7: %s); peak RSS 256 MiB - 1 MiB = %d KiB (under 1024: %s)\n' \
    "$operation" "$rate" "$ratio" "$speed_ok" "$growth" "$memory_ok"
  [ "$speed_ok" = yes ] && [ "$memory_ok" = yes ] || verdict=1
done
exit $verdict
