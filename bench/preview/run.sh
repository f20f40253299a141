#!/bin/bash
# A preview's start on a large float image: BeginPreview resampling it to
# the view's size (the bench program under Wine) next to OpenCV's resize
# with INTER_AREA of a float32 image of the same size to the same size
# (natively) on as many threads as the editor's resampling used, best and
# worst of the rounds. Installs python3-opencv when it is missing (never
# part of the set-up or of CI). Pin both with taskset to the same
# processors.
#
#   bash bench/preview/run.sh [build folder] [megapixels] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
megapixels=${2:-100}
rounds=${3:-3}
source "$root/bench/need-opencv.sh"
source "$root/bench/need-build.sh"
source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
trap 'helio_wine_stop' EXIT
echo "== Helioscribe"
# As many threads as processors this script may use (taskset narrows them).
ours=$(timeout 1800 "$HELIO_WINE" "$build/bench/preview/preview_bench.exe" "$megapixels" 1600 1200 "$rounds" "$(nproc)")
echo "$ours"
# OpenCV on as many threads as the editor used.
threads=$(sed -n 's/.*, \([0-9]*\) threads$/\1/p' <<< "$ours" | head -1)
echo "== OpenCV $(/usr/bin/python3 -c 'import cv2; print(cv2.__version__)')"
/usr/bin/python3 - "$megapixels" "$rounds" "${threads:-0}" <<'PY'
import math, sys, time
import cv2
import numpy as np
megapixels, rounds, threads = float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
if threads > 0:
    cv2.setNumThreads(threads)
width = int(math.sqrt(megapixels * 1e6 * 1600 / 1200))
height = int(megapixels * 1e6 / width)
y = np.arange(height, dtype=np.uint64)[:, None]
k = np.arange(width * 3, dtype=np.uint64)[None, :]
image = (((k * 7 + y * 13) % 1000).astype(np.float32) / 250.0).reshape(height, width, 3)
times = []
for _ in range(rounds):
    start = time.perf_counter()
    cv2.resize(image, (1600, 1200), interpolation=cv2.INTER_AREA)
    times.append((time.perf_counter() - start) * 1000)
print(f"{width} x {height} float32 RGB to 1600 x 1200, {cv2.getNumThreads()} threads")
print(f"resize INTER_AREA: {min(times):.0f} / {max(times):.0f} ms best / worst")
PY
