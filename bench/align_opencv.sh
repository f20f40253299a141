#!/usr/bin/env bash
# qorvex's alignment next to OpenCV's createAlignMTB on the same frames, in
# the same run: align_bench makes the synthetic series, times qorvex's
# estimateShifts and writes the frames; OpenCV then aligns them (process,
# best of three) and its shift of every frame against the last is compared
# with the truth. Installs python3-opencv when it is missing (never part of
# the set-up or of CI).
#   bash bench/align_opencv.sh [width height frames]   (default 4000 3000 6)
#   bash bench/align_opencv.sh samples [SERIES ...]     (align_samples.py: the
#                      hand-held and 12-megapixel sample series)
# Builds what it runs first (the sample series with it).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${HELIO_BUILD_DIR:-$root/build}

source "$root/bench/need-opencv.sh"
source "$root/bench/need-build.sh"

if [ "${1:-}" = samples ]; then
  shift
  source "$root/scripts/wine-env.sh"
  helio_wine_start "$build"
  trap helio_wine_stop EXIT
  /usr/bin/python3 -B "$root/bench/align_samples.py" "$build" "$@"
  exit
fi

width=${1:-4000} height=${2:-3000} frames=${3:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
(cd "$build/bench" && timeout 1200 "$HELIO_WINE" ./align_bench.exe "$width" "$height" "$frames" "$(helio_windows_path "$work")")
helio_wine_stop

/usr/bin/python3 - "$work" "$frames" <<'PY'
import sys, time, cv2
folder, frames = sys.argv[1], int(sys.argv[2])
images = [cv2.imread(f"{folder}/frame-{i}.ppm") for i in range(frames)]
truth = [tuple(map(int, line.split())) for line in open(f"{folder}/truth.txt")]
cv2.setNumThreads(1)
for threads in (1, 0):
    cv2.setNumThreads(threads)
    mtb = cv2.createAlignMTB()  # 6 levels (max_bits 6), exclude range 4, as qorvex
    best = 1e30
    for _ in range(3):
        out = [image.copy() for image in images]
        start = time.perf_counter()
        mtb.process(images, out)
        best = min(best, time.perf_counter() - start)
    print(f"OpenCV AlignMTB.process, {frames} frames, {'1 thread' if threads == 1 else 'all threads'}: {best:.3f} s")
grey = [cv2.cvtColor(image, cv2.COLOR_BGR2GRAY) for image in images]
exact = 0
for i in range(frames):
    shift = mtb.calculateShift(grey[-1], grey[i])  # what moves frame i onto the last
    hit = tuple(shift) == truth[i]
    exact += hit
    print(f"  frame {i}: found {tuple(shift)}, true {truth[i]}{'' if hit else '  MISSED'}")
print(f"  exact: {exact} of {frames}")
PY
