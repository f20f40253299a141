#!/usr/bin/env bash
# Sets the machine up, makes the sample data (testing/samples/README.md) in
# the build folder and builds every target for Windows x64, or only the
# targets named (with what they depend on). The test and run commands start
# with it.
#
#   bash scripts/build.sh [BUILD_DIR [TARGET ...]]   # default: build/ (or HELIO_BUILD_DIR)
#
# HELIO_BUILD_JOBS bounds the parallel compiles (default: one per processor).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${HELIO_BUILD_DIR:-$root/build}}
shift $(( $# > 0 ? 1 : 0 ))
targets=()
for target in "$@"; do targets+=(--target "$target"); done
jobs=${HELIO_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}

bash "$root/scripts/setup.sh"
# The sample data is made while the tree configures and builds: neither
# needs the other, and making it leaves a processor of a small machine
# idle. The build says ok only once the data is made too.
mkdir -p "$build"
bash "$root/testing/samples/make-samples.sh" "$build/samples" &
samples=$!
trap 'wait "$samples" 2>/dev/null' EXIT

# A build folder of a moved or copied checkout, or of another one, is
# configured anew rather than refused by CMake.
source "$root/scripts/build-folder.sh"
helio_forget_foreign_configuration "$root" "$build"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=${HELIO_BUILD_TYPE:-Release} >/dev/null
echo "configure: ok"
cmake --build "$build" -j "$jobs" "${targets[@]}"
wait "$samples"
echo "build: ok"
