#!/usr/bin/env bash
# The test command: sets the machine up, makes the sample data
# (testing/samples/README.md) in the build folder, builds every target for Windows x64,
# starts a virtual display and one persistent wineserver, runs every test
# executable under Wine through CTest, and stops what it started.
#
#   bash scripts/test.sh                 # everything
#   bash scripts/test.sh -R system_tests # one test executable (CTest regex)
#
# Extra arguments go to ctest. HELIO_BUILD_DIR picks another build folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${HELIO_BUILD_DIR:-$root/build}
# One test executable more than there are processors: much of a test's time
# is Wine starting and windows coming and going, which leaves a processor
# idle (on two processors the tests took 427 s with two at once, 344 s with
# three).
jobs=$(( $(nproc 2>/dev/null || echo 2) + 1 ))

bash "$root/scripts/build.sh" "$build"

# The slowest entries first, so that none of them starts last on two
# processors: a build folder that has no record of the tests' times yet
# starts from the times measured on two processors (test-costs.txt, in
# CTest's own form: name, runs, seconds); CTest then keeps its own record.
costs=$build/Testing/Temporary/CTestCostData.txt
if [ ! -s "$costs" ]; then
  mkdir -p "$(dirname "$costs")" && { cat "$root/scripts/test-costs.txt"; echo ---; } > "$costs"
fi

source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
trap helio_wine_stop EXIT

# A test executable that outlives its time limit runs once more: under Wine a
# process has been seen, rarely, to stay after its last test passed. A test
# that fails, or that times out twice, still fails the run.
ctest --test-dir "$build" --output-on-failure --timeout 600 --repeat after-timeout:2 -j "$jobs" "$@"
