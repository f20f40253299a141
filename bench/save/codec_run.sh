#!/bin/bash
# The image-format plug-in's encoders (codec_bench under Wine) beside OpenCV's
# imwrite and libtiff's tiffcp on the same samples, at 24 and 1 megapixels.
#
#   bash bench/save/codec_run.sh [build folder] [rounds] [JPEG quality]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
rounds=${2:-3}
quality=${3:-92}
sudo=; [ "$(id -u)" = 0 ] || sudo=sudo
command -v tiffcp > /dev/null ||
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libtiff-tools > /dev/null
source "$here/../need-opencv.sh"
source "$here/../need-build.sh"
source "$here/../../scripts/wine-env.sh"
helio_wine_start "$build"
trap 'helio_wine_stop; rm -rf "$folder"' EXIT
folder=$(mktemp -d)
for size in "6000 4000" "1200 800"; do
    set -- $size
    echo "== $1 x $2"
    timeout 1800 "$HELIO_WINE" "$build/bench/save/save_codec_bench.exe" "$(helio_windows_path "$folder")" "$1" "$2" "$rounds" "$quality" |
        tr -d '\r' | /usr/bin/python3 "$here/codec_reference.py" "$folder" "$1" "$2" "$rounds" "$quality"
    rm -f "$folder"/*
done
