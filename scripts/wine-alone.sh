#!/usr/bin/env bash
# Runs one Windows program under Wine on a virtual display and a wineserver
# of its own, with a copy of the Wine prefix it is started in (WINEPREFIX,
# which must have been made by helio_wine_start): windows of other programs
# running meanwhile can neither take the activation or the keyboard focus
# from it nor see its named objects. CTest runs the test executables that
# check activation and focus through it (helio_test_alone), so that they
# run beside the others.
#
#   bash scripts/wine-alone.sh PROGRAM [ARG ...]   # exits with PROGRAM's code
#
# HELIO_ALONE_TIMEOUT bounds the run (seconds, default 900).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
shared=${WINEPREFIX:?wine-alone: WINEPREFIX names no Wine prefix}
[ -f "$shared/system.reg" ] || { echo "wine-alone: $shared is no Wine prefix" >&2; exit 2; }

# Beside the shared prefix, so that the large folders can be linked.
own=$(mktemp -d "$shared.alone.XXXXXX")
cleanup() {
  # Only the display and wineserver of the copy: until helio_wine_start has
  # run, WINEPREFIX still names the shared prefix whose server the others use.
  [ "${WINEPREFIX:-}" = "$own/wineprefix" ] && helio_wine_stop
  rm -rf "$own"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# The registry, the settings and the users' folders are copied; the folders
# of Wine's own libraries are linked (read, never written), which takes a
# moment where a copy would take seconds.
libraries="system32 syswow64 winsxs"
mkdir -p "$own/wineprefix"
# The users' temporary folders are not copied: the tests running meanwhile
# make and remove their files there while the copy is read.
excludes=(--exclude="./drive_c/users/*/Temp" --exclude="./drive_c/users/*/AppData/Local/Temp")
for folder in $libraries; do excludes+=(--exclude="./drive_c/windows/$folder"); done
# tar ends with 1 when a file changed while it was read (a settings file
# another test writes); the copy is still whole enough to start from.
(cd "$shared" && tar -cf - --warning=no-file-changed --warning=no-file-removed "${excludes[@]}" . ; [ $? -le 1 ]) |
  tar -xf - -C "$own/wineprefix" || exit 2
for temp in "$own"/wineprefix/drive_c/users/*; do
  [ -d "$temp" ] && mkdir -p "$temp/Temp"
done
for folder in $libraries; do
  [ -d "$shared/drive_c/windows/$folder" ] || continue
  cp -al "$shared/drive_c/windows/$folder" "$own/wineprefix/drive_c/windows/" 2>/dev/null ||
    cp -a "$shared/drive_c/windows/$folder" "$own/wineprefix/drive_c/windows/" || exit 2
done

helio_wine_start "$own" || exit 2
# CTest's own time limit ends it first; this one bounds a run by hand.
timeout "${HELIO_ALONE_TIMEOUT:-900}" "$HELIO_WINE" "$@"
status=$?
exit $status
