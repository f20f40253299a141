#!/bin/bash
# Saving every format, sample type and compression the editor's save dialogs
# offer (bench/save/save_bench.cpp under Wine, through the core's save action
# over an existing file), each beside the reference writing the very same
# samples in the same run (bench/save/reference.py, natively): OpenCV's
# imwrite, and Debian's libtiff itself for the TIFF compressions and
# predictors OpenCV does not choose. Best of three saves each, at 24 MP
# (6000 x 4000) and 1 MP. Every file the editor's side wrote is read back by
# OpenCV and compared with the samples saved.
# Installs python3-opencv when it is missing (never part of the set-up or of
# CI).
#
#   bash bench/save/run.sh [build folder] [runs] [sizes: 24,1] [case filter]
# HELIO_BENCH_CPUS (say 0,1) pins both sides to the same cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
sizes=${3:-24,1}
filter=${4:-}
bench="$build/bench/save/save_bench.exe"
[ -f "$bench" ] || { echo "no $bench: build the tree first" >&2; exit 1; }
source "$root/bench/need-opencv.sh"
if ! /sbin/ldconfig -p | grep -q 'libtiff\.so\.6'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libtiff6 >/dev/null
fi
source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
folder=$(mktemp -d)
trap 'rm -rf "$folder"; helio_wine_stop' EXIT
pin=()
[ -n "${HELIO_BENCH_CPUS:-}" ] && pin=(taskset -c "$HELIO_BENCH_CPUS")
echo "OpenCV $(/usr/bin/python3 -c 'import cv2; print(cv2.__version__)'), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
IFS=, read -ra wanted <<< "$sizes"
for mp in "${wanted[@]}"; do
    ours="$folder/ours-$mp.txt"
    timeout 7200 "${pin[@]}" wine "$bench" "$(winepath -w "$folder")" "$runs" "$mp" "$filter" | tr -d '\r' > "$ours" ||
        echo "the benchmark failed at $mp MP" >&2
    "${pin[@]}" /usr/bin/python3 "$root/bench/save/reference.py" "$folder" "$ours" "$runs"
    rm -f "$folder"/*.raw "$folder"/ours-* "$folder"/reference-*
done
