#!/usr/bin/env bash
# Our OpenEXR codec next to OpenEXR's own C++ library (Debian's
# libopenexr-dev), so that a fault our reader and writer share cannot hide
# behind a round trip:
#  - the files our writer makes in every compression and sample type the
#    save options offer (1 to 4 channels, odd sizes, one row, one pixel) are
#    decoded by the C++ library and must give their source samples, or
#    where the coding loses (B44 on halves, PXR24 on floats) what the
#    library's own coding of the same samples gives;
#  - the files the C++ library writes in every compression, of half, float,
#    unsigned and mixed channels, scan lines and tiles, both line orders and
#    random tiles, odd sizes, are read by our reader (whole, and in bands)
#    and must give the library's own decoding bit for bit; DWAA and DWAB may
#    differ by one half in the coded (nonlinear) value, which its way back to
#    linear spreads to a few halves apart;
#  - DWAA and DWAB files the C++ library writes of one colour and of smooth
#    ramps, 1920 x 1080 and 3840 x 2160, coded far past other codings'
#    ratios, are read likewise, and flat ones of 7680 x 4320 band by band
#    (the first rows against the library's, the others against the first).
# Each side prints its differences by compression. Everything is made in a
# fresh temporary folder; the run is deterministic.
#
#   bash exr_cross_checks.sh NATIVE_BUILD_DIR
set -uo pipefail

native=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ours" "$work/theirs" "$work/dwa"

source "$(dirname "$0")/../../../testing/checks.sh"
status=0
# A side's checks print their differences; a failure also says how it ended.
side() {
  "$@"
  local code=$?
  [ "$code" -eq 0 ] || { echo "FAIL: $*: $(helio_exit_code "$code")"; status=1; }
}
helio_step "our writer" "$native/exr_tool" ours "$work/ours" || status=1
side "$native/exr_reference" check-ours "$work/ours"
echo
helio_step "the C++ library's writer" "$native/exr_reference" corpus "$work/theirs" || status=1
side "$native/exr_tool" check-theirs "$work/theirs"
echo
helio_step "the C++ library's DWA writer" "$native/exr_reference" dwa "$work/dwa" || status=1
side "$native/exr_tool" check-theirs "$work/dwa"
side "$native/exr_tool" check-bands "$work/dwa"
[ $status -eq 0 ] && echo "OpenEXR cross checks: passed" || echo "OpenEXR cross checks: FAILED"
exit $status
