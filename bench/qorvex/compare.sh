#!/usr/bin/env bash
# Quality and speed of the qorvex analysis next to OpenCV's Debevec
# calibration and merge and next to a merge with the true response, on the
# sample series (testing/samples). Installs its peer tool, python3-opencv,
# when it is missing; needs a build with the samples made (scripts/test.sh).
#
#   bash bench/qorvex/compare.sh [GROUP ...]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HELIO_BUILD_DIR:-$root/build}

if ! /usr/bin/python3 -c "import cv2" 2>/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends python3-opencv >/dev/null
fi

source "$root/scripts/wine-env.sh"
helio_wine_start "$build" >/dev/null
trap helio_wine_stop EXIT
/usr/bin/python3 -B "$root/bench/qorvex/compare.py" "$build" "$@"
