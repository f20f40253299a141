#!/bin/bash
# How soon a load ends once the user cancels it: a 16000 x 12000
# progressive JPEG (smooth colour waves with noise, coded by cjpeg
# -progressive at quality 90, 60 MB) loaded through the core's load action
# with a progress object, as the editor loads it, by bench/cancel_bench.cpp
# under Wine: whole, then cancelled 2 s in and 0 and 2 s into the
# decoder's last pass, with the plug-ins of one build and, when a second
# build folder is given, with that build's too, in the same run. The
# picture is made once into the build folder (bench/cancel/).
#
#   bash bench/cancel/run.sh [build folder] [other build folder]
#
# Lines, each led by the plug-ins' build folder (as given):
#   <build> whole load: <s> s, the decoder's last read at <s> s
#   <build> cancel <when>: the load ended <s> s after the cancel (...)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
other=${2:-}
bench="$build/bench/load/cancel_bench.exe"
source "$root/bench/need-build.sh"

picture="$build/bench/cancel/16000x12000-progressive.jpg"
if [ ! -f "$picture" ]; then
    command -v cjpeg >/dev/null || { echo "cjpeg is missing (libjpeg-turbo-progs)" >&2; exit 1; }
    mkdir -p "$(dirname "$picture")"
    /usr/bin/python3 - "$picture.ppm" <<'PY'
import sys
import numpy as np
width, height = 16000, 12000
rng = np.random.default_rng(5)
x = np.arange(width, dtype=np.float32)
with open(sys.argv[1], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (width, height))
    for top in range(0, height, 500):
        y = np.arange(top, top + 500, dtype=np.float32)[:, None]
        r = 128 + 90 * np.sin(x / 730.0 + y / 410.0)
        g = 128 + 80 * np.cos(x / 1300.0 - y / 260.0) * np.sin(y / 3000.0 + 0.3)
        b = 128 + 100 * np.sin((x + y) / 97.0) * np.cos(x / 5000.0)
        rows = np.stack([r, g, b], axis=-1)
        rows += rng.normal(0, 12, rows.shape).astype(np.float32)
        out.write(np.clip(rows, 0, 255).astype(np.uint8).tobytes())
PY
    cjpeg -quality 90 -progressive -outfile "$picture" "$picture.ppm"
    rm -f "$picture.ppm"
fi

source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
work=$(mktemp -d)
trap 'rm -rf "$work"; helio_wine_stop' EXIT

sets=("$build")
names=("${1:-build}")
[ -n "$other" ] && sets+=("$(cd "$other" && pwd)") && names+=("$other")
echo "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!sets[@]}"; do
    folder="$work/$i"
    mkdir -p "$folder"
    cp "$bench" "${sets[$i]}/out/hscore.dll" "${sets[$i]}/out/hsimageio.dll" "$folder/"
    timeout 1800 "$HELIO_WINE" "$folder/cancel_bench.exe" "$(helio_windows_path "$picture")" | tr -d '\r' |
        while read -r line; do echo "${names[$i]} $line"; done ||
        echo "${names[$i]}: the cancel benchmark failed" >&2
done
