#!/usr/bin/env bash
# The save editor's speed and memory targets, measured in one run on generated saves:
#  - AddItems with all 14 rows on a 64 MiB save takes at most 2.2 times one
#    FileInsertBytes of 50 bytes at the bag anchor of the same save (it moves the rest
#    of the file once, not once per record);
#  - FindBagAnchor scans a 256 MiB save whose bag lies at its end at least 0.9 times as
#    fast as `cat SAVE > /dev/null` reads it (the two take turns; the best of each counts);
#  - the peak resident memory of every operation is the same on a 1 MiB and a 256 MiB
#    save (a difference under 1 MiB);
#  - what guards an edit (the journal, the flush of the save and the read-back) costs
#    little: set (open with its backup, then store) takes at most 1.2 times and items
#    (open, then AddItems with all 14 rows) at most 1.3 times the same without them, on
#    a 1 MiB and a 256 MiB save, both at a save's first edit and at a later one. Beside it,
#    for the record and not as a target, the same against an edit whose only guard is the
#    save's flush: what the journal and the read-back add on top of putting the bytes on disk;
#  - a later AddItems of the same open, after a first that changed the number of records,
#    takes at most 1.2 times the same edit guarded only by the save's flush.
# Timings are the best of five (set and items: the median of runs that take turns), the file
# in the page cache; each splice runs on a fresh copy. Saves live in a folder of /tmp, removed afterwards.
#
#   bench/editor_bench.sh        (builds build/editor-bench: Release, no sanitizers)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/editor-bench"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DJICHUAN_TESTS=OFF -DJICHUAN_BENCH=ON >/dev/null
cmake --build "$build" --target editor_bench make-save >/dev/null
bench="$build/bench/editor_bench"
make_save="$build/cli/make-save"

work=$(mktemp -d /tmp/jichuan-editor-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
runs=5
paired_runs=${JICHUAN_BENCH_PAIRS:-7}

# field NAME LINE: the value of NAME=value in a line of the bench program.
field() { sed -n "s/.*$1=\([0-9.-]*\).*/\1/p" <<<"$2"; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# best OPERATION FILE [copy]: the fastest of $runs runs; with "copy" each on a fresh copy.
best() {
  local operation=$1 file=$2 copy=${3:-} line seconds best_line="" best_seconds=""
  for _ in $(seq "$runs"); do
    local target=$file
    rm -rf "$work/copy.bin.backups"
    if [ -n "$copy" ]; then
      cp "$file" "$work/copy.bin"
      sync
      target="$work/copy.bin"
    fi
    cat "$target" >/dev/null
    line=$("$bench" "$operation" "$target")
    seconds=$(field seconds "$line")
    if [ -z "$best_seconds" ] || smaller "$seconds" "$best_seconds"; then
      best_seconds=$seconds
      best_line=$line
    fi
  done
  echo "$best_line"
}

# timed OPERATION FILE [later]: one run on a fresh copy of FILE, in the page cache. With
# "later" the working folder of an earlier edit stays (the journal's file is reused from one
# edit of a save to the next); the copies and the history go, so that both runs do the same.
timed() {
  if [ "${3:-}" = later ] && [ -d "$work/copy.bin.backups/.work" ]; then
    find "$work/copy.bin.backups" -mindepth 1 -maxdepth 1 ! -name .work -exec rm -rf {} +
  else
    rm -rf "$work/copy.bin.backups"
  fi
  cp "$2" "$work/copy.bin"
  sync
  cat "$work/copy.bin" >/dev/null
  "$bench" "$1" "$work/copy.bin"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# timed_cat FILE: the seconds of one `cat FILE > /dev/null`, the file in the page cache.
timed_cat() {
  local start end
  start=$(date +%s.%N)
  cat "$1" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

echo "== generating saves"
"$make_save" "$work/64m.bin" --size 64M >/dev/null
"$make_save" "$work/1m.bin" --size 1M >/dev/null
"$make_save" "$work/256m.bin" --size 256M >/dev/null
"$make_save" "$work/1m-end.bin" --data-before-bag 1016K --size 1M >/dev/null
"$make_save" "$work/256m-end.bin" --data-before-bag 255M --size 256M >/dev/null
ls -l "$work"/*.bin | awk '{ print "  " $5 "  " $9 }'

failed=0
echo "== AddItems (14 rows) against one FileInsertBytes of 50 bytes, 64 MiB save"
add=$(best add "$work/64m.bin" copy)
insert=$(best insert "$work/64m.bin" copy)
ratio=$(awk -v a="$(field seconds "$add")" -v b="$(field seconds "$insert")" 'BEGIN { printf "%.3f", a / b }')
echo "  AddItems         $(field seconds "$add") s"
echo "  FileInsertBytes  $(field seconds "$insert") s"
echo "  ratio            $ratio (target at most 2.2)"
smaller "$ratio" 2.2000001 || failed=1

echo "== FindBagAnchor against cat, 256 MiB save with the bag at its end"
find="" cat_seconds="" find_times=() cat_times=()
cat "$work/256m-end.bin" >/dev/null
for _ in $(seq "$runs"); do
  line=$("$bench" find "$work/256m-end.bin")
  seconds=$(field seconds "$line")
  find_times+=("$seconds")
  if [ -z "$find" ] || smaller "$seconds" "$(field seconds "$find")"; then find=$line; fi
  seconds=$(timed_cat "$work/256m-end.bin")
  cat_times+=("$seconds")
  if [ -z "$cat_seconds" ] || smaller "$seconds" "$cat_seconds"; then cat_seconds=$seconds; fi
done
speed=$(awk -v f="$(field seconds "$find")" -v c="$cat_seconds" 'BEGIN { printf "%.3f", c / f }')
echo "  FindBagAnchor    $(field seconds "$find") s  ($(field anchor "$find"))  runs: ${find_times[*]}"
echo "  cat              $cat_seconds s  runs: ${cat_times[*]}"
echo "  speed            $speed of cat's (target at least 0.9; load average $(cut -d' ' -f1 /proc/loadavg))"
smaller 0.8999999 "$speed" || failed=1

echo "== set and items with journal, flush and read-back against the same without"
# The machine is shared: guarded, bare and flushed-only runs take turns (which goes first
# turns too), each on a fresh copy, and the medians are compared.
for edit in first later; do
echo "  -- $edit edit of a save ($([ $edit = first ] && echo 'no backup folder yet' || echo "an earlier edit's journal file kept"))"
for save in 1m 256m; do
  for operation in set items; do
    guarded_times=()
    bare_times=()
    flushed_times=()
    variants=("$operation" "$operation-bare" "$operation-flushed")
    for round in $(seq "$paired_runs"); do
      # Each variant goes first, second and third in turn.
      for step in 0 1 2; do
        variant=${variants[$(((round + step) % 3))]}
        seconds=$(field seconds "$(timed "$variant" "$work/$save.bin" "$edit")")
        case $variant in
          *-bare) bare_times+=("$seconds") ;;
          *-flushed) flushed_times+=("$seconds") ;;
          *) guarded_times+=("$seconds") ;;
        esac
      done
    done
    guarded=$(median "${guarded_times[@]}")
    bare=$(median "${bare_times[@]}")
    flushed=$(median "${flushed_times[@]}")
    limit=$([ "$operation" = set ] && echo 1.2 || echo 1.3)
    ratio=$(awk -v a="$guarded" -v b="$bare" 'BEGIN { printf "%.3f", a / b }')
    over_flushed=$(awk -v a="$guarded" -v b="$flushed" 'BEGIN { printf "%.3f", a / b }')
    printf "  %-5s %4s  guarded %s s  bare %s s  ratio %s (target at most %s)\n" "$operation" "$save" \
      "$guarded" "$bare" "$ratio" "$limit"
    printf "              flushed only %s s  guarded against it %s\n" "$flushed" "$over_flushed"
    echo "        guarded: ${guarded_times[*]}"
    echo "        bare:    ${bare_times[*]}"
    echo "        flushed: ${flushed_times[*]}"
    smaller "$ratio" "$limit"0000001 || failed=1
  done
done
done

echo "== a later AddItems of the same open (after a first that changed the count) against the same edit guarded by the save's flush alone"
# It backs the save up first, as the open did, so that a failed or cut edit puts the first
# add's bytes back and those bytes stay kept: a copy of the save that the flush-only edit
# does not make.
for save in 1m 256m; do
  guarded_times=()
  flushed_times=()
  for round in $(seq "$paired_runs"); do
    for step in 0 1; do
      if [ $(((round + step) % 2)) = 0 ]; then variant=items-again; else variant=items-again-flushed; fi
      seconds=$(field seconds "$(timed "$variant" "$work/$save.bin")")
      case $variant in
        *-flushed) flushed_times+=("$seconds") ;;
        *) guarded_times+=("$seconds") ;;
      esac
    done
  done
  guarded=$(median "${guarded_times[@]}")
  flushed=$(median "${flushed_times[@]}")
  ratio=$(awk -v a="$guarded" -v b="$flushed" 'BEGIN { printf "%.3f", a / b }')
  printf "  items %4s  later edit guarded %s s  flushed only %s s  ratio %s (target at most 1.2)\n" "$save" \
    "$guarded" "$flushed" "$ratio"
  echo "        guarded: ${guarded_times[*]}"
  echo "        flushed: ${flushed_times[*]}"
  smaller "$ratio" 1.2000001 || failed=1
done

echo "== peak resident memory (KiB), 1 MiB against 256 MiB"
for operation in open load find count add store; do
  small_file="$work/1m.bin"
  large_file="$work/256m.bin"
  if [ "$operation" = find ] || [ "$operation" = count ]; then
    small_file="$work/1m-end.bin"
    large_file="$work/256m-end.bin"
  fi
  cp "$small_file" "$work/copy.bin"
  small=$(field peak_rss_kib "$("$bench" "$operation" "$work/copy.bin")")
  cp "$large_file" "$work/copy.bin"
  large=$(field peak_rss_kib "$("$bench" "$operation" "$work/copy.bin")")
  rm -rf "$work/copy.bin.backups"
  difference=$((large - small))
  printf "  %-6s %8s %8s  difference %6s\n" "$operation" "$small" "$large" "$difference"
  [ "$difference" -lt 1024 ] || failed=1
done

if [ "$failed" -ne 0 ]; then
  echo "== a target was missed"
  exit 1
fi
echo "== all targets met"
