#!/usr/bin/env bash
# kesra next to OpenCV's createTonemapReinhard and pfstools'
# pfstmo_reinhard05 on one radiance map (default: the 12-megapixel forest
# map of the sample data), in the same run: the operators alone, whole runs
# of the programs (start, read, tone map, write) with their ratios, and the
# mean absolute difference of the 8-bit outputs. Installs the peers
# (python3-opencv, pfstools, pfstmo) when they are missing and builds what it
# runs; run it by hand, never from CI.
#
#   bash bench/kesra/compare.sh [radiance.pfm]
#
# kesra's defaults map onto the peers' options: intensity -1.8, light
# adaptation 0.7, chromatic adaptation 0.503 (pfstmo_reinhard05 -b -1.8
# -l 0.7 -c 0.503; OpenCV intensity -1.8, light_adapt 0.7, color_adapt
# 0.497, its weight of the pixel's own channel). The outputs compared use
# a plain 2.2 gamma and no range stretch on every side (kesra -rg -heq).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HELIO_BUILD_DIR:-$root/build}
map=$(realpath "${1:-$build/samples/series/forest-12mp/radiance.pfm}")

need=()
/usr/bin/python3 -c 'import cv2' >/dev/null 2>&1 || need+=(python3-opencv)
command -v pfsin >/dev/null || need+=(pfstools)
command -v pfstmo_reinhard05 >/dev/null || need+=(pfstmo)
if [ ${#need[@]} -gt 0 ]; then
  echo "kesra-peers: installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
source "$root/bench/need-build.sh"
source "$root/scripts/wine-env.sh"
helio_wine_start "$build"
trap 'helio_wine_stop; rm -rf "$work"' EXIT
cp "$map" "$work/in.pfm"
cd "$work"

seconds() { /usr/bin/python3 -c 'import sys,time; print(f"{time.time():.3f}")'; }

echo "== kesra operators in one process (Wine; the local map on every core)"
timeout 900 "$HELIO_WINE" "$build/bench/kesra/kesra_operator_bench.exe" in.pfm | tr -d '\r' | tee bench.txt
global_ms=$(awk '/^kesra global/ {print $3}' bench.txt)

# Whole runs, three of each, alternating: Wine start, load, tone map, write.
echo "== whole runs, wall time in ms (three each)"
cat > opencv_run.py <<'PY'
import sys
import cv2
import numpy as np
hdr = np.maximum(cv2.imread(sys.argv[1], cv2.IMREAD_UNCHANGED), 0).astype(np.float32)
ldr = cv2.createTonemapReinhard(gamma=2.2, intensity=-1.8, light_adapt=0.7, color_adapt=0.497).process(hdr)
cv2.imwrite(sys.argv[2], np.clip(np.nan_to_num(ldr) * 255 + 0.5, 0, 255).astype(np.uint8))
PY
wall() {
  local start end
  start=$(seconds)
  "$@" >/dev/null 2>&1
  end=$(seconds)
  echo "($end - $start) * 1000" | bc
}
declare -A runs
for round in 1 2 3; do
  runs[global]+=" $(wall timeout 900 "$HELIO_WINE" "$build/out/kesra.exe" -8 -rg -heq in.pfm kesra-global.tif)"
  runs[local]+=" $(wall timeout 900 "$HELIO_WINE" "$build/out/kesra.exe" -8 -rg -heq -lc in.pfm kesra-local.tif)"
  runs[opencv]+=" $(wall /usr/bin/python3 opencv_run.py in.pfm opencv-whole.png)"
done
for name in global local opencv; do
  printf '%-7s %s\n' "$name" "${runs[$name]}"
done
/usr/bin/python3 - "${runs[global]}" "${runs[local]}" "${runs[opencv]}" <<'PY'
import sys
kesra_global, kesra_local, opencv = ([float(v) for v in arg.split()] for arg in sys.argv[1:])
for name, runs in (("kesra.exe global", kesra_global), ("kesra.exe -lc", kesra_local)):
    ratios = sorted(k / o for k, o in zip(runs, opencv))
    print(f"{name} / OpenCV whole run  {ratios[0]:.2f} - {ratios[-1]:.2f}  (goal 0.5 or less)")
PY

echo "== pfstmo_reinhard05 -b -1.8 -c 0.503 -l 0.7 (operator alone, native)"
pfsin in.pfm > in.pfs
start=$(seconds)
pfstmo_reinhard05 -b -1.8 -c 0.503 -l 0.7 < in.pfs > out.pfs
end=$(seconds)
pfstmo_ms=$(echo "($end - $start) * 1000" | bc)
printf 'pfstmo_reinhard05 %9.1f ms\n' "$pfstmo_ms"
pfsgamma -g 2.2 < out.pfs | pfsout pfstmo.png

echo "== OpenCV createTonemapReinhard (process alone, native)"
/usr/bin/python3 - "$global_ms" "$pfstmo_ms" <<'PY'
import sys, time
import cv2
import numpy as np

global_ms, pfstmo_ms = float(sys.argv[1]), float(sys.argv[2])
hdr = cv2.imread("in.pfm", cv2.IMREAD_UNCHANGED)
hdr = np.maximum(hdr, 0).astype(np.float32)
tonemap = cv2.createTonemapReinhard(gamma=2.2, intensity=-1.8, light_adapt=0.7, color_adapt=0.497)
best = 1e30
for _ in range(3):
    start = time.perf_counter()
    ldr = tonemap.process(hdr)
    best = min(best, time.perf_counter() - start)
opencv_ms = best * 1000
print(f"OpenCV Reinhard   {opencv_ms:9.1f} ms  ({cv2.getNumThreads()} threads, process alone)")
cv2.imwrite("opencv.png", np.clip(np.nan_to_num(ldr) * 255 + 0.5, 0, 255).astype(np.uint8))

print("== ratios")
print(f"kesra global / OpenCV      {global_ms / opencv_ms:6.2f}  (operators alone)")
print(f"kesra global / pfstmo      {global_ms / pfstmo_ms:6.2f}")

def load(name):
    return cv2.imread(name, cv2.IMREAD_COLOR).astype(np.float64) / 255.0

print("== mean absolute difference of the 8-bit outputs, [0, 1]")
kesra_global, kesra_local = load("kesra-global.tif"), load("kesra-local.tif")
pfstmo, opencv = load("pfstmo.png"), load("opencv.png")
print(f"kesra global - pfstmo      {np.abs(kesra_global - pfstmo).mean():.4f}")
print(f"kesra local  - pfstmo      {np.abs(kesra_local - pfstmo).mean():.4f}")
print(f"kesra global - OpenCV      {np.abs(kesra_global - opencv).mean():.4f}")
print(f"pfstmo       - OpenCV      {np.abs(pfstmo - opencv).mean():.4f}")
PY
