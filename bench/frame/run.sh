#!/bin/bash
# The image frame's display exposure at 12 megapixels: one re-render per
# exposure step and one "Auto" run (the bench program under Wine), next to
# OpenCV's convertTo plus a gamma LUT on a float RGB image of the same size
# (natively, in the same run), both on one thread per processor this script
# may use.
#
#   bash bench/frame/run.sh [build folder] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
source "$(dirname "$0")/../need-opencv.sh"
source "$(dirname "$0")/../need-build.sh"
source "$(dirname "$0")/../../scripts/wine-env.sh"
helio_wine_start "$build"
trap 'helio_wine_stop' EXIT
# Both sides on as many threads as processors this script may use (taskset
# narrows them).
threads=$(nproc)
for pass in 1 2; do
    echo "== pass $pass"
    timeout 300 "$HELIO_WINE" "$build/bench/frame/exposure_bench.exe" 12 "$rounds" "$threads" ||
        echo "exposure_bench.exe ended with status $?"
    /usr/bin/python3 - "$rounds" "$threads" <<'PY'
import sys, time
import numpy as np
import cv2
rounds = int(sys.argv[1])
cv2.setNumThreads(int(sys.argv[2]))
width = int((12e6 * 1.5) ** 0.5)
height = int(12e6 / width)
x = np.arange(width, dtype=np.float64)
row = np.exp2(8.0 * x / width - 4.0)
image = np.empty((height, width, 3), np.float32)
for c in range(3):
    image[:, :, c] = (row[None, :] * (1.0 + 0.2 * c) * (1.0 + (np.arange(height) % 7)[:, None]) / 4.0)
lut = np.array([min(255, round(255 * (i / 255.0) ** (1 / 2.2))) for i in range(256)], np.uint8)
best, worst = 1e300, 0.0
for r in range(rounds):
    for ev in (-2.0, -1.0, 0.0, 1.0, 2.0):
        start = time.perf_counter()
        # convertTo(CV_8U, 255 * 2^ev) for non-negative samples, then the
        # gamma table.
        out = cv2.LUT(cv2.convertScaleAbs(image, alpha=255.0 * 2.0 ** ev), lut)
        ms = (time.perf_counter() - start) * 1000
        best, worst = min(best, ms), max(worst, ms)
print("%-28s %7.1f / %-7.1f (%d threads)" % ("OpenCV convertTo + LUT", best, worst, cv2.getNumThreads()))
PY
done
