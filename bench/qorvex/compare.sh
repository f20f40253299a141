#!/usr/bin/env bash
# Quality and speed of the qorvex program next to OpenCV's Debevec
# calibration and merge and next to a merge with the true response, on the
# sample series (testing/samples). Installs its peer tool, python3-opencv,
# when it is missing, and builds what it runs (the samples with it).
#
#   bash bench/qorvex/compare.sh [--repeat N] [--pictures DIR] [GROUP or SERIES ...]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HELIO_BUILD_DIR:-$root/build}

source "$root/bench/need-opencv.sh"

source "$root/bench/need-build.sh"
source "$root/scripts/wine-env.sh"
helio_wine_start "$build" >/dev/null
trap helio_wine_stop EXIT
/usr/bin/python3 -B "$root/bench/qorvex/compare.py" "$build" "$@"
