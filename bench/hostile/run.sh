#!/bin/bash
# Refusing hostile files and loading valid large pictures, with the plug-ins
# of one build and, when a second build folder is given, with that build's
# too, the two taking turns in the same run:
# - bench/hostile/hostile_bench.cpp under Wine: each file of
#   platform/hsimageio/tests/hostile_files.h's boundFiles(),
#   implausibleFiles() and plausibleFiles() loaded through
#   the core's load action in a process of its own, with its time and its
#   peak working set and commit above the process's own;
# - bench/load_bench.cpp: a 6000 x 4000 float RGB picture saved and loaded
#   in each compressed format the change touches, and uncompressed TIFF,
#   the best of the rounds' loads into memory, one load at a time, the
#   sets taking turns.
#
#   bash bench/hostile/run.sh [build folder] [other build folder] [rounds]
#
# Lines, each led by the plug-ins' build folder (as given):
#   <build> refuse <file> <bytes> seconds <s> peak-MB <n> commit-MB <n> <refused: text | loaded>
#   <build> load <format> 6000x4000x3 best <s> of <rounds>
# A hostile load that runs past HOSTILE_TIMEOUT seconds (600) is ended;
# LOAD_FORMATS names the load benchmark's formats to run (all six unless
# set, "" for none).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
other=${2:-}
rounds=${3:-3}
hostile="$build/bench/hostile/hostile_bench.exe"
load="$build/bench/load/load_bench.exe"
for program in "$hostile" "$load"; do
    [ -f "$program" ] || { echo "no $program: build the tree first" >&2; exit 1; }
done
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
    timeout 7200 wine "${folders[$i]}/hostile_bench.exe" "$(winepath -w "${folders[$i]}/files")" \
        "${HOSTILE_TIMEOUT:-600}" | tr -d '\r' | while read -r line; do echo "${names[$i]} $line"; done ||
        echo "${names[$i]}: the hostile benchmark failed" >&2
done
# The loads: one round at a time, the sets taking turns.
for format in ${LOAD_FORMATS-tif-deflate tif-lzw exr-zip exr-piz exr-pxr24 tif}; do
    declare -A best=()
    for _ in $(seq "$rounds"); do
        for folder in "${folders[@]}"; do
            time=$(timeout 1800 wine "$folder/load_bench.exe" 6000 4000 1 "$format" 3 | tr -d '\r' |
                sed -n 's/.*standard load \([0-9.]*\) s.*/\1/p') || true
            [ -n "$time" ] || continue
            previous=${best[$folder]:-}
            if [ -z "$previous" ] || awk "BEGIN { exit !($time < $previous) }"; then best[$folder]=$time; fi
        done
    done
    for i in "${!folders[@]}"; do
        echo "${names[$i]} load $format 6000x4000x3 best ${best[${folders[$i]}]:-failed} of $rounds"
    done
    unset best
done
