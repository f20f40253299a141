#!/usr/bin/env bash
# The resampling benchmark side by side with ImageMagick's HDRI build on the
# same image in the same run: every filter, half and double size, both on
# the same number of threads (1 by default: our resampler runs on the
# calling thread). Prints both times, their ratio (ours / ImageMagick) and
# the largest relative difference of the interior pixels.
#
#   bash bench/resample_bench_imagemagick.sh            # after a build
#   THREADS=1 ROUNDS=2 bash bench/resample_bench_imagemagick.sh
#
# Installs imagemagick-6.q16hdri when missing (this script only; never CI).
# ImageMagick's time is its resize command minus the same command with a
# point sample to the same size in place of the resize (reading the source,
# making and writing the output), the best of ROUNDS runs each. Its
# resource limits are raised for the run through a policy file of its own,
# as the distribution's policy refuses images of this size.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${HELIO_BUILD_DIR:-$root/build}
threads=${THREADS:-1}
rounds=${ROUNDS:-2}
bench="$build/bench/resample_bench.exe"
convert=/usr/bin/convert-im6.q16hdri

if [ ! -x "$convert" ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y --no-install-recommends imagemagick-6.q16hdri >/dev/null ||
    { $sudo apt-get update >/dev/null && $sudo apt-get install -y --no-install-recommends imagemagick-6.q16hdri >/dev/null; }
fi
[ -f "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }

work=$(mktemp -d)
source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
trap 'helio_wine_stop; rm -rf "$work"' EXIT
mkdir -p "$work/ours" "$work/im" "$work/policy"
cat >"$work/policy/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="disk" value="32GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
</policymap>
POLICY
export MAGICK_CONFIGURE_PATH="$work/policy"
winpath() { timeout 60 winepath -w "$1" 2>/dev/null; }

timeout 3600 wine "$bench" --rounds "$rounds" --write-source "$(winpath "$work/source.pfm")" \
  --out "$(winpath "$work/ours")" >"$work/ours.txt"
read -r width height < <(sed -n 's/^source \([0-9]*\)x\([0-9]*\).*/\1 \2/p' "$work/ours.txt")

now() { date +%s.%N; }
# Best time of `rounds` runs of a convert command, in milliseconds.
best_ms() {
  local best="" start end t
  for _ in $(seq "$rounds"); do
    start=$(now)
    timeout 3600 "$convert" -limit thread "$threads" "$@"
    end=$(now)
    t=$(echo "($end - $start) * 1000" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

half="$((width / 2))x$((height / 2))!"
double="$((width * 2))x$((height * 2))!"
base_half=$(best_ms "$work/source.pfm" -sample "$half" "$work/im/sample.pfm")
base_double=$(best_ms "$work/source.pfm" -sample "$double" "$work/im/sample.pfm")
rm -f "$work/im/sample.pfm"
echo "source ${width}x${height} float RGB; threads: $threads; best of $rounds"
printf '%-14s %-7s %11s %11s %7s %12s\n' filter size "ours ms" "IM ms" ratio "max rel diff"
for pair in hermite:Hermite triangle:Triangle catmull-rom:Catrom mitchell:Mitchell cubic-bspline:Spline \
  bell:Quadratic lanczos:Lanczos; do
  ours=${pair%%:*}
  im=${pair##*:}
  for size in half double; do
    if [ "$size" = half ]; then geometry=$half base=$base_half; else geometry=$double base=$base_double; fi
    total=$(best_ms "$work/source.pfm" -filter "$im" -resize "$geometry" "$work/im/$ours-$size.pfm")
    im_ms=$(echo "$total - $base" | bc -l)
    our_ms=$(awk -v f="$ours" -v s="$size" '$1 == f && $2 == s { print $4 }' "$work/ours.txt")
    diff=$(timeout 600 wine "$bench" compare "$(winpath "$work/ours/$ours-$size.pfm")" \
      "$(winpath "$work/im/$ours-$size.pfm")" | tr -d '\r')
    rm -f "$work/ours/$ours-$size.pfm" "$work/im/$ours-$size.pfm"
    printf '%-14s %-7s %11.1f %11.1f %7.2f %12s\n' "$ours" "$size" "$our_ms" "$im_ms" \
      "$(echo "$our_ms / $im_ms" | bc -l)" "$diff"
  done
done
