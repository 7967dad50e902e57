#!/usr/bin/env bash
# Random edit sequences on the simulated disk for a given time (a power cut and a failed
# call at every step of each), from a random first seed; the test command runs a fixed few.
#
#   tools/edit-sequences.sh [MINUTES]      (default 10)
# It builds the test in build/edit-sequences, optimised and without the sanitizers, so that a
# run covers several times the sequences the test command's sanitized build does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
build="$root/build/edit-sequences"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target edit_sequences_test >/dev/null
seed=${JICHUAN_SEQUENCE_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "edit sequences for $minutes minutes from seed $seed"
JICHUAN_SEQUENCE_SEED=$seed JICHUAN_SEQUENCE_SECONDS=$((minutes * 60)) \
  "$build/tests/editor/edit_sequences_test" --gtest_filter='EditSequenceSimulation.*'
