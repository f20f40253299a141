#!/usr/bin/env bash
# The pictures of the README, taken from the real editor: starts
# build/out/helioscribe.exe under Wine in a virtual desktop (so that Wine
# draws the captions and frames) on an HDR photograph of the sample data,
# captures the editor with the photograph open, opens the tone-mapping
# dialog with Ctrl+T and captures again, then quits the editor.
#
#   bash scripts/screenshots.sh [BUILD_DIR [PHOTO]]
#
# Default photograph: build/samples/photos/sunrise.tif (32-bit float RGB).
# Writes docs/pictures/editor.png and docs/pictures/tonemap-dialog.png.
# Needs a build (bash scripts/build.sh). Installs xdotool when it is missing
# (this script only; never the set-up or CI). The editor's saved placement
# in the build's Wine prefix is put aside for the run and restored after.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${HELIO_BUILD_DIR:-$root/build}}
build=$(cd "$build" && pwd)
photo=${2:-$build/samples/photos/sunrise.tif}
pictures="$root/docs/pictures"
width=1200
height=860
# The main window fills the virtual desktop but for a strip at the bottom;
# the editor's picture shows it alone.
main_height=800
desktop=helioscribe-pictures

[ -f "$build/out/helioscribe.exe" ] || { echo "screenshots: no $build/out/helioscribe.exe; build first" >&2; exit 1; }
[ -f "$photo" ] || { echo "screenshots: no photograph $photo" >&2; exit 1; }
if ! command -v xdotool >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends xdotool >/dev/null
fi

source "$root/scripts/wine-env.sh"
helio_wine_start "$build"

# A fresh user configuration for the run: the main window's placement, no
# remembered dialog choices.
user_dir=$(timeout 60 "$HELIO_WINE" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
user_dir=$(timeout 60 "$HELIO_WINE" winepath -u "$user_dir" 2>/dev/null)/Helioscribe
conf="$user_dir/user.conf"
kept=$(mktemp -d)
[ -f "$conf" ] && cp -p "$conf" "$kept/user.conf"
mkdir -p "$user_dir"
printf 'mainframe.show.state=normal\nmainframe.position=0, 0, %s, %s\n' "$width" "$main_height" > "$conf"

editor=""
finish() {
  [ -n "$editor" ] && kill "$editor" >/dev/null 2>&1 || true
  helio_wine_stop
  if [ -f "$kept/user.conf" ]; then cp -p "$kept/user.conf" "$conf"; else rm -f "$conf"; fi
  rm -rf "$kept"
}
trap finish EXIT

# The X window of the virtual desktop, once it is there.
window=""
find_desktop() {
  for _ in $(seq 120); do
    window=$(xdotool search --name "^$desktop" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && return 0
    sleep 0.5
  done
  echo "screenshots: the virtual desktop did not appear" >&2
  return 1
}

# Captures the desktop into FILE once two captures SECONDS apart are the
# same (the editor has drawn everything), at most LIMIT seconds.
capture_settled() {
  local file=$1 seconds=$2 limit=$3 last="" now waited=0
  while :; do
    sleep "$seconds"
    waited=$((waited + seconds))
    import -silent -window "$window" "$kept/shot.png"
    now=$(convert "$kept/shot.png" rgb:- | md5sum)
    if [ "$now" = "$last" ] || [ "$waited" -ge "$limit" ]; then break; fi
    last=$now
  done
  cp "$kept/shot.png" "$file"
}

mkdir -p "$pictures"
timeout 600 "$HELIO_WINE" explorer "/desktop=$desktop,${width}x$height" \
  "$(helio_windows_path "$build/out/helioscribe.exe")" "$(helio_windows_path "$photo")" \
  >/dev/null 2>&1 &
editor=$!
find_desktop
capture_settled "$kept/editor.png" 3 120
convert "$kept/editor.png" -crop "${width}x$main_height+0+0" +repage -define png:exclude-chunks=date,time "$pictures/editor.png"

# The tone-mapping dialog: Ctrl+T opens it centred on the main window and
# in front of it, with the keyboard focus.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers ctrl+t
capture_settled "$pictures/tonemap-dialog.png" 3 120
convert "$pictures/tonemap-dialog.png" -crop "${width}x$main_height+0+0" +repage -define png:exclude-chunks=date,time "$pictures/tonemap-dialog.png"

# Cancel the dialog and quit without saving.
xdotool key Escape
sleep 1
xdotool key --clearmodifiers ctrl+q
sleep 2
xdotool key n 2>/dev/null || true
for _ in $(seq 30); do
  kill -0 "$editor" 2>/dev/null || break
  sleep 1
done
echo "screenshots: $pictures/editor.png"
echo "screenshots: $pictures/tonemap-dialog.png"
