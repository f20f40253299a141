#!/bin/bash
# Flips, quarter turns and a walk back and forward through the history of a
# 24-megapixel float RGB picture (6000 x 4000) in the editor
# (bench/editor/open_bench.cpp, mode steps), beside the floor of a backup
# and its restore measured in the same run (the picture's bytes written once
# with fwrite and read back once with fread into fresh memory) and beside
# ImageMagick's -flip and -rotate 90 on the same file, run before and after
# the editor (best of ROUNDS each time, the whole command: reading the
# file, the step, writing the result as PFM). Prints one line a step kind,
#
#   step <flip|turn90|undo|redo> ours <s> floor <s> imagemagick <s>
#
# ours being the slowest step of its kind ("-" where ImageMagick has no such
# step), then
#
#   walk peak-MB <n> picture-MB <n>
#
# the walk's peak resident memory above the process's right after the open,
# and the picture's own size. The goals: every step within 2.0x the floor
# and within ImageMagick's time, the peak within two pictures. The lines
# before them give every step's time and what the benchmark checked (every
# change moves marked pixels where they belong, every undo and redo gives
# back its picture bit for bit). Tenth-size PNGs of the opened picture, of
# the first flip (horizontal) and of the first turn (after that flip), ours
# beside ImageMagick's -flop and -flop -rotate 90 of the same file, go to
# the build folder's bench/editor-open/steps.
#
#   bash bench/editor/steps_run.sh [build folder]     # after a build
#   CHANGES=10 ROUNDS=2 MEGAPIXELS=24 bash bench/editor/steps_run.sh
#
# HELIO_BENCH_CPUS (say 4,5,6,7) pins the editor and ImageMagick to the same
# cores. Installs imagemagick-6.q16hdri when missing (this script only;
# never CI).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
rounds=${ROUNDS:-2}
changes=${CHANGES:-10}
megapixels=${MEGAPIXELS:-24}
source "$root/bench/editor/beside-imagemagick.sh"
pictures="$build/bench/editor-open/steps"
mkdir -p "$pictures"
ours() { timeout 1800 "${pin[@]}" "$HELIO_WINE" "$bench" "$@" | tr -d '\r'; }

image="$work/picture.tif"
ours write "$(win "$image")" "$megapixels" 32 3 | grep '^wrote' || { echo "failed: writing the picture" >&2; exit 1; }

flip="" turn="" plain=""
magick() {
  for _ in $(seq "$rounds"); do
    flip=$(min "$flip" "$(seconds "$image" -flip "$work/im.pfm")")
    turn=$(min "$turn" "$(seconds "$image" -rotate 90 "$work/im.pfm")")
    plain=$(min "$plain" "$(seconds "$image" "$work/im.pfm")")
  done
  rm -f "$work/im.pfm"
}

machine
magick
ours steps "$(win "$image")" "$changes" "$(win "$pictures")" | grep -E '^(steps|walk)' | tee "$work/ours.txt" || true
magick
printf 'imagemagick: -flip %.3f s, -rotate 90 %.3f s, reading and writing alone %.3f s (best of %d, before and after)\n' \
  "$flip" "$turn" "$plain" "$((rounds * 2))"

grep -q '^steps-ours' "$work/ours.txt" || { echo "failed: the editor's steps" >&2; exit 1; }
while read -r _ kind worst floor _; do
  case "$kind" in
    flip) peer=$(printf '%.3f' "$flip") ;;
    turn90) peer=$(printf '%.3f' "$turn") ;;
    *) peer=- ;;
  esac
  echo "step $kind ours $worst floor $floor imagemagick $peer"
done < <(grep '^steps-ours' "$work/ours.txt")
grep '^walk' "$work/ours.txt"

# The pictures to look at: ours beside ImageMagick's of the same file, both
# a tenth of the size, samples over 40 white, gamma 2.2.
thumbnail() { "$convert" "$image" "$@" -sample 10% -evaluate multiply 0.025 -gamma 2.2 -depth 8 "$work/im.png"; }
if [ -f "$pictures/steps-flipped.ppm" ] && [ -f "$pictures/steps-turned.ppm" ]; then
  thumbnail -flop
  "$convert" "$pictures/steps-flipped.ppm" "$work/im.png" +append "$pictures/flipped-ours-imagemagick.png"
  # The first turn comes after the first flip.
  thumbnail -flop -rotate 90
  "$convert" "$pictures/steps-turned.ppm" "$work/im.png" +append "$pictures/turned-ours-imagemagick.png"
  "$convert" "$pictures/steps-opened.ppm" "$pictures/opened.png"
  rm -f "$pictures"/steps-*.ppm "$work/im.png"
  echo "pictures: $pictures/opened.png, flipped-ours-imagemagick.png, turned-ours-imagemagick.png"
fi
