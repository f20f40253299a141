#!/usr/bin/env bash
# Makes the sample data (README.md beside this script) in OUT_DIR:
#
#   bash testing/samples/make-samples.sh OUT_DIR
#
# Fetches Debian's blender-data package (not installed, only unpacked here),
# decodes the DWAA-compressed photographs with exrmaketiled and hands them to
# make_samples.py. Idempotent: when OUT_DIR was made by these same scripts it
# returns at once. Needs openexr, libjpeg-turbo-progs, libimage-exiftool-perl
# and python3-numpy (scripts/setup.sh installs them).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make-samples.sh OUT_DIR}
scenes="courtyard forest night studio sunrise"

key=$(cat "$here/make-samples.sh" "$here/make_samples.py" "$here/hdrio.py" | sha256sum | cut -c1-16)
if [ "$(cat "$out/.made-by" 2>/dev/null)" = "$key" ]; then
  echo "samples: ok"
  exit 0
fi

start=$(date +%s%N)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out" "$work/decoded"

# apt-get download needs the package lists; a machine that installed nothing
# may not have them yet.
download() { (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root blender-data); }
if ! download 2>/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  download
fi

world=./usr/share/blender/datafiles/studiolights/world
members=()
for s in $scenes; do members+=("$world/$s.exr"); done
dpkg-deb --fsys-tarfile "$work"/blender-data_*.deb | tar -x -C "$work" "${members[@]}"
for s in $scenes; do
  exrmaketiled -z none -t 1024 512 "$work/$world/$s.exr" "$work/decoded/$s.exr" >/dev/null
  mv "$work/$world/$s.exr" "$work/decoded/$s.orig.exr"
done

/usr/bin/python3 -B "$here/make_samples.py" "$work/decoded" "$out"

echo "$key" > "$out/.made-by"
echo "samples: made in $(( ($(date +%s%N) - start) / 1000000 )) ms, $(du -sh "$out" | cut -f1) in $out"
