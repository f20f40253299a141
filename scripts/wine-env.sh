# Sourced by the scripts that run Windows binaries: a private Wine prefix in
# the build folder, a virtual display and one detached persistent wineserver,
# each Wine call bounded by a time-out.
#   helio_wine_start BUILD_DIR   # exports WINEPREFIX, DISPLAY, WINEDEBUG
#   helio_wine_stop              # stops the wineserver and the display

helio_wine_start() {
  local build=$1
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  # No Mono or Gecko installers: they would ask with a dialog.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  export WINEARCH=win64

  # A free display number for Xvfb.
  local d=90
  while [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ]; do d=$((d + 1)); done
  Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  HELIO_XVFB_PID=$!
  export DISPLAY=":$d"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$d" ] && break; sleep 0.1; done

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 180 wineboot -i >/dev/null 2>&1 || true
    timeout 60 wineserver -w || true
  fi
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  # The first wine call waits for the server; bound it.
  timeout 60 wine cmd /c exit >/dev/null 2>&1 || true
}

helio_wine_stop() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  if [ -n "${HELIO_XVFB_PID:-}" ]; then
    kill "$HELIO_XVFB_PID" >/dev/null 2>&1 || true
  fi
}
