#!/bin/bash
# The editor's rotate and resize as a photographer waits on them, beside
# ImageMagick on the same image in the same run: a 12-megapixel float RGB
# TIFF, rotated by 5 degrees with the rotate dialog's default filter
# (lanczos, into the bounding box) and resized to half with lanczos. Ours
# is timed from OK to the end of the view's repaint of the new image, and
# its Undo to the repaint of the old one beside the time a backup of that
# image takes to read back (bench/editor/open_bench.cpp, mode warp), with
# no time in the dialog before OK and with two seconds there (the
# background backup then starts when the dialog opens). ImageMagick's time
# is `convert -rotate 5` (`-filter Lanczos -resize 50%`) on the same file
# minus the same command with a point sample to the same size in place of
# the operation (reading the file, making and writing the result), best of
# ROUNDS each; its whole command's time is printed too.
#
#   bash bench/editor/warp_run.sh [build folder]      # after a build
#   ROUNDS=3 MEGAPIXELS=12 bash bench/editor/warp_run.sh
#
# HELIO_BENCH_CPUS (say 4,5,6,7) pins the editor and ImageMagick to the same
# cores.
#
# Installs imagemagick-6.q16hdri when missing (this script only; never CI).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
rounds=${ROUNDS:-2}
megapixels=${MEGAPIXELS:-12}
source "$root/bench/editor/beside-imagemagick.sh"
ours() { timeout 1800 "${pin[@]}" "$HELIO_WINE" "$bench" "$@" | tr -d '\r' | grep -E '^(warp|wrote)' || echo "failed: $*"; }

image="$work/photo.tif"
ours write "$(win "$image")" "$megapixels" 32 3

# ImageMagick on the image: "total net" seconds, best of the rounds, for the
# operation given and the output size it makes.
magick() {
  local geometry=$1 total="" base=""
  shift
  for _ in $(seq "$rounds"); do
    total=$(min "$total" "$(seconds "$image" "$@" "$work/im.pfm")")
    base=$(min "$base" "$(seconds "$image" -sample "$geometry!" "$work/base.pfm")")
  done
  rm -f "$work/im.pfm" "$work/base.pfm"
  echo "$total $(echo "$total - $base" | bc -l)"
}

machine
size=$("$convert" "$image" -format '%w %h' info:)
read -r width height <<<"$size"
for case in "rotate 5 lanczos" "resize 50 lanczos"; do
  read -r kind amount filter <<<"$case"
  for choosing in 0 2; do
    ours warp "$(win "$image")" "$kind" "$amount" "$filter" "$choosing" "$rounds" | tee "$work/ours.txt"
  done
  if [ "$kind" = rotate ]; then
    geometry=$("$convert" "$image" -rotate "$amount" -format '%wx%h' info:)
    read -r total net <<<"$(magick "$geometry" -rotate "$amount")"
  else
    geometry="$((width * amount / 100))x$((height * amount / 100))"
    read -r total net <<<"$(magick "$geometry" -filter Lanczos -resize "$amount%")"
  fi
  printf 'warp imagemagick %s %s: %s, convert %.3f s, less reading and writing %.3f s (best of %d)\n' \
    "$kind" "$amount" "$geometry" "$total" "$net" "$rounds"
done
