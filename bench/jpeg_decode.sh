#!/usr/bin/env bash
# Decoding the 1024 x 768 main background, in one run: the picture decoder's portable part
# (JPEG to rows of a 24-bit bitmap, handed out by a provider as the window's DIB section
# hands them out) must cost no more than 1.05 times the JPEG library's
# bare decode of the same file into one scratch row, the least a decoder on that library
# can cost. Each is timed over many decodes in one process; batches of the two take turns
# so that both meet the same machine, and the median of the ratios of the two batches of
# each turn is compared, processor time per decode (the machine is shared: elapsed time
# measures the other work on it too, and its speed jumps between states that last longer
# than a turn; the ratio of one turn's two batches cancels them). The ratio of the two
# medians is printed beside it.
# Each process decodes once before it is timed: the first decode touches the fresh pages
# of the bitmap (2.25 MiB here), which costs the same whoever fills them. The window pays
# that for every picture, as each gets a new section; it is the bitmap's memory, not the
# decoding, so the timed decodes write into the bitmap the first one made. The first
# decode's time, and what touching a fresh bitmap of that size costs alone, are printed
# apart, for the record.
# Beside it, for the record, libjpeg-turbo's own djpeg decoding the file to a 24-bit BMP
# (elapsed time per run, each writing its BMP to /dev/null, best of a few batches).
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
batches=${JICHUAN_BENCH_BATCHES:-9}
if ! [[ "$batches" =~ ^[1-9][0-9]*$ ]]; then
  echo "JICHUAN_BENCH_BATCHES must be a whole number of turns, at least 1" >&2
  exit 2
fi
djpeg_batches=3

# A figure the bench did not print ends the run: nothing may pass unmeasured.
field() {
  local value
  value=$(sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2")
  if ! awk -v v="$value" 'BEGIN { exit !(v + 0 > 0) }'; then
    echo "no $1 in: $2" >&2
    exit 1
  fi
  echo "$value"
}
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

decoder_times=()
library_times=()
turn_ratios=()
decoder_firsts=()
library_firsts=()
fresh_bitmaps=()
for round in $(seq "$batches"); do
  # Which goes first turns too.
  if [ $((round % 2)) -eq 1 ]; then order="decoder library"; else order="library decoder"; fi
  for mode in $order; do
    line=$("$bench" "$mode" "$picture" "$count")
    ms=$(field per_decode_cpu_ms "$line")
    first=$(field first_decode_cpu_ms "$line")
    if [ "$mode" = decoder ]; then
      decoder_times+=("$ms")
      decoder_firsts+=("$first")
      fresh_bitmaps+=("$(field fresh_bitmap_cpu_ms "$line")")
    else
      library_times+=("$ms")
      library_firsts+=("$first")
    fi
  done
  turn_ratios+=("$(awk -v a="${decoder_times[-1]}" -v b="${library_times[-1]}" 'BEGIN { printf "%.4f", a / b }')")
done
decoder=$(median "${decoder_times[@]}")
library=$(median "${library_times[@]}")

djpeg_best=""
for _ in $(seq "$djpeg_batches"); do
  start=$(date +%s%N)
  for _ in $(seq "$count"); do djpeg -bmp -outfile /dev/null "$picture"; done
  end=$(date +%s%N)
  ms=$(awk -v a="$start" -v b="$end" -v n="$count" 'BEGIN { printf "%.3f", (b - a) / 1e6 / n }')
  if [ -z "$djpeg_best" ] || smaller "$ms" "$djpeg_best"; then djpeg_best=$ms; fi
done

turns_median=$(median "${turn_ratios[@]}")
ratio=$(awk -v r="$turns_median" 'BEGIN { printf "%.3f", r }')
medians_ratio=$(awk -v a="$decoder" -v b="$library" 'BEGIN { printf "%.3f", a / b }')
# The unrounded median is what is compared.
ok=$(awk -v r="$turns_median" 'BEGIN { print (r + 0 > 0 && r <= 1.05) ? "yes" : "NO" }')
printf 'picture: %s  (load average %s)\n' "$picture" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'picture decoder, per decode:  %8.3f ms processor time (batches: %s)\n' "$decoder" "${decoder_times[*]}"
printf 'library alone, per decode:    %8.3f ms processor time (batches: %s)\n' "$library" "${library_times[*]}"
printf 'first decode of a process:    %8.3f ms decoder, %.3f ms library alone (median; not compared)\n' \
  "$(median "${decoder_firsts[@]}")" "$(median "${library_firsts[@]}")"
fresh=$(median "${fresh_bitmaps[@]}")
printf 'a fresh bitmap, written once: %8.3f ms processor time, no decoding (median; not compared)\n' "$fresh"
printf 'a picture as the window pays:  %7.3f ms: a decode and a fresh bitmap (at least; not compared)\n' \
  "$(awk -v a="$decoder" -v b="$fresh" 'BEGIN { printf "%.3f", a + b }')"
printf 'djpeg -bmp, per run:          %8.3f ms elapsed (for the record)\n' "$djpeg_best"
printf 'ratio of the medians:         %8s (for the record)\n' "$medians_ratio"
printf 'decoder / library alone = %s, the median of the turns (at most 1.05: %s; turns: %s)\n' "$ratio" "$ok" \
  "${turn_ratios[*]}"
[ "$ok" = yes ]
