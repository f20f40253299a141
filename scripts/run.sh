#!/usr/bin/env bash
# The product's main job on sample data: sets the machine up, makes the
# sample exposure series, builds the programs and plug-ins it runs, merges
# one of them with qorvex into an HDR image and a camera-curve file, scores
# the merge against the series' true radiance, tone-maps the HDR image with
# kesra into a JPEG for ordinary screens and prints where the results are.
#
#   bash scripts/run.sh              # the series night-jpeg
#   bash scripts/run.sh studio-tiff16
#
# HELIO_BUILD_DIR picks another build folder. Results go to <build>/results/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${HELIO_BUILD_DIR:-$root/build}
series=${1:-night-jpeg}
results="$build/results"

step() { printf '\n== %s\n' "$*"; }

step "set-up, sample data and build"
# What the job runs: the two programs, the core and image-format plug-ins
# beside them and the plug-ins qorvex loads from plug-ins/. The tests are
# built by the test command.
bash "$root/scripts/build.sh" "$build" qorvex kesra hscore hsimageio quarlin terrwyn zandor
folder="$build/samples/series/$series"
[ -f "$folder/inputs.txt" ] || { echo "run: no sample series '$series'" >&2; exit 1; }

source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
trap helio_wine_stop EXIT

mkdir -p "$results"
hdr="$results/$series.pfm"
curve="$results/$series.crv"
windows() { helio_windows_path "$1" 2>/dev/null; }

step "merge $series with qorvex"
# The command file as the editor's merge plug-in writes it: UTF-8 with a
# byte-order mark, one argument per line, '.' decimals.
commands="$results/$series-commands.txt"
{
  printf '\xef\xbb\xbf'
  printf '%s\n' -nbio -logo "-co:$(windows "$curve")" "-out:$(windows "$hdr")"
  while IFS=, read -r file fnumber time bias; do
    [ -n "$file" ] && printf '%s,%s,%s,%s\n' "$(windows "$folder/$file")" "$fnumber" "$time" "$bias"
  done < "$folder/inputs.txt"
} > "$commands"
timeout 600 "$HELIO_WINE" "$build/out/qorvex.exe" "-cmdf:$(windows "$commands")"

step "score against the true radiance"
/usr/bin/python3 "$root/testing/samples/score.py" "$hdr" "$folder"

ldr="$results/$series.jpg"
step "tone-map $series with kesra"
timeout 600 "$HELIO_WINE" "$build/out/kesra.exe" -lc "$(windows "$hdr")" "$(windows "$ldr")"

step "results"
echo "HDR image:    $hdr"
echo "camera curve: $curve"
echo "tone-mapped:  $ldr"
