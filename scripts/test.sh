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
# One test executable more than there are processors, and four at least:
# much of a test's time is Wine starting and windows coming and going, which
# leaves a processor idle (on two processors the tests took 427 s with two
# at once, 344 s with three; later, with more tests, 474 s with three and
# 367 s with four).
cpus=$(nproc 2>/dev/null || echo 2)
jobs=$(( cpus + 1 > 4 ? cpus + 1 : 4 ))

source "$root/scripts/wine-env.sh"

# A new Wine prefix takes some twenty seconds to set up, much of it waiting
# on Wine's own services: it is made while the tree builds, by a Wine of its
# own that stops once the prefix is ready (wine-env.sh makes it only when it
# is missing).
bash "$root/scripts/setup.sh"
if [ ! -f "$build/wineprefix/system.reg" ]; then
  prefix_said=$(mktemp)
  (helio_wine_start "$build" && helio_wine_stop) >"$prefix_said" 2>&1 &
  prefix=$!
  trap 'wait "$prefix" 2>/dev/null; rm -f "$prefix_said"' EXIT
fi

bash "$root/scripts/build.sh" "$build"
if [ -n "${prefix:-}" ]; then
  if ! wait "$prefix"; then
    echo "test: the Wine prefix could not be set up:" >&2
    cat "$prefix_said" >&2
    exit 1
  fi
  rm -f "$prefix_said"
fi

# The slowest entries first, so that none of them starts last on two
# processors: a build folder that has no record of the tests' times yet
# starts from the times measured on two processors (test-costs.txt, in
# CTest's own form: name, runs, seconds); CTest then keeps its own record.
costs=$build/Testing/Temporary/CTestCostData.txt
if [ ! -s "$costs" ]; then
  mkdir -p "$(dirname "$costs")" && { cat "$root/scripts/test-costs.txt"; echo ---; } > "$costs"
fi

helio_wine_start "$build" || exit 1
trap helio_wine_stop EXIT

ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" "$@"
