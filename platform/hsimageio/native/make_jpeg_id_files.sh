#!/usr/bin/env bash
# Makes the format tests' JPEG files of every colour space a reader must
# settle from markers and component ids (native/jpeg_ids.cpp) and djpeg's
# decoding of each beside it: a PGM or PPM of its samples, and for four
# components libjpeg's CMYK samples as a PAM (djpeg writes CMYK only turned
# into RGB, which is checked here to be those samples' RGB).
#
#   make_jpeg_id_files.sh NATIVE_BUILD_DIR [DATA_DIR]
#
# DATA_DIR defaults to the tests' data folder. Needs djpeg (libjpeg-turbo-progs).
set -euo pipefail

native=$(cd "$1" && pwd)
data=${2:-$(cd "$(dirname "$0")/../tests/data" && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$native/jpeg_ids" write "$work" >/dev/null
for file in "$work"/jpeg_ids_*.jpg; do
  name=$(basename "$file" .jpg)
  cp "$file" "$data/$name.jpg"
  djpeg -pnm -outfile "$work/$name.pnm" "$file"
  case $name in
    jpeg_ids_4_*)
      "$native/jpeg_ids" cmyk "$file" "$data/$name.djpeg.pam"
      # djpeg's RGB of inks stored inverted, as Adobe's: r = c k / 255.
      python3 - "$data/$name.djpeg.pam" "$work/$name.pnm" <<'EOF'
import sys
pam = open(sys.argv[1], 'rb').read()
cmyk = pam[pam.index(b'ENDHDR\n') + 7:]
ppm = open(sys.argv[2], 'rb').read()
rgb = ppm[-(len(cmyk) // 4 * 3):]
for p in range(len(cmyk) // 4):
    c, m, y, k = cmyk[4 * p:4 * p + 4]
    want = [int(v * k / 255.0 + 0.5) for v in (c, m, y)]
    if list(rgb[3 * p:3 * p + 3]) != want:
        sys.exit('%s: pixel %d is %s in djpeg, not %s' % (sys.argv[2], p, list(rgb[3 * p:3 * p + 3]), want))
EOF
      ;;
    jpeg_ids_1_*) cp "$work/$name.pnm" "$data/$name.djpeg.pgm" ;;
    *) cp "$work/$name.pnm" "$data/$name.djpeg.ppm" ;;
  esac
done
echo "made $(ls "$work"/jpeg_ids_*.jpg | wc -l) files in $data"
