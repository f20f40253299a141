#!/bin/bash
# Saving every format, sample type and compression the editor's save dialogs
# offer (bench/save/save_bench.cpp under Wine, through the core's save action
# over an existing file), each beside the reference writing the very same
# samples in the same run (bench/save/reference.py, natively): OpenCV's
# imwrite, and Debian's libtiff itself for the TIFF compressions and
# predictors OpenCV does not choose. Best of three saves each, at 24 MP
# (6000 x 4000) and 1 MP. Every file the editor's side wrote is read back by
# OpenCV and compared with the samples saved.
# PNG is saved from three more pictures too (a photograph, a gradient, the
# gradient with a sawtooth), each file's size beside libpng's default
# writing (ImageMagick's and PIL's) and OpenCV's. The photograph is one of
# the JPEG captures of the samples (build/samples, made by the build) and,
# for 16 bits, a TIFF capture of the same scene, resized to each size.
# Size "bands" saves a 30000 x 15000 JPEG with 8 and 16 coding threads
# (HELIO_CODING_THREADS) and prints the memory the save took above the
# process's before it.
# Size "jpeg" saves the sample photographs and pictures that were JPEGs at
# qualities 50 to 100 and prints each file's size and PSNR beside
# libjpeg-turbo's cjpeg at the same quality and sampling, and cjpeg's PSNR
# at our file's size (bench/save/jpeg_quality.py).
# Installs python3-opencv, python3-pil, ImageMagick and libjpeg-turbo's
# programs when they are missing (never part of the set-up or of CI).
#
#   bash bench/save/run.sh [build folder] [runs] [sizes: 24,1,bands,jpeg] [case filter]
# HELIO_BENCH_CPUS (say 0,1) pins both sides to the same cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
sizes=${3:-24,1,bands,jpeg}
filter=${4:-}
bench="$build/bench/save/save_bench.exe"
source "$root/bench/need-build.sh"
source "$root/bench/need-opencv.sh"
source "$root/bench/need-imagemagick.sh"
if ! /usr/bin/python3 -c "import PIL" 2>/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends python3-pil >/dev/null
fi
if ! command -v cjpeg >/dev/null || ! command -v djpeg >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libjpeg-turbo-progs >/dev/null
fi
if ! /sbin/ldconfig -p | grep -q 'libtiff\.so\.6'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libtiff6 >/dev/null
fi
source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
folder=$(mktemp -d)
trap 'rm -rf "$folder"; helio_wine_stop' EXIT
imagemagick_policy "$folder/magick"
export HELIO_CONVERT="$convert"
pin=()
[ -n "${HELIO_BENCH_CPUS:-}" ] && pin=(taskset -c "$HELIO_BENCH_CPUS")
# The photograph's samples at each size, RGB, native byte order.
captures="$build/samples/series"
/usr/bin/python3 - "$folder" "$captures" <<'PHOTO' || echo "no photograph: run the build first (it makes the samples)" >&2
import os, sys
import cv2
import numpy as np
folder, captures = sys.argv[1], sys.argv[2]
sources = {8: os.path.join(captures, "forest-12mp", "forest-12mp-4.jpg"),
           16: os.path.join(captures, "forest-tiff16", "forest-tiff16-4.tif")}
for bits, source in sources.items():
    picture = cv2.imread(source, cv2.IMREAD_UNCHANGED)
    if picture is None:
        sys.exit(1)
    for mp, (width, height) in {"24": (6000, 4000), "1": (1224, 816)}.items():
        resized = cv2.resize(picture, (width, height), interpolation=cv2.INTER_CUBIC)
        np.ascontiguousarray(resized[..., ::-1]).tofile(os.path.join(folder, f"photo-{mp}-{bits}.raw"))
PHOTO
echo "OpenCV $(/usr/bin/python3 -c 'import cv2; print(cv2.__version__)'), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
IFS=, read -ra wanted <<< "$sizes"
for mp in "${wanted[@]}"; do
    if [ "$mp" = bands ]; then
        for threads in 8 16; do
            HELIO_CODING_THREADS=$threads timeout 1200 "${pin[@]}" "$HELIO_WINE" "$bench" "$(helio_windows_path "$folder")" 1 bands |
                tr -d '\r' | grep '^bands' || echo "the bands benchmark failed with $threads threads" >&2
        done
        continue
    fi
    if [ "$mp" = jpeg ]; then
        if /usr/bin/python3 "$root/bench/save/jpeg_quality.py" prepare "$folder" "$build/samples"; then
            timeout 1800 "${pin[@]}" "$HELIO_WINE" "$bench" "$(helio_windows_path "$folder")" 1 jpeg | tr -d '\r' > "$folder/ours-jpeg.txt" ||
                echo "the jpeg benchmark failed" >&2
            "${pin[@]}" /usr/bin/python3 "$root/bench/save/jpeg_quality.py" compare "$folder" "$folder/ours-jpeg.txt"
        else
            echo "no pictures for the jpeg comparison: run the build first (it makes the samples)" >&2
        fi
        rm -f "$folder"/jpeg-* "$folder"/ours-jpeg.txt
        continue
    fi
    ours="$folder/ours-$mp.txt"
    timeout 7200 "${pin[@]}" "$HELIO_WINE" "$bench" "$(helio_windows_path "$folder")" "$runs" "$mp" "$filter" | tr -d '\r' > "$ours" ||
        echo "the benchmark failed at $mp MP" >&2
    "${pin[@]}" /usr/bin/python3 "$root/bench/save/reference.py" "$folder" "$ours" "$runs"
    rm -f "$folder"/samples-*.raw "$folder"/gradient-*.raw "$folder"/sawtooth-*.raw "$folder"/ours-* "$folder"/reference-*
done
