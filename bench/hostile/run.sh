#!/bin/bash
# Refusing hostile files and loading valid large pictures, with the plug-ins
# of one build and, when a second build folder is given, with that build's
# too, the two taking turns in the same run:
# - bench/hostile/hostile_bench.cpp under Wine: each file of
#   platform/hsimageio/tests/hostile_files.h's boundFiles(), jpegScanFiles(),
#   soundFirstChunkFiles(), implausibleFiles(), soundThenJunkFiles(),
#   unboundedCodingFiles() and plausibleFiles() loaded through the core's
#   load action in a process of its own, with its time and its
#   peak working set and commit above the process's own;
# - bench/load_bench.cpp: a 6000 x 4000 float RGB picture saved once (by
#   the first build's plug-ins) in each compressed format the change
#   touches, and uncompressed TIFF, and the same file loaded by each set,
#   the best of the rounds' loads into memory, one load at a time, the sets
#   taking turns;
# - files of other writers loaded the same way: 6000 x 4000 JPEG from
#   cjpeg, baseline and progressive, of a sample photograph scaled; the
#   4000 x 3000 photograph in jpegtran's richest scripts (libjpeg's tools
#   take 100 scans at most): grey with every AC coefficient in a scan of
#   its own and the DC refined (65 scans), the same refined bit by bit (100
#   scans), and 4:2:0 colour with every luma coefficient in a scan of its
#   own, refined (100 scans); the same photograph, and a smooth 4000 x 3000
#   sky, in libjpeg's longer scripts (the native build's jpeg_scans: every
#   coefficient of every component in a scan of its own, then refined; 127
#   scans grey, 379 colour) beside cjpeg's files of the same pictures, grey
#   and 4:2:0 colour; the
#   6000 x 4000 float RGB picture as OpenEXR DWAB in rows of 256 from
#   exrmaketiled (the tools are installed when missing, never by CI), and
#   DWAA and DWAB files of R, G, B halves that OpenEXR's C++ library writes
#   (the native build's exr_reference): one colour and smooth ramps of
#   1920 x 1080 and 3840 x 2160, one colour of 20000 x 20000 (DWA_LARGE=0
#   leaves those two out).
#
# - with JPEG_WORK=1, JPEG's costliest files beside djpeg's decoding of
#   each (libjpeg-turbo, natively): a flat 16384 x 16384 grey in libjpeg's
#   scripts of every AC coefficient in scans of its own from point
#   transform 10 down to 0 (694 scans, the most its encoder writes),
#   Huffman-coded (a legal file that takes minutes) and arithmetic-coded
#   (refused by its work); the arithmetic files of real encoders that come
#   nearest the bound of that work: cjpeg's progressive file of the flat
#   picture, jpegtran's script of 100 scans over it, and libjpeg's 127 and
#   379 scans over the smooth sky; the sample photograph at 4000 x 3000
#   from cjpeg and the same with every component named 1, and 0, in its
#   frame and scans. Each loaded once by each set through the core's load
#   action in a process of its own (hostile_bench --load).
#
#   bash bench/hostile/run.sh [build folder] [other build folder] [rounds]
#
# Lines, each led by the plug-ins' build folder (as given):
#   <build> refuse <file> <bytes> seconds <s> peak-MB <n> commit-MB <n> <refused: text | loaded>
#   <build> load <format> 6000x4000x3 best <s> of <rounds>
#   <build> load <file> best <s> of <rounds>
#   <build> jpeg <file> <bytes> seconds <s> peak-MB <n> commit-MB <n> <refused: text | loaded>
#   djpeg <file> seconds <s> peak-MB <n> <exit code>
# A hostile load that runs past HOSTILE_TIMEOUT seconds (600) is ended;
# LOAD_FORMATS names the load benchmark's formats to run (all six unless
# set, "" for none); LOAD_FILES=0 leaves the other writers' files out,
# HOSTILE=0 the hostile files; HOSTILE_FILES=PART,PART... only the hostile
# files whose names hold one of the parts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
other=${2:-}
rounds=${3:-3}
hostile="$build/bench/hostile/hostile_bench.exe"
load="$build/bench/load/load_bench.exe"
source "$root/bench/need-build.sh"
source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
work=$(mktemp -d)
trap 'rm -rf "$work"; helio_wine_stop' EXIT

# Each set of plug-ins in a folder of its own, beside copies of the programs.
sets=("$build")
names=("${1:-build}")
[ -n "$other" ] && sets+=("$(cd "$other" && pwd)") && names+=("$other")
folders=()
for i in "${!sets[@]}"; do
    folder="$work/$i"
    mkdir -p "$folder/files"
    cp "$hostile" "$load" "$folder/"
    cp "${sets[$i]}/out/hscore.dll" "${sets[$i]}/out/hsimageio.dll" "$folder/"
    folders+=("$folder")
done

echo "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!folders[@]}"; do
    [ "${HOSTILE:-1}" = 0 ] && break
    timeout 7200 "$HELIO_WINE" "${folders[$i]}/hostile_bench.exe" "$(helio_windows_path "${folders[$i]}/files")" \
        "${HOSTILE_TIMEOUT:-600}" ${HOSTILE_FILES:+"$HOSTILE_FILES"} | tr -d '\r' | while read -r line; do echo "${names[$i]} $line"; done ||
        echo "${names[$i]}: the hostile benchmark failed" >&2
done
# The loads: one round at a time, the sets taking turns, first one and then
# the other going first. best NAME ARGS... runs load_bench.exe ARGS in
# every set, the rounds' times.
best() {
    local name=$1 time previous round k order
    shift
    declare -A fastest=()
    for round in $(seq "$rounds"); do
        order=()
        for k in "${!folders[@]}"; do
            if [ $((round % 2)) = 1 ]; then order+=("${folders[$k]}"); else order=("${folders[$k]}" "${order[@]}"); fi
        done
        for folder in "${order[@]}"; do
            time=$(timeout 1800 "$HELIO_WINE" "$folder/load_bench.exe" "$@" | tr -d '\r' |
                sed -n 's/.*standard load \([0-9.]*\) s.*/\1/p') || true
            [ -n "$time" ] || continue
            previous=${fastest[$folder]:-}
            if [ -z "$previous" ] || awk "BEGIN { exit !($time < $previous) }"; then fastest[$folder]=$time; fi
        done
    done
    for i in "${!folders[@]}"; do
        echo "${names[$i]} load $name best ${fastest[${folders[$i]}]:-failed} of $rounds"
    done
}
for format in ${LOAD_FORMATS-tif-deflate tif-lzw exr-zip exr-piz exr-pxr24 tif}; do
    file="$work/$format.${format%%-*}"
    timeout 1800 "$HELIO_WINE" "$load" --write "$(helio_windows_path "$file")" 6000 4000 "$format" 3
    best "$format 6000x4000x3" --file "$(helio_windows_path "$file")" 1
    rm -f "$file"
done

need() {
    command -v "$1" >/dev/null && return
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$2" >/dev/null
}
photo=$(ls "$build"/samples/series/forest-12mp/*.jpg | head -n 1)

if [ "${JPEG_WORK:-0}" = 1 ]; then
    need cjpeg libjpeg-turbo-progs
    need convert imagemagick
    scans="$build/native/jpeg_scans"
    [ -x "$scans" ] || { echo "no $scans: build the tree first" >&2; exit 1; }
    jpegs="$work/jpegs"
    mkdir -p "$jpegs"
    # Flat grey of 16384 x 16384 (ImageMagick's limits refuse the side).
    { printf 'P5\n16384 16384\n255\n'; head -c $((16384 * 16384)) /dev/zero | tr '\0' '\132'; } >"$work/flat.pgm"
    cjpeg -grayscale -quality 90 -outfile "$work/flat.jpg" "$work/flat.pgm"
    cjpeg -grayscale -arithmetic -progressive -outfile "$jpegs/cjpeg-arithmetic-progressive-flat.jpg" "$work/flat.pgm"
    rm -f "$work/flat.pgm"
    {
        echo "0: 0-0, 0, 0;"
        for k in $(seq 1 63); do echo "0: $k-$k, 0, 1;"; done
        for k in $(seq 1 35); do echo "0: $k-$k, 1, 0;"; done
        echo "0: 36-63, 1, 0;"
    } >"$work/flat-100.txt"
    jpegtran -arithmetic -scans "$work/flat-100.txt" -outfile "$jpegs/jpegtran-arithmetic-100-scans-flat.jpg" \
        "$work/flat.jpg"
    "$scans" "$work/flat.jpg" "$jpegs/libjpeg-694-scans-flat.jpg" 10
    "$scans" "$work/flat.jpg" "$jpegs/libjpeg-arithmetic-694-scans-flat.jpg" arithmetic 10
    rm -f "$work/flat.jpg"
    convert -size 4000x3000 gradient:'#3b6fc4-#d8e8f8' "$work/sky.ppm"
    cjpeg -quality 90 -outfile "$work/sky-colour.jpg" "$work/sky.ppm"
    cjpeg -quality 90 -grayscale -outfile "$work/sky-grey.jpg" "$work/sky.ppm"
    rm -f "$work/sky.ppm"
    "$scans" "$work/sky-grey.jpg" "$jpegs/libjpeg-arithmetic-127-scans-sky.jpg" arithmetic
    "$scans" "$work/sky-colour.jpg" "$jpegs/libjpeg-arithmetic-379-scans-sky.jpg" arithmetic
    convert "$photo" -resize '4000x3000!' "$work/photo.ppm"
    cjpeg -quality 90 -outfile "$jpegs/photo.jpg" "$work/photo.ppm"
    rm -f "$work/photo.ppm"
    # Every component's id in the frame and the scans set to one value.
    for id in 1 0; do
        python3 - "$jpegs/photo.jpg" "$jpegs/photo-components-all-$id.jpg" "$id" <<'PYTHON'
import sys
data, cid = bytearray(open(sys.argv[1], 'rb').read()), int(sys.argv[3])
at = 2
while at < len(data):
    while data[at] != 0xff: at += 1
    while data[at] == 0xff: at += 1
    code = data[at]; at += 1
    if code == 0xd9: break
    if code == 0x01 or 0xd0 <= code <= 0xd7: continue
    payload, at = at + 2, at + (data[at] << 8 | data[at + 1])
    if code in (0xc0, 0xc1, 0xc2):
        for c in range(data[payload + 5]): data[payload + 6 + 3 * c] = cid
    if code == 0xda:
        for c in range(data[payload]): data[payload + 1 + 2 * c] = cid
        while not (data[at] == 0xff and data[at + 1] != 0 and not 0xd0 <= data[at + 1] <= 0xd7): at += 1
open(sys.argv[2], 'wb').write(bytes(data))
PYTHON
    done
    for file in "$jpegs"/*.jpg; do
        for i in "${!folders[@]}"; do
            timeout 1800 "$HELIO_WINE" "${folders[$i]}/hostile_bench.exe" --load "$(helio_windows_path "$file")" | tr -d '\r' |
                while read -r line; do echo "${names[$i]} jpeg ${line#refuse }"; done ||
                echo "${names[$i]} jpeg $(basename "$file"): ended"
        done
        /usr/bin/time -o "$work/djpeg.txt" -f '%e %M %x' timeout 1800 djpeg -outfile /dev/null "$file" 2>/dev/null || true
        read -r seconds kilobytes code <"$work/djpeg.txt"
        echo "djpeg $(basename "$file") seconds $seconds peak-MB $((kilobytes / 1000)) exit $code"
    done
fi

[ "${LOAD_FILES:-1}" = 0 ] && exit 0
need cjpeg libjpeg-turbo-progs
need exrmaketiled openexr
need convert imagemagick
convert "$photo" -resize '6000x4000!' "$work/photo.ppm"
cjpeg -quality 90 -outfile "$work/baseline.jpg" "$work/photo.ppm"
cjpeg -quality 90 -progressive -outfile "$work/progressive.jpg" "$work/photo.ppm"
rm -f "$work/photo.ppm"
timeout 1800 "$HELIO_WINE" "$load" --write "$(helio_windows_path "$work/none.exr")" 6000 4000 exr-none 3
exrmaketiled -z dwab -t 6000 256 "$work/none.exr" "$work/dwab.exr" >/dev/null
rm -f "$work/none.exr"
djpeg -grayscale -outfile "$work/grey.pgm" "$photo"
djpeg -outfile "$work/colour.ppm" "$photo"
cjpeg -quality 90 -outfile "$work/grey.jpg" "$work/grey.pgm"
cjpeg -quality 90 -outfile "$work/colour.jpg" "$work/colour.ppm"
rm -f "$work/grey.pgm" "$work/colour.ppm"
{
    echo "0: 0-0, 0, 1;"
    for k in $(seq 1 63); do echo "0: $k-$k, 0, 0;"; done
    echo "0: 0-0, 1, 0;"
} >"$work/grey-65.txt"
{
    echo "0: 0-0, 0, 1;"
    for k in $(seq 1 63); do echo "0: $k-$k, 0, 1;"; done
    echo "0: 0-0, 1, 0;"
    for k in $(seq 1 34); do echo "0: $k-$k, 1, 0;"; done
    echo "0: 35-63, 1, 0;"
} >"$work/grey-100.txt"
{
    echo "0,1,2: 0-0, 0, 1;"
    echo "0,1,2: 0-0, 1, 0;"
    for k in $(seq 1 63); do echo "0: $k-$k, 0, 1;"; done
    echo "1: 1-63, 0, 0;"
    echo "2: 1-63, 0, 0;"
    for k in $(seq 1 32); do echo "0: $k-$k, 1, 0;"; done
    echo "0: 33-63, 1, 0;"
} >"$work/colour-100.txt"
jpegtran -scans "$work/grey-65.txt" -outfile "$work/jpegtran-grey-65-scans.jpg" "$work/grey.jpg"
jpegtran -scans "$work/grey-100.txt" -outfile "$work/jpegtran-grey-100-scans.jpg" "$work/grey.jpg"
jpegtran -scans "$work/colour-100.txt" -outfile "$work/jpegtran-420-100-scans.jpg" "$work/colour.jpg"
scripts=()
if [ -x "$build/native/jpeg_scans" ]; then
    convert -size 4000x3000 gradient:'#3b6fc4-#d8e8f8' "$work/sky.ppm"
    cjpeg -quality 90 -outfile "$work/sky-colour.jpg" "$work/sky.ppm"
    cjpeg -quality 90 -grayscale -outfile "$work/sky-grey.jpg" "$work/sky.ppm"
    rm -f "$work/sky.ppm"
    for picture in grey colour sky-grey sky-colour; do
        scans=$([ "${picture#sky-}" = grey ] && echo 127 || echo 379)
        "$build/native/jpeg_scans" "$work/$picture.jpg" "$work/libjpeg-$picture-$scans-scans.jpg"
        scripts+=("$picture.jpg" "libjpeg-$picture-$scans-scans.jpg")
    done
else
    echo "no $build/native/jpeg_scans: libjpeg's long scripts are left out" >&2
fi
for file in baseline.jpg progressive.jpg jpegtran-grey-65-scans.jpg jpegtran-grey-100-scans.jpg \
    jpegtran-420-100-scans.jpg "${scripts[@]}" dwab.exr; do
    best "$file $(stat -c %s "$work/$file")" --file "$(helio_windows_path "$work/$file")" 1
done
reference="$build/native/exr_reference"
[ -x "$reference" ] || { echo "no $reference: the DWA files of OpenEXR's library are left out" >&2; exit 0; }
sizes="1920x1080 3840x2160"
[ "${DWA_LARGE:-1}" = 0 ] || sizes="$sizes 20000x20000"
for size in $sizes; do
    for kind in flat gradient; do
        [ "$size" = 20000x20000 ] && [ $kind = gradient ] && continue
        for compression in DWAA DWAB; do
            file="$compression-$kind-$size.exr"
            "$reference" rgb $kind $compression "${size%x*}" "${size#*x}" "$work/$file"
            best "$file $(stat -c %s "$work/$file")" --file "$(helio_windows_path "$work/$file")" 1
            rm -f "$work/$file"
        done
    done
done
