#!/usr/bin/env bash
# The resampling benchmark side by side with ImageMagick's HDRI build on the
# same image in the same run: every filter, half and double size, both on
# the same number of threads (1 by default: our resampler runs on the
# calling thread). Prints both times, their ratio (ours / ImageMagick) and
# the largest relative difference of the interior pixels.
#
#   bash bench/resample_bench_imagemagick.sh            # after a build
#   THREADS=1 ROUNDS=2 SIZE="400 300" bash bench/resample_bench_imagemagick.sh
#
# Installs imagemagick-6.q16hdri when missing (this script only; never CI).
# ImageMagick's time is its command minus the same command with a point
# sample to the same output size in place of the operation (reading the
# source, making and writing the output): the two run alternately, ROUNDS
# times each, and the best of each counts. Each filter's and warp's times
# are taken right after ours. Its
# resource limits are raised for the run through a policy file of its own,
# as the distribution's policy refuses images of this size.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${HELIO_BUILD_DIR:-$root/build}
threads=${THREADS:-1}
rounds=${ROUNDS:-2}
read -r -a size <<<"${SIZE:-4000 3000}"
bench="$build/bench/resample_bench.exe"
source "$root/bench/need-imagemagick.sh"
source "$root/bench/need-build.sh"

work=$(mktemp -d)
source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
trap 'helio_wine_stop; rm -rf "$work"' EXIT
mkdir -p "$work/ours" "$work/im"
imagemagick_policy "$work/policy"
winpath() { helio_windows_path "$1" 2>/dev/null; }

ours() { timeout 3600 "$HELIO_WINE" "$bench" --rounds "$rounds" --threads "$threads" "$@" | tr -d '\r'; }
ours --size "${size[0]}" "${size[1]}" --filters "" --no-warps --write-source "$(winpath "$work/source.pfm")" \
  >"$work/ours.txt"
read -r width height < <(sed -n 's/^source \([0-9]*\)x\([0-9]*\).*/\1 \2/p' "$work/ours.txt")
source_pfm=$(winpath "$work/source.pfm")

now() { date +%s.%N; }
# Milliseconds of one convert run.
run_ms() {
  local start end
  start=$(now)
  timeout 3600 "$convert" -limit thread "$threads" "$@"
  end=$(now)
  echo "($end - $start) * 1000" | bc -l
}
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
# ImageMagick's time of an operation at an output geometry: the best run of
# the operation minus the best run of a point sample to that geometry.
im_ms() {
  local geometry=$1 out=$2 base="" total=""
  shift 2
  for _ in $(seq "$rounds"); do
    base=$(min "$base" "$(run_ms "$work/source.pfm" -sample "$geometry" "$work/im/sample.pfm")")
    total=$(min "$total" "$(run_ms "$work/source.pfm" "$@" "$out")")
  done
  rm -f "$work/im/sample.pfm"
  echo "$total - $base" | bc -l
}

echo "source ${width}x${height} float RGB; threads: $threads; best of $rounds"
printf '%-14s %-7s %11s %11s %7s %12s\n' filter size "ours ms" "IM ms" ratio "max rel diff"
for pair in hermite:Hermite triangle:Triangle catmull-rom:Catrom mitchell:Mitchell cubic-bspline:Spline \
  bell:Quadratic lanczos:Lanczos; do
  ours=${pair%%:*}
  im=${pair##*:}
  # Ours and ImageMagick's for one filter close together in time, so that
  # the load of the machine changes little between them.
  ours --source "$source_pfm" --filters "$ours" --no-warps --out "$(winpath "$work/ours")" >"$work/ours.txt"
  for size in half double; do
    if [ "$size" = half ]; then geometry="$((width / 2))x$((height / 2))!"; else geometry="$((width * 2))x$((height * 2))!"; fi
    im_time=$(im_ms "$geometry" "$work/im/$ours-$size.pfm" -filter "$im" -resize "$geometry")
    our_ms=$(awk -v f="$ours" -v s="$size" '$1 == f && $2 == s { print $4 }' "$work/ours.txt")
    diff=$(timeout 600 "$HELIO_WINE" "$bench" compare "$(winpath "$work/ours/$ours-$size.pfm")" \
      "$(winpath "$work/im/$ours-$size.pfm")" | tr -d '\r')
    rm -f "$work/ours/$ours-$size.pfm" "$work/im/$ours-$size.pfm"
    printf '%-14s %-7s %11.1f %11.1f %7.2f %12s\n' "$ours" "$size" "$our_ms" "$im_time" \
      "$(echo "$our_ms / $im_time" | bc -l)" "$diff"
  done
done

# Warps: our times from the benchmark's own lines (rotation by 17 degrees
# into the bounding box with "triangle", by 90 degrees, a left-right flip).
printf '\n%-14s %-7s %11s %11s %7s\n' warp threads "ours ms" "IM ms" ratio
ours --source "$source_pfm" --filters "" >"$work/ours.txt"
for pair in rotate-17:"-background black -rotate 17" rotate-90:"-rotate 90" flop:"-flop"; do
  name=${pair%%:*}
  read -r -a operation <<<"${pair#*:}"
  geometry=$(awk -v n="$name" '$1 == n { print $3 }' "$work/ours.txt")
  our_ms=$(awk -v n="$name" '$1 == n { print $4 }' "$work/ours.txt")
  im_time=$(im_ms "$geometry!" "$work/im/warp.pfm" "${operation[@]}")
  rm -f "$work/im/warp.pfm"
  printf '%-14s %-7s %11.1f %11.1f %7.2f\n' "$name" "$threads" "$our_ms" "$im_time" \
    "$(echo "$our_ms / $im_time" | bc -l)"
done
