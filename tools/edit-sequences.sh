#!/usr/bin/env bash
# Random edit sequences on the simulated disk for a given time (a power cut and a failed
# call at every step of each), from a random first seed; the test command runs a fixed few.
#
#   tools/edit-sequences.sh [MINUTES]      (default 10; builds the native tests first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
cmake --preset native >/dev/null
cmake --build --preset native --target edit_sequences_test >/dev/null
seed=${JICHUAN_SEQUENCE_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "edit sequences for $minutes minutes from seed $seed"
JICHUAN_SEQUENCE_SEED=$seed JICHUAN_SEQUENCE_SECONDS=$((minutes * 60)) \
  "$root/build/native/tests/editor/edit_sequences_test" --gtest_filter='EditSequenceSimulation.*'
