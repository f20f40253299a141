#!/usr/bin/env bash
# Brings a Debian machine to the state the build and the tests need:
# the mingw-w64 cross compiler with zlib for Windows, CMake, Ninja, Wine with
# its fonts (for the Marlett font of the window captions), Xvfb,
# the GoogleTest sources, for the native checks of the image codecs
# clang with its fuzzing run-time, zlib, libtiff's tools, OpenEXR's tools and
# its C++ library (libopenexr-dev, for the OpenEXR cross checks), libjpeg's
# (libjpeg62-turbo-dev, for JPEG files of long progressive scripts), pfstools, ImageMagick and the sample TIFF files of Debian's tiff crate
# sources, and what testing/samples/make-samples.sh uses to make the sample
# data (the OpenEXR tools, cjpeg, exiftool, Python with numpy), and the
# sources of OpenEXR's C core library (Debian's openexr source package, at the
# version pinned below) unpacked into .cache/ of the work tree, which the build
# cross-compiles.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_cmd x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64)
have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd wine || need+=(wine)
have_cmd wine64 || [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
have_cmd Xvfb || need+=(xvfb)
# Marlett, the font Wine draws the captions' buttons with (scripts/wine-env.sh).
[ -f /usr/share/wine/fonts/marlett.ttf ] || need+=(fonts-wine)
have_cmd xauth || need+=(xauth)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
have_cmd exrmaketiled || need+=(openexr)
have_cmd cjpeg || need+=(libjpeg-turbo-progs)
have_cmd exiftool || need+=(libimage-exiftool-perl)
/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1 || need+=(python3-numpy)
[ -f /usr/x86_64-w64-mingw32/include/zlib.h ] || need+=(libz-mingw-w64-dev)
have_cmd clang++ || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
have_cmd tiffcp || need+=(libtiff-tools)
[ -x /usr/bin/convert ] || need+=(imagemagick)
ls /usr/share/cargo/registry/tiff-*/tests/benches/kodim02-lzw.tif >/dev/null 2>&1 || need+=(librust-tiff-dev)
have_cmd exrheader || need+=(openexr)
[ -f /usr/include/OpenEXR/ImfInputFile.h ] || need+=(libopenexr-dev)
# libjpeg's programming interface, for the JPEG files of long progressive
# scripts the cross checks read (platform/hsimageio/native/jpeg_scans.cpp).
[ -f /usr/include/jpeglib.h ] || need+=(libjpeg62-turbo-dev)
have_cmd pfsoutexr || need+=(pfstools)
have_cmd dpkg-source || need+=(dpkg-dev)

if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# OpenEXR's C core, from the source package of the version bookworm ships.
# apt-get source needs a deb-src line for the suite; the package lists are
# read again only when the line is new or the sources are not yet known.
openexr_version=3.1.5-5
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$root/.cache/debian
openexr_dir=$cache/openexr-${openexr_version%-*}
if [ ! -f "$openexr_dir/.fetched-$openexr_version" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  list=/etc/apt/sources.list.d/helioscribe-sources.sources
  if [ ! -f "$list" ]; then
    # The source line names the same archive as the machine's own binary
    # packages, so the fetch goes where apt already goes.
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    uri=$(awk '$1 == "URIs:" { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [ -n "$uri" ] || uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' \
      /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true)
    [ -n "$uri" ] || { echo "setup: no Debian archive configured for apt" >&2; exit 1; }
    echo "setup: adding the deb-src line for $suite"
    printf '%s\n' "Types: deb-src" "URIs: $uri" "Suites: $suite" "Components: main" \
      "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" | $SUDO tee "$list" >/dev/null
    $SUDO apt-get update -qq
  fi
  echo "setup: fetching the openexr $openexr_version sources"
  rm -rf "$openexr_dir" "$cache/fetch"
  mkdir -p "$cache/fetch"
  fetch() { (cd "$cache/fetch" && apt-get source -qq -o APT::Sandbox::User=root "openexr=$openexr_version" >/dev/null); }
  if ! fetch 2>/dev/null; then
    $SUDO apt-get update -qq
    fetch
  fi
  mv "$cache/fetch/openexr-${openexr_version%-*}" "$openexr_dir"
  rm -rf "$cache/fetch"
  touch "$openexr_dir/.fetched-$openexr_version"
fi

echo "setup: ok"
