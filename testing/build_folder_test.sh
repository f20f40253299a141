#!/usr/bin/env bash
# scripts/build.sh with a build folder of a moved or copied checkout, or of
# another checkout: CMake refuses such a folder as it stands, and the
# build's own check (scripts/build-folder.sh) has it configured anew, an
# external project's folder inside it too, while the folder's other
# contents stay. A small CMake project of its own stands for the product,
# so the whole check takes a few seconds.
#
#   bash build_folder_test.sh
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/build-folder.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$here/checks.sh"
failed=0
# What the command wrote stays in said (forgetsNothing reads it).
check() {
  local what=$1 code
  shift
  "$@" >"$work/said" 2>&1
  code=$?
  if [ "$code" -eq 0 ]; then echo "ok      $what"; else echo "FAILED  $what"; helio_said "$code" "$(cat "$work/said")"; failed=1; fi
}
configure() { cmake -S "$1" -B "$2" -G Ninja; }
# Configures SOURCE into BUILD and builds it; the build writes which source
# folder it was made from, the external project's build its own mark.
builds() {
  configure "$1" "$2" && cmake --build "$2" && grep -qx "$1" "$2/made.txt" && [ -f "$2/inner/inner.txt" ]
}
refused() { ! configure "$@"; }
# The cache's record of the source folder it was made for.
madeFor() { grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$2" "$1/CMakeCache.txt"; }
forgetsNothing() { helio_forget_foreign_configuration "$@" && madeFor "$2" "$1" && [ ! -s "$work/said" ]; }

# A project with an external project inside its build folder, as the
# product builds its native tools.
mkdir -p "$work/a/inner"
cat >"$work/a/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(outer NONE)
include(ExternalProject)
ExternalProject_Add(inner SOURCE_DIR ${CMAKE_SOURCE_DIR}/inner BINARY_DIR ${CMAKE_BINARY_DIR}/inner
  INSTALL_COMMAND "" BUILD_ALWAYS ON)
add_custom_target(made ALL COMMAND ${CMAKE_COMMAND} -E echo ${CMAKE_SOURCE_DIR} > made.txt)
CMAKE
cat >"$work/a/inner/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(inner NONE)
add_custom_target(inner ALL COMMAND ${CMAKE_COMMAND} -E touch inner.txt)
CMAKE
check "the checkout builds where it was made" builds "$work/a" "$work/a/build"
mkdir -p "$work/a/build/samples" "$work/a/build/wineprefix" && echo kept >"$work/a/build/samples/data"

# A copy of the whole checkout, built.
cp -a "$work/a" "$work/copy"
rm -f "$work/copy/build/made.txt" "$work/copy/build/inner/inner.txt"
check "CMake refuses the copy's build folder as it stands" refused "$work/copy" "$work/copy/build"
check "the copy's build folder is configured anew" helio_forget_foreign_configuration "$work/copy" "$work/copy/build"
check "the copy builds where it is" builds "$work/copy" "$work/copy/build"
check "the copy's sample data stays" grep -qx kept "$work/copy/build/samples/data"
check "the copy's Wine prefix stays" test -d "$work/copy/build/wineprefix"

# The checkout moved.
mv "$work/a" "$work/moved"
rm -f "$work/moved/build/made.txt" "$work/moved/build/inner/inner.txt"
check "the moved checkout's build folder is configured anew" helio_forget_foreign_configuration "$work/moved" "$work/moved/build"
check "the moved checkout builds where it is" builds "$work/moved" "$work/moved/build"
check "a folder configured for its checkout is left as it is" forgetsNothing "$work/moved" "$work/moved/build"

# One checkout's build folder given to another (HELIO_BUILD_DIR).
configure "$work/copy" "$work/shared" >/dev/null
check "another checkout's build folder is configured anew" helio_forget_foreign_configuration "$work/moved" "$work/shared"
check "... and builds this checkout" builds "$work/moved" "$work/shared"

exit $failed
