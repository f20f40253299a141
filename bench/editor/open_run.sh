#!/bin/bash
# The editor on large images (bench/editor/open_bench.cpp under Wine): open
# to first paint and peak memory of float TIFF and OpenEXR images of 24 and
# 100 megapixels, with the source in memory and in a spill file, each beside
# a plain read of the same file's bytes and OpenCV's imread of the same file
# in the same run (natively, best of two, with its peak memory above the
# started interpreter), with the GUI thread's answer times while it opens; a
# 16-bit RGB TIFF; the OpenEXR files grey and RGB, uncompressed, ZIP and
# PIZ, and DWAB coded by OpenEXR's own exrmaketiled. Each file is opened
# twice (its best is the figure, as imread's). With "big", also the 1 GB image (268 megapixels of 32-bit floats,
# about 3 GB of memory); then the GUI thread's answer times during a resize
# of a 100-megapixel 16-bit RGB photograph and its background backup.
# With "samples", only DWAB files, which the benchmark's own writer cannot
# code: the sample photographs (1024 x 512 float RGB) and a 24 MP RGB file
# OpenEXR's exrmaketiled codes, each beside OpenCV's imread.
# HELIO_BENCH_CPUS (say 0,1) pins the editor and OpenCV to the same cores.
# Installs python3-opencv when it is missing (never part of the set-up or of
# CI).
#
#   bash bench/editor/open_run.sh [build folder] [big|24|100|samples]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
big=${2:-}
bench="$build/bench/editor-open/editor_open_bench.exe"
source "$root/bench/need-opencv.sh"
# OpenEXR's tools code DWAB, which the benchmark's own writer cannot.
if ! command -v exrmaketiled >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends openexr >/dev/null
fi
source "$root/bench/need-build.sh"
source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
folder=$(mktemp -d)
trap 'rm -rf "$folder"; helio_wine_stop' EXIT
pin=()
[ -n "${HELIO_BENCH_CPUS:-}" ] && pin=(taskset -c "$HELIO_BENCH_CPUS")
win() { helio_windows_path "$1"; }
run() { timeout 1800 "${pin[@]}" "$HELIO_WINE" "$bench" "$@" | tr -d '\r' | grep -E '^(open|answer|wrote)' || echo "failed: $*"; }
open2() { run open "$@"; run open "$@"; }
# A file of MP megapixels and CHANNELS 32-bit channels in DWAB tiles of 256
# whole rows: dwab FILE MP CHANNELS
dwab() {
    local plain="${1%.exr}-none.exr"
    run write "$(win "$plain")" "$2" 32 "$3" 1
    exrmaketiled -z dwab -t "$(awk -v mp="$2" 'BEGIN { printf "%d", sqrt(mp * 1e6 * 1.5) }')" 256 "$plain" "$1" >/dev/null
    rm -f "$plain"
}
echo "OpenCV $(/usr/bin/python3 -c 'import cv2; print(cv2.__version__)'), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
imread() {
  OPENCV_IO_ENABLE_OPENEXR=1 "${pin[@]}" /usr/bin/python3 - "$1" <<'PY'
import os, resource, sys, time
import cv2
path = sys.argv[1]
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
times = []
for _ in range(2):
    start = time.perf_counter()
    image = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    times.append(time.perf_counter() - start)
    if image is None:
        print(f"opencv {os.path.basename(path)}: imread failed")
        sys.exit(0)
    del image
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(f"opencv {os.path.basename(path)}: imread {min(times):.3f} s best of 2 ({max(times):.3f} s worst), "
      f"{cv2.getNumThreads()} threads, peak +{peak - before:.0f} MB")
PY
}

if [ "$big" = samples ]; then
    for file in "$build"/samples/photos/*.exr; do
        open2 "$(win "$file")"
        imread "$file"
    done
    # 24 MP RGB in DWAB chunks of 256 whole rows, coded by OpenEXR's own
    # exrmaketiled from the benchmark's uncompressed file.
    file="$folder/rgb-24-dwab.exr"
    dwab "$file" 24 3
    open2 "$(win "$file")"
    imread "$file"
    exit 0
fi

sizes="24 100"
case "$big" in
  big) sizes="$sizes 268" ;;
  24|100) sizes=$big ;;
esac
for mp in $sizes; do
    file="$folder/grey-$mp.tif"
    run write "$(win "$file")" "$mp" 32 1
    open2 "$(win "$file")"
    imread "$file"
    run open "$(win "$file")" spill
    rm -f "$file"
    file="$folder/rgb16-$mp.tif"
    run write "$(win "$file")" "$mp" 16 3
    open2 "$(win "$file")"
    imread "$file"
    rm -f "$file"
    # OpenEXR: 1 none, 32946 ZIP, 32951 PIZ; grey and RGB.
    for channels in 1 3; do
        for compression in 1 32946 32951; do
            file="$folder/c$channels-$compression-$mp.exr"
            run write "$(win "$file")" "$mp" 32 "$channels" "$compression"
            open2 "$(win "$file")"
            imread "$file"
            rm -f "$file"
        done
        file="$folder/c$channels-dwab-$mp.exr"
        dwab "$file" "$mp" "$channels"
        open2 "$(win "$file")"
        imread "$file"
        rm -f "$file"
    done
done

[ "$big" = 24 ] && exit 0
photo="$folder/photo-100.tif"
run write "$(win "$photo")" 100 16 3
run answer "$(win "$photo")" 1
