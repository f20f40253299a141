#!/bin/bash
# Saved document states: backup write and restore next to fwrite (the bench
# program under Wine) and next to tiffcp -c none copying the same backup
# file (natively), at 24 and 100 megapixels.
#
#   bash bench/backup/run.sh [build folder] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
sudo=; [ "$(id -u)" = 0 ] || sudo=sudo
command -v tiffcp > /dev/null ||
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libtiff-tools > /dev/null
source "$(dirname "$0")/../need-build.sh"
source "$(dirname "$0")/../../scripts/wine-env.sh"
helio_wine_start "$build"
trap 'helio_wine_stop' EXIT
folder=$(mktemp -d)
for mp in 24 100; do
    echo "== $mp MP"
    timeout 1800 "$HELIO_WINE" "$build/bench/backup/backup_bench.exe" "$(helio_windows_path "$folder")" "$mp" "$rounds"
    for bits in 8 16 32; do
        file="$folder/backup-$bits.tif"
        [ -f "$file" ] || continue
        bytes=$(stat -c %s "$file")
        best=0
        for r in $(seq "$rounds"); do
            start=$(date +%s.%N)
            tiffcp -c none "$file" "$folder/copy.tif"
            end=$(date +%s.%N)
            rate=$(python3 -c "print(round($bytes / 1e6 / ($end - $start)))")
            [ "$rate" -gt "$best" ] && best=$rate
            rm -f "$folder/copy.tif"
        done
        echo "tiffcp -c none, $bits bits: $best MB/s (best of $rounds)"
        rm -f "$file"
    done
done
rm -rf "$folder"
