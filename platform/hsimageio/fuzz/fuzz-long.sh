#!/usr/bin/env bash
# The longer fuzzing run: builds the native targets when needed and runs
# every target of targets.cmake for the given time each (default 600 s),
# one after the other. Findings land in build/native/fuzz-findings/.
#
#   bash platform/hsimageio/fuzz/fuzz-long.sh [SECONDS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
native=${HELIO_BUILD_DIR:-$root/build}/native
seconds=${1:-600}

bash "$root/scripts/setup.sh"
cmake -S "$here/../native" -B "$native" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native" -j4

targets=$(sed -n 's/^  \([a-z0-9_]*\)$/\1/p' "$here/targets.cmake")
for target in $targets; do
  bash "$here/fuzz.sh" "$native" "$target" "$seconds"
done
