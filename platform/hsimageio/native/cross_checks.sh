#!/usr/bin/env bash
# Our TIFF codec next to other programs' (libtiff's tiffcp, ImageMagick), so
# that a fault our reader and writer share cannot hide behind a round trip:
#  - files we write are decoded by tiffcp (into uncompressed files that we
#    read back) and by ImageMagick, and must give the source samples;
#  - files tiffcp and ImageMagick write in every layout (CMYK among them),
#    and the sample TIFF files of Debian's tiff crate sources, are read by
#    us and must give what ImageMagick reads;
#  - LogL and LogLuv files go both ways through libtiff itself
#    (logluv_cross.py), within LogLuv's precision.
# Everything is made in a fresh temporary folder; the run is deterministic.
#
#   bash cross_checks.sh NATIVE_BUILD_DIR
set -uo pipefail

native=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tool=$native/tiff_tool
# Debian's ImageMagick by its own name, whatever else is on the path.
magick=$(command -v convert-im6.q16 || command -v /usr/bin/convert)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$here/../../../testing/checks.sh"
HELIO_CHECK_QUIET=1
checks=0
# check DESCRIPTION COMMAND...: one check, quiet unless it fails.
check() {
  checks=$((checks + 1))
  helio_check "$@"
}

W=37
H=23
# name channels tool-kind file-bits format raw-for-magick
kinds=(
  "u8 3 u8 8 1 rgb"
  "u16 4 u16 16 1 rgba"
  "f32 3 f32 32 3 -"
  "grey16 1 u16 16 1 gray"
)
for k in "${kinds[@]}"; do
  read -r name channels kind bits format magickRaw <<<"$k"
  helio_step "the $name pattern" "$tool" pattern "$name.raw" $W $H "$channels" "$kind"
done
helio_step "the half pattern" "$tool" pattern half-source.raw $W $H 3 f32

# --- Ours read by them --------------------------------------------------------------
for k in "${kinds[@]}"; do
  read -r name channels kind bits format magickRaw <<<"$k"
  predictor=$([ "$format" = 3 ] && echo 3 || echo 2)
  for compression in 1 5 8 32773; do
    # Strips little-endian, tiles big-endian: each compression meets both.
    for layoutAndOrder in "rps=5 le" "tile=16x16 be"; do
      read -r layout order <<<"$layoutAndOrder"
      {
        case="ours $name compression=$compression $layout order=$order"
        check "$case: our writer" "$tool" write ours.tif "$name.raw" width=$W height=$H channels="$channels" \
          bits="$bits" format="$format" compression=$compression predictor=$predictor "$layout" order=$order || continue
        check "$case: tiffcp decodes" tiffcp -c none ours.tif plain.tif
        check "$case: our reader" "$tool" read plain.tif back.raw
        check "$case: samples through tiffcp" "$tool" compare "$name.raw" back.raw "$kind" 0
        if [ "$magickRaw" != - ]; then
          check "$case: ImageMagick decodes" "$magick" ours.tif -depth "$bits" -endian LSB "$magickRaw:magick.raw"
          check "$case: samples through ImageMagick" "$tool" compare "$name.raw" magick.raw "$kind" 0
        fi
      }
    done
  done
done
# Halves: libtiff must read what we read.
for compression in 1 5 8; do
  case="ours half compression=$compression"
  check "$case: our writer" "$tool" write half.tif half-source.raw width=$W height=$H channels=3 bits=16 format=3 \
    compression=$compression predictor=3 || continue
  check "$case: our reader" "$tool" read half.tif ours-half.raw
  check "$case: half precision" "$tool" compare half-source.raw ours-half.raw f32 0.001
  check "$case: tiffcp decodes" tiffcp -c none half.tif plain.tif
  check "$case: our reader after tiffcp" "$tool" read plain.tif back.raw
  check "$case: samples through tiffcp" "$tool" compare ours-half.raw back.raw f32 0
done

# --- Theirs read by us --------------------------------------------------------------
for k in "${kinds[@]}"; do
  read -r name channels kind bits format magickRaw <<<"$k"
  helio_step "our plain $name file" "$tool" write plain.tif "$name.raw" width=$W height=$H channels="$channels" \
    bits="$bits" format="$format"
  predictor=$([ "$format" = 3 ] && echo 3 || echo 2)
  list=("-c lzw" "-c lzw:$predictor" "-c zip" "-c zip:$predictor" "-c packbits" "-t -w 16 -l 16 -c zip"
    "-B -c lzw" "-B -t -w 32 -l 16" "-r 1 -f lsb2msb -c lzw")
  # tiffcp separates planes of 8-bit samples only; its big-endian output of
  # the floating-point predictor is not what its own reader (nor ours) reads
  # back, so that case is checked the other way only (ours read by tiffcp).
  [ "$bits" = 8 ] && list+=("-p separate -c lzw:2" "-B -p separate -t -w 32 -l 16")
  [ "$format" = 3 ] || list+=("-B -c zip:2")
  for options in "${list[@]}"; do
    case="tiffcp $options on $name"
    # shellcheck disable=SC2086
    check "$case: tiffcp writes" tiffcp $options plain.tif theirs.tif
    check "$case: our reader" "$tool" read theirs.tif back.raw
    check "$case: samples" "$tool" compare "$name.raw" back.raw "$kind" 0
  done
done

# ImageMagick's own writer, from raw samples.
for k in "u8 3 u8 8 rgb" "u16 4 u16 16 rgba" "grey16 1 u16 16 gray"; do
  read -r name channels kind bits magickRaw <<<"$k"
  for options in "-compress None" "-compress LZW" "-compress Zip -define tiff:predictor=2" "-compress RLE" \
    "-interlace Plane -compress LZW" "-define tiff:tile-geometry=16x16 -compress Zip" "-endian MSB -compress LZW"; do
    case="ImageMagick $options on $name"
    # shellcheck disable=SC2086
    check "$case: ImageMagick writes" "$magick" -size ${W}x$H -depth "$bits" -endian LSB "$magickRaw:$name.raw" \
      $options -define tiff:alpha=unassociated theirs.tif
    check "$case: our reader" "$tool" read theirs.tif back.raw
    check "$case: samples" "$tool" compare "$name.raw" back.raw "$kind" 0
  done
done

# CMYK from ImageMagick's writer (separated, ink set 1), 8 bits and 16 with
# alpha, in every layout: our RGB of it must be ImageMagick's, which
# converts it without a profile as we do, to a level.
for k in "u8 3 u8 8 rgb" "u16 4 u16 16 rgba"; do
  read -r name channels kind bits magickRaw <<<"$k"
  for options in "-compress None" "-compress LZW" "-compress Zip -define tiff:predictor=2" "-compress RLE" \
    "-interlace Plane -compress LZW" "-define tiff:tile-geometry=16x16 -compress Zip" "-endian MSB -compress LZW"; do
    case="ImageMagick CMYK $options on $name"
    # shellcheck disable=SC2086
    check "$case: ImageMagick writes" "$magick" -size ${W}x$H -depth "$bits" -endian LSB "$magickRaw:$name.raw" \
      -colorspace CMYK $options -define tiff:alpha=unassociated cmyk.tif
    check "$case: ImageMagick's RGB" "$magick" cmyk.tif -colorspace sRGB -depth "$bits" -endian LSB "$magickRaw:magick.raw"
    check "$case: our reader" "$tool" read cmyk.tif back.raw
    check "$case: samples" "$tool" compare magick.raw back.raw "$kind" 1
    # ImageMagick keeps the inks of a pixel together; tiffcp separates
    # the planes of 8-bit samples.
    [ "$bits" = 8 ] || continue
    check "$case, planes apart: tiffcp writes" tiffcp -p separate cmyk.tif planes.tif
    check "$case, planes apart: our reader" "$tool" read planes.tif back.raw
    check "$case, planes apart: samples" "$tool" compare magick.raw back.raw "$kind" 1
  done
done

# Palettes (8 and 4 bits) come out as 16-bit RGB.
for depth in 8 4; do
  case="ImageMagick palette of $depth bits"
  check "$case: ImageMagick writes" "$magick" rose: -colors 12 -type Palette -depth $depth palette.tif
  check "$case: ImageMagick reads" "$magick" palette.tif -depth 16 -endian LSB rgb:magick.raw
  check "$case: our reader" "$tool" read palette.tif back.raw
  check "$case: samples" "$tool" compare magick.raw back.raw u16 0
done

# Real files from other programs: the Kodak LZW images of the tiff crate.
for file in /usr/share/cargo/registry/tiff-*/tests/benches/*.tif /usr/share/cargo/registry/tiff-*/tests/*.tiff; do
  [ -f "$file" ] || continue
  case="sample $(basename "$file")"
  raw=rgb
  [ "$(tiffinfo "$file" 2>/dev/null | sed -n 's/.*Samples\/Pixel: //p')" = 4 ] && raw=rgba
  check "$case: ImageMagick reads" "$magick" "$file" -depth 8 "$raw:magick.raw"
  check "$case: our reader" "$tool" read "$file" back.raw
  check "$case: samples" "$tool" compare magick.raw back.raw u8 0
done

# --- LogL and LogLuv through libtiff ------------------------------------------------
check "LogL and LogLuv both ways through libtiff" python3 "$here/logluv_cross.py" "$tool"

echo "cross checks: $checks checks, $helio_checks_failed failed"
[ "$helio_checks_failed" -eq 0 ]
