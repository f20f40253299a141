#!/usr/bin/env bash
# Cross-checks the image formats with Debian's tools on the Linux side:
# files that pfstools (OpenEXR through the OpenEXR library, Radiance) and
# ImageMagick (PNG, BMP of every depth, JPEG) write are read by hsimageio, and the files
# hsimageio writes (those and LogLuv TIFF) are read by them. hsimageio runs in image_tool.exe under
# Wine (see image_tool.cpp); every comparison is made by image_tool.
#
#   crosscheck.sh IMAGE_TOOL_EXE WORK_FOLDER NATIVE_BUILD_DIR GROUP
#
# GROUP picks one group of checks (each has a test entry of its own, so that
# they run side by side): pfstools, bmp, tiff_cmyk, sky_grey, sky_colour,
# sky_colour_arithmetic, written.
#
# The native build's jpeg_scans writes JPEG files in progressive scripts
# longer than jpegtran's script files hold, which djpeg decodes too.
#
# Exits 77 (skipped) when one of the tools is missing.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=$1
work=$2/${4:?which group of checks}
group=$4
native=$(cd "$3" && pwd)
for needed in convert compare cjpeg djpeg pfsinpfm pfsoutpfm pfsinexr pfsoutexr pfsinrgbe pfsoutrgbe pfsintiff exrheader; do
  if ! command -v "$needed" >/dev/null 2>&1; then
    echo "crosscheck: $needed is not installed; skipped"
    exit 77
  fi
done
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

source "$here/../../../scripts/wine-env.sh"
source "$here/../../../testing/checks.sh"
ours() { timeout 120 "$HELIO_WINE" "$tool" "$@"; }
check() { helio_check "$@"; }
# The files a check reads, made by the tools (a pipeline fails when any of
# its commands does).
prepare() { local what=$1; shift; helio_step "$what" bash -o pipefail -c "$*"; }
im() { helio_step "ImageMagick" convert "$@"; }

# The source picture: 16-bit RGB from ImageMagick, and the same as floats.
source_picture() {
  helio_step "the source picture" convert -size 61x37 -seed 7 plasma:fractal -depth 16 PNG48:src.png || exit 1
  helio_step "the source picture as floats" ours copy src.png src.pfm float || exit 1
}

# Written by Debian's tools, read by hsimageio.
pfstools() {
  for c in NO RLE ZIPS ZIP PIZ; do
    prepare "pfstools writes $c" "pfsinpfm src.pfm | pfsoutexr -c $c pfs_$c.exr"
    check "reads the half OpenEXR of pfstools, $c" ours compare src.pfm pfs_$c.exr 0.002
  done
  prepare "pfstools writes float ZIP" "pfsinpfm src.pfm | pfsoutexr -c ZIP --float32 pfs_float.exr"
  check "reads the float OpenEXR of pfstools" ours compare src.pfm pfs_float.exr 0.00001
  prepare "pfstools writes Radiance" "pfsinpfm src.pfm | pfsoutrgbe pfs.hdr"
  check "reads the Radiance file of pfstools" ours compare src.pfm pfs.hdr 0.01
  prepare "ImageMagick writes PNG, BMP, JPEG" \
    "convert src.png PNG24:im8.png && convert src.png BMP3:im.bmp && convert src.png -quality 95 im.jpg"
  check "reads the 16-bit PNG of ImageMagick" ours compare src.pfm src.png 0.00001
  check "reads the 8-bit PNG of ImageMagick" ours compare src.png im8.png 0.004
  check "reads the BMP of ImageMagick" ours compare src.png im.bmp 0.004
  check "reads the JPEG of ImageMagick" ours compare src.png im.jpg 0.1
}

bmp() {
  # BMPs of every depth and header ImageMagick writes, 8-bit palettes coded in
  # runs by default, read as ImageMagick reads them.
  im src.png -monochrome BMP3:im_1.bmp
  im src.png -colors 16 -type palette -compress none BMP3:im_4.bmp
  im src.png -colors 16 -type palette BMP2:im_4_core.bmp
  im src.png +dither -colors 200 -compress none BMP3:im_8.bmp
  im src.png +dither -colors 200 BMP3:im_rle8.bmp
  im src.png -define bmp:subtype=RGB565 BMP:im_16.bmp
  im src.png BMP2:im_24_core.bmp
  im src.png -alpha set -channel A -evaluate set 50% +channel BMP:im_32.bmp
  # 16-bit pixels with alpha, the alpha a ramp across the picture.
  im src.png -alpha set -channel A -fx 'i/w' +channel -define bmp:subtype=ARGB1555 BMP:im_1555.bmp
  im src.png -alpha set -channel A -fx 'i/w' +channel -define bmp:subtype=ARGB4444 BMP:im_4444.bmp
  for bmp in im_1 im_4 im_4_core im_8 im_rle8 im_16 im_24_core im_32 im_1555; do
    im $bmp.bmp PNG:$bmp.png
    check "reads the BMP of ImageMagick, $bmp" ours compare $bmp.png $bmp.bmp 0
  done
  # ImageMagick widens a 4-bit field v to 16 v, where the full scale is 17 v
  # (15 gives 255, an opaque pixel): its decoding, scaled by 17 / 16, must be
  # ours sample for sample.
  im im_4444.bmp -channel RGBA -evaluate multiply 1.0625 +channel PNG32:im_4444.png
  check "reads the BMP of ImageMagick, im_4444" ours compare im_4444.png im_4444.bmp 0
}

tiff_cmyk() {
  # TIFF files whose rows come otherwise than their sample tags say: halves
  # (as floats) and palettes (as 16-bit RGB), copied by the tool as the load
  # action reads them.
  im src.png -define quantum:format=floating-point -depth 16 im_half.tif
  check "copies ImageMagick's half TIFF" ours copy im_half.tif im_half.pfm
  check "reads ImageMagick's half TIFF" ours compare src.pfm im_half.pfm 0.002
  prepare "ImageMagick writes a palette TIFF" \
    "convert src.png +dither -colors 12 -type Palette im_palette.tif && convert im_palette.tif PNG48:im_palette.png"
  check "copies ImageMagick's palette TIFF" ours copy im_palette.tif ours_palette.png
  check "reads ImageMagick's palette TIFF" ours compare im_palette.png ours_palette.png 0
  # CMYK, which ImageMagick turns into RGB without a profile as we do: JPEG
  # (Adobe's inverted inks) and TIFF of 8 and 16 bits, with alpha too.
  prepare "ImageMagick writes a CMYK JPEG" \
    "convert src.png -colorspace CMYK -quality 95 im_cmyk.jpg && convert im_cmyk.jpg -colorspace sRGB PNG24:im_cmyk_jpg.png"
  check "reads the CMYK JPEG of ImageMagick in its colours" ours compare im_cmyk_jpg.png im_cmyk.jpg 0.004
  prepare "ImageMagick writes an 8-bit CMYK TIFF" \
    "convert src.png -depth 8 -colorspace CMYK im_cmyk8.tif && convert im_cmyk8.tif -colorspace sRGB PNG24:im_cmyk8.png"
  check "reads the 8-bit CMYK TIFF of ImageMagick in its colours" ours compare im_cmyk8.png im_cmyk8.tif 0.004
  prepare "ImageMagick writes a 16-bit CMYK TIFF with alpha" \
    "convert src.png -alpha set -channel A -fx 'i/w' +channel -colorspace CMYK im_cmyka16.tif &&
     convert im_cmyka16.tif -colorspace sRGB PNG64:im_cmyka16.png"
  check "reads the 16-bit CMYK TIFF with alpha of ImageMagick in its colours" ours compare im_cmyka16.png im_cmyka16.tif 0.00002
}

# Progressive scripts longer than jpegtran's script files hold (libjpeg's
# interface writes any): every coefficient of every component in a scan of
# its own and then refined, 127 scans for grey and 379 for colour, over a
# smooth 4000 x 3000 sky. Its coefficients are those of cjpeg's sequential
# file it was made from, which must decode to the same samples; djpeg's
# decoding is the same for grey and within a few levels for colour (Wine's
# libjpeg upsamples the chroma otherwise than djpeg's).
sky() {
  local kind=$1 scans=$2 tolerance=$3 coding=${4:-}
  im -size 4000x3000 gradient:'#3b6fc4-#d8e8f8' sky.ppm
  if [ "$kind" = grey ]; then
    helio_step "cjpeg codes the grey sky" cjpeg -quality 90 -grayscale -outfile sky_grey.jpg sky.ppm
  else
    helio_step "cjpeg codes the colour sky" cjpeg -quality 90 -outfile sky_colour.jpg sky.ppm
  fi
  local file=sky_${kind}_${scans}${coding:+_$coding}.jpg
  local what="a script of $scans scans over a $kind sky${coding:+, $coding-coded}"
  prepare "jpeg_scans writes $what; djpeg decodes it" \
    "'$native/jpeg_scans' sky_$kind.jpg '$file' $coding && djpeg -outfile djpeg.pnm '$file' && convert djpeg.pnm djpeg.png"
  check "reads $what as its sequential file" ours compare sky_$kind.jpg "$file" 0
  check "reads $what as djpeg" ours compare djpeg.png "$file" "$tolerance"
}

# Written by hsimageio, read by Debian's tools.
written() {
  # LogLuv: pfstools converts its XYZ colours with sRGB's primaries and white.
  helio_step "writes LogLuv TIFF" ours copy src.pfm ours_logluv.tif 259=34676 262=32845 65560=2
  prepare "pfstools reads our LogLuv TIFF" "pfsintiff ours_logluv.tif | pfsoutpfm pfs_logluv.pfm"
  check "pfstools reads the colours of our LogLuv TIFF" ours compare src.pfm pfs_logluv.pfm 0.03
  # Compression tags, with the names exrheader prints.
  for each in "1:none" "32773:run-length encoding" "32950:zip, individual scanlines" "32946:zip, multi-scanline blocks" \
    "32951:piz"; do
    tag=${each%%:*}
    name=${each#*:}
    for type in 1:half:0.002 2:float:0.00001; do
      IFS=: read -r code kind tolerance <<<"$type"
      file=ours_${tag}_$kind.exr
      helio_step "writes $kind OpenEXR, $name" ours copy src.pfm "$file" 259=$tag exr.1=$code
      check "OpenEXR's exrheader finds $name in ours, $kind" \
        bash -c "exrheader $file | grep -q 'compression (type compression): $name'"
      prepare "pfstools reads our $kind OpenEXR, $name" "pfsinexr $file | pfsoutpfm back.pfm"
      check "pfstools reads our $kind OpenEXR, $name" ours compare src.pfm back.pfm "$tolerance"
    done
  done
  helio_step "writes Radiance" ours copy src.pfm ours.hdr
  prepare "pfstools reads our Radiance file" "pfsinrgbe ours.hdr | pfsoutpfm back.pfm"
  check "pfstools reads our Radiance file" ours compare src.pfm back.pfm 0.01
  helio_step "writes 16-bit PNG" ours copy src.png ours16.png
  check "ImageMagick reads our 16-bit PNG sample for sample" \
    bash -c "[ \"\$(compare -metric AE src.png ours16.png null: 2>&1)\" = 0 ]"
  helio_step "writes BMP" ours copy src.png ours.bmp 8bit && helio_step "ImageMagick reads our BMP" convert ours.bmp PNG48:back_bmp.png
  check "ImageMagick reads our BMP" ours compare src.png back_bmp.png 0.004
  helio_step "writes JPEG" ours copy src.png ours.jpg 8bit 65537=95 274=6 exif.34855=80 &&
    helio_step "ImageMagick reads our JPEG" convert ours.jpg PNG48:back_jpg.png
  check "ImageMagick reads our JPEG" ours compare src.png back_jpg.png 0.1
  check "ImageMagick reads the EXIF data of our JPEG" \
    bash -c "[ \"\$(identify -format '%[EXIF:Orientation] %[EXIF:PhotographicSensitivity]' ours.jpg)\" = '6 80' ]"
}

case $group in
  pfstools | bmp | tiff_cmyk | written) source_picture && $group ;;
  sky_grey) sky grey 127 0 ;;
  sky_colour) sky colour 379 0.012 ;;
  sky_colour_arithmetic) sky colour 379 0.012 arithmetic ;;
  *) echo "crosscheck: no group '$group'" >&2; exit 2 ;;
esac
[ "$helio_checks_failed" -eq 0 ]
