#!/usr/bin/env bash
# Times each tone-mapping operator next to its well-known counterparts on
# the same 12-megapixel radiance map and prints both times, their ratio and
# a difference figure between the outputs. Installs the peers when missing
# (luminance-hdr, pfstools, python3-opencv); CI never runs this.
#
#   bash bench/tonemap/compare.sh [BUILD_DIR] [RADIANCE.pfm]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
input=${2:-$build/samples/series/forest-12mp/radiance.pfm}

missing=()
for package in luminance-hdr pfstools python3-opencv python3-numpy; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
timeout 900 wine "$build/bench/tonemap/tonemap_bench.exe" "$(winepath -w "$input")" "$(winepath -w "$work")" \
  | tr -d '\r' | tee "$work/ours.txt"
helio_wine_stop

/usr/bin/python3 "$here/compare.py" "$input" "$work"
