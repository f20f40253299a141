#!/bin/bash
# The editor on large images (bench/editor/open_bench.cpp under Wine): open
# to first paint and peak memory of float grey TIFF and OpenEXR images of
# 24 and 100 megapixels, with the source in memory and in a spill file, each
# beside a plain read of the same file's bytes; with "big", also the
# 1 GB image (268 megapixels of 32-bit floats, about 3 GB of memory); then
# the GUI thread's answer times during a resize of a 100-megapixel 16-bit
# RGB photograph and its background backup.
#
#   bash bench/editor/open_run.sh [build folder] [big]
set -euo pipefail
build=${1:-build}
big=${2:-}
bench="$build/bench/editor-open/editor_open_bench.exe"
source "$(dirname "$0")/../../scripts/wine-env.sh"
helio_wine_start "$build"
folder=$(mktemp -d)
trap 'rm -rf "$folder"; helio_wine_stop' EXIT
win() { winepath -w "$1"; }
run() { timeout 1800 wine "$bench" "$@" | tr -d '\r' | grep -E '^(open|answer|wrote)' || echo "failed: $*"; }

sizes="24 100"
[ "$big" = big ] && sizes="$sizes 268"
for mp in $sizes; do
    for extension in tif exr; do
        file="$folder/grey-$mp.$extension"
        run write "$(win "$file")" "$mp" 32 1
        run open "$(win "$file")"
        run open "$(win "$file")" spill
        rm -f "$file"
    done
done

photo="$folder/photo-100.tif"
run write "$(win "$photo")" 100 16 3
run answer "$(win "$photo")" 1
