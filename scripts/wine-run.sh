#!/usr/bin/env bash
# Runs one Windows program under Wine, as `wine` does, for CTest (the
# toolchain's emulator): its output and exit code are the program's. One
# difference: on a loaded machine a start has been seen, rarely, to end at
# once with an error and no output at all, before the program ran (a test
# executable prints its first line before anything else, and a program
# that cannot start fails the same way each time). Such a start is made
# once more, and said so.
#
#   bash scripts/wine-run.sh PROGRAM [ARG ...]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

output=$(mktemp) || exit 2
trap 'rm -f "$output"' EXIT
for attempt in 1 2; do
  started=$SECONDS
  helio_wine "$@" 2>&1 | tee "$output"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || [ -s "$output" ] || [ $((SECONDS - started)) -gt 2 ] || [ "$attempt" -eq 2 ]; then
    exit "$status"
  fi
  echo "wine-run: $1 ended at once with $status and printed nothing, before it ran; starting it again"
done
