#!/usr/bin/env bash
# Slow: the kill test on a 256 MiB save (a few minutes), with the native build's programs.
# Not part of the test command, which runs the same test on 16 MiB.
#
#   tests/cli/kill_slow.sh        (after a native build: cmake --build --preset native)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec python3 "$root/tests/cli/kill_test.py" "$root/build/native/cli/jichuan-save" "$root/build/native/cli/make-save" \
  --size 256M "$@"
