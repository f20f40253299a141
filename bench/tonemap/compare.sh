#!/usr/bin/env bash
# Times each tone-mapping operator next to its well-known counterparts on
# the same 12-megapixel radiance map, in the same run, and prints both
# times, their ratio and how the outputs compare, with the tone-mapping
# dialog's pipeline (slider changes and OK) on the same map; then runs every operator
# on the sample photographs and prints how they are exposed, with PNGs and
# contact sheets next to the counterparts' in WORK/png (WORK is kept and
# named at the end). Installs the peers when missing (luminance-hdr,
# pfstools, pfstmo, python3-opencv, python3-numpy); CI never runs this.
#
#   bash bench/tonemap/compare.sh [BUILD_DIR] [RADIANCE.pfm]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
input=${2:-$build/samples/series/forest-12mp/radiance.pfm}
photos=$build/samples/photos

missing=()
for package in luminance-hdr pfstools pfstmo python3-opencv python3-numpy; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
bench=$build/bench/tonemap/tonemap_bench.exe

# Windows paths for the bench's arguments.
wpath() { helio_windows_path "$1"; }

source "$root/bench/need-build.sh"
source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
trap 'helio_wine_stop' EXIT
timeout 900 "$HELIO_WINE" "$bench" "$(wpath "$input")" "$(wpath "$work")" 0 4 \
  | tr -d '\r' | tee "$work/ours.txt"
# The dialog's pipeline on the same map: slider change to the end of the
# preview run, and OK.
timeout 900 "$HELIO_WINE" "$build/bench/tonemap/tonemap_dialog_bench.exe" "$(wpath "$input")" 0 5 \
  | tr -d '\r' | tee "$work/dialog.txt"
for scene in courtyard forest night studio sunrise; do
  for set in default contrast5; do
    mkdir -p "$work/$scene/$set"
    timeout 300 "$HELIO_WINE" "$bench" "$(wpath "$photos/$scene.pfm")" "$(wpath "$work/$scene/$set")" 0 1 "$set" \
      >/dev/null
  done
done
helio_wine_stop
trap - EXIT

/usr/bin/python3 "$here/compare.py" times "$input" "$work"
echo
/usr/bin/python3 "$here/compare.py" photos "$photos" "$work"
echo "pictures: $work/png"
