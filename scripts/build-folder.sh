# Sourced by scripts/build.sh. A build folder that CMake configured for
# another source folder, or that was moved or copied away from where it was
# configured (a moved or copied checkout), is configured anew: CMake
# refuses such a folder as it stands ("The current CMakeCache.txt
# directory ... is different than the directory ... where CMakeCache.txt
# was created"), and the files it generated name the old places. Its caches,
# its generated folders and the external projects' steps go, so the next
# configure starts afresh and the build compiles every target again where
# the folder is now. What else the folder holds (the sample data, the Wine
# prefix, results) stays.
#
#   helio_forget_foreign_configuration SOURCE_DIR BUILD_DIR

helio_forget_foreign_configuration() {
  local source build cache home made
  source=$(cd "$1" && pwd -P) || return 1
  [ -f "$2/CMakeCache.txt" ] || return 0
  build=$(cd "$2" && pwd -P)
  cache=$build/CMakeCache.txt
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  made=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
  # Folders compared as the file system resolves them: a path through a
  # link names the same folder.
  if [ -n "$home" ] && [ -n "$made" ] && [ "$(cd "$home" 2>/dev/null && pwd -P)" = "$source" ] &&
    [ "$(cd "$made" 2>/dev/null && pwd -P)" = "$build" ]; then
    return 0
  fi
  echo "configure: $build was configured for ${home:-another source folder} in ${made:-another place}; configuring it anew"
  find "$build" \( -path "$build/samples" -o -path "$build/wineprefix" -o -path "$build/results" \) -prune -o \
    \( -name CMakeCache.txt -o -name CMakeFiles -o -name '*-prefix' \) -prune -print0 | xargs -0 -r rm -rf
}
