#!/usr/bin/env bash
# Decoding the 1024 x 768 main background, in one run: the picture decoder's portable part
# (JPEG to rows of a 24-bit bitmap) must cost no more than 1.3 times libjpeg-turbo's own
# djpeg decoding the same file to a 24-bit BMP. The decoder is timed over many decodes in
# one process, djpeg over as many runs of its own (each writing its BMP to /dev/null); the
# best of three batches counts for each. The JPEG library's bare decode into one scratch
# row is shown beside them, as the least a decoder on that library can cost.
#
#   bench/jpeg_decode.sh            (builds build/bench: Release, no sanitizers)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${JICHUAN_BENCH_BUILD:-$root/build/bench}"
picture="${1:-$root/resources/pictures/main-background.jpg}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DJICHUAN_TESTS=OFF -DJICHUAN_BENCH=ON >/dev/null
cmake --build "$build" --target jpeg_decode_bench >/dev/null
bench="$build/bench/jpeg_decode_bench"
count=100
batches=3

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# best_in_process MODE: the fewest milliseconds per decode over $batches batches.
best_in_process() {
  local best="" line ms
  for _ in $(seq "$batches"); do
    line=$("$bench" "$1" "$picture" "$count")
    ms=$(field per_decode_ms "$line")
    if [ -z "$best" ] || smaller "$ms" "$best"; then best=$ms; fi
  done
  echo "$best"
}

djpeg_best=""
for _ in $(seq "$batches"); do
  start=$(date +%s%N)
  for _ in $(seq "$count"); do djpeg -bmp -outfile /dev/null "$picture"; done
  end=$(date +%s%N)
  ms=$(awk -v a="$start" -v b="$end" -v n="$count" 'BEGIN { printf "%.3f", (b - a) / 1e6 / n }')
  if [ -z "$djpeg_best" ] || smaller "$ms" "$djpeg_best"; then djpeg_best=$ms; fi
done
decoder=$(best_in_process decoder)
library=$(best_in_process library)

ratio=$(awk -v a="$decoder" -v b="$djpeg_best" 'BEGIN { printf "%.2f", a / b }')
floor=$(awk -v a="$decoder" -v b="$library" 'BEGIN { printf "%.2f", a / b }')
ok=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.3) ? "yes" : "NO" }')
printf 'picture: %s\n' "$picture"
printf 'djpeg -bmp, per run:          %8.3f ms\n' "$djpeg_best"
printf 'picture decoder, per decode:  %8.3f ms\n' "$decoder"
printf 'library alone, per decode:    %8.3f ms\n' "$library"
printf 'decoder / djpeg = %s (at most 1.3: %s); decoder / library alone = %s\n' "$ratio" "$ok" "$floor"
[ "$ok" = yes ]
