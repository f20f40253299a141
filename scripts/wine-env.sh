# Sourced by the scripts that run Windows binaries: a private Wine prefix in
# the build folder, a virtual display and one detached persistent wineserver,
# each Wine call bounded by a time-out, and the one way the project's scripts
# start a Windows program.
#   helio_wine_start BUILD_DIR   # exports WINEPREFIX, DISPLAY, WINEDEBUG
#   helio_wine PROGRAM [ARG ...] # runs a Windows program, as `wine` does
#   helio_windows_path PATH ...  # the Windows names of Unix paths
#   helio_wine_stop              # stops the wineserver and the display
# "$HELIO_WINE" PROGRAM [ARG ...] is helio_wine as a program, for what cannot
# call a shell function: timeout, taskset, Python.

HELIO_WINE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine.sh
export HELIO_WINE
# helio_step: a set-up step that fails says how it ended and what it wrote.
source "$(dirname "${BASH_SOURCE[0]}")/../testing/checks.sh"

# Every Windows program the scripts start goes through here.
#
# Its addresses are not randomized (setarch -R; the programs it starts with
# CreateProcess inherit that). Debian's Wine has no preloader: its loader is
# mapped at the fixed address 0x7d000000 and the kernel puts the loader's
# heap at a random place in the gigabyte above it, which holds Wine's shared
# user data page at the fixed address 0x7ffe0000. About one start in 7,700
# the heap covers that page, and Wine ends the process with code 1 before
# the program runs ("failed to map the shared user data"). Without the
# randomization the heap follows the loader, far below the page.
#
# Whatever WINEDEBUG turns off, the error class of Wine's virtual memory
# channel stays on, so that a process Wine could not set up says why.
helio_wine() {
  local debug=${WINEDEBUG:--all}
  case ",$debug," in
    *,err+virtual,*) ;;
    *) debug+=",err+virtual" ;;
  esac
  WINEDEBUG=$debug setarch -R wine "$@"
}

# The Windows names of Unix paths, one a line.
helio_windows_path() {
  timeout 60 "$HELIO_WINE" winepath -w "$@"
}

# Starts what the Windows programs need. A step that fails says what it
# ran, how that ended and what it wrote, on standard error; what was started
# is stopped again and the function returns 1. Each step that need not run
# (a prefix already made, a setting already there) is left out by what it
# checks, and each one that runs is checked by what it should have made.
helio_wine_start() {
  local build
  # Wine wants an absolute prefix path; accept a folder relative to here.
  build=$(mkdir -p "$1" && cd "$1" && pwd) || return 1
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  # No Mono or Gecko installers: they would ask with a dialog.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  export WINEARCH=win64

  # Xvfb picks a free display itself and writes its number, so runs started
  # side by side never race for one.
  local dfile d=""
  dfile=$(mktemp) || return 1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" >"$dfile.log" 2>&1 &
  HELIO_XVFB_PID=$!
  for _ in $(seq 100); do
    d=$(head -n 1 "$dfile" 2>/dev/null)
    [ -n "$d" ] && break
    kill -0 "$HELIO_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$d" ]; then
    echo "wine-env: the virtual display did not start within 10 s: Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp" >&2
    sed 's/^/    | /' "$dfile.log" >&2
    rm -f "$dfile" "$dfile.log"
    helio_wine_stop
    return 1
  fi
  rm -f "$dfile" "$dfile.log"
  export DISPLAY=":$d"

  if ! helio_wine_setup; then
    helio_wine_stop
    return 1
  fi
}

# The steps of helio_wine_start after the display: the prefix, its settings,
# the persistent wineserver and a first Windows program.
helio_wine_setup() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    helio_step "making the Wine prefix" timeout 180 "$HELIO_WINE" wineboot -i >&2 || return 1
    helio_step "waiting for the Wine prefix to be written" timeout 60 wineserver -w >&2 || return 1
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-env: wineboot -i ended well but left no $WINEPREFIX/system.reg" >&2
      return 1
    fi
  fi
  # No window manager runs on the display: Wine places and activates the
  # windows itself instead of leaving them to one, and so no longer waits
  # two seconds for one each time a window goes. Written before the
  # persistent server starts, so that the setting is in the prefix's files.
  helio_wine_setting '"Managed"="N"' 'HKCU\Software\Wine\X11 Driver' /v Managed /d N || return 1
  # A program that crashes has Wine's debugger write the fault and the
  # stack to its error output, and ends; by default the debugger asks in a
  # dialog first, which nobody answers here, so the run would wait for its
  # time-out having said only that the debugger started.
  helio_wine_setting '"ShowCrashDialog"=dword:00000000' 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog \
    /t REG_DWORD /d 0 || return 1
  # Wine draws the buttons of window captions with its Marlett font, which
  # Debian's fonts-wine puts in /usr/share/wine/fonts. Debian's Wine looks
  # for its own fonts at its data folder joined with "../fonts", a path that
  # Wine's Windows-side path rules do not resolve, so it never loads them
  # and the buttons come out as the letters "0 1 r". It does load every font
  # in the prefix's Fonts folder: Marlett alone goes there (the other fonts
  # of fonts-wine would change how the programs' texts measure).
  local marlett=/usr/share/wine/fonts/marlett.ttf fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -f "$marlett" ] && [ ! -f "$fonts/marlett.ttf" ]; then
    helio_step "copying the Marlett font into the prefix" \
      bash -c 'mkdir -p "$1" && cp "$2" "$1/marlett.ttf"' - "$fonts" "$marlett" >&2 || return 1
  fi
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  # The first wine call waits for the server; bound it.
  helio_step "starting the first Windows program" timeout 60 "$HELIO_WINE" cmd /c exit >&2 || return 1
}

# helio_wine_setting LINE KEY ARG...: unless the prefix's user.reg holds
# LINE, writes the value with reg add KEY ARG... /f and checks that it is
# there once the registry is written.
helio_wine_setting() {
  local line=$1 key=$2
  shift 2
  grep -qxF -- "$line" "$WINEPREFIX/user.reg" 2>/dev/null && return 0
  helio_step "setting $key $*" timeout 60 "$HELIO_WINE" reg add "$key" "$@" /f >&2 || return 1
  helio_step "waiting for the registry to be written" timeout 60 wineserver -w >&2 || return 1
  if ! grep -qxF -- "$line" "$WINEPREFIX/user.reg" 2>/dev/null; then
    echo "wine-env: reg add $key $* /f ended well but $WINEPREFIX/user.reg has no line $line" >&2
    return 1
  fi
}

helio_wine_stop() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  if [ -n "${HELIO_XVFB_PID:-}" ]; then
    kill "$HELIO_XVFB_PID" >/dev/null 2>&1 || true
  fi
}
