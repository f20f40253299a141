#!/usr/bin/env bash
# helio_wine_start (scripts/wine-env.sh) when a step of its own fails: it
# says which step, what it ran, how that ended and what it wrote, stops the
# display it started and returns 1; a step that ends well without making
# what it should fails likewise; and a prefix already set up is told by
# what it holds, not by a step that fails. Stand-ins for wine and
# wineserver on PATH do as each case says and log what they were asked;
# the display is a real Xvfb. The whole check takes a few seconds.
#
#   bash wine_setup_test.sh
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/../scripts/wine-env.sh"

mkdir -p "$work/bin"
# wine: the command named by HELIO_STANDIN_FAILS fails with 3 and a line
# of its own; wineboot makes the prefix's files; reg add writes its value
# into user.reg as Wine does, unless HELIO_STANDIN_FORGETS is set.
cat >"$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
echo "wine $*" >>"$HELIO_STANDIN_LOG"
if [ "$1" = "${HELIO_STANDIN_FAILS:-}" ]; then echo "$1: the stand-in fails"; exit 3; fi
case $1 in
  wineboot) mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" ;;
  reg)
    [ -z "${HELIO_STANDIN_FORGETS:-}" ] || exit 0
    shift 2
    name="" type=REG_SZ data=""
    while [ $# -gt 0 ]; do
      case $1 in /v) name=$2; shift ;; /t) type=$2; shift ;; /d) data=$2; shift ;; esac
      shift
    done
    if [ "$type" = REG_DWORD ]; then
      printf '"%s"=dword:%08x\n' "$name" "$data" >>"$WINEPREFIX/user.reg"
    else
      printf '"%s"="%s"\n' "$name" "$data" >>"$WINEPREFIX/user.reg"
    fi
    ;;
esac
exit 0
EOF
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineserver"
chmod +x "$work/bin/wine" "$work/bin/wineserver"
export PATH="$work/bin:$PATH"
export HELIO_STANDIN_LOG="$work/asked"

failed=0
# Whether the display that helio_wine_start started ends within 10 s.
displayStopped() {
  local state
  for _ in $(seq 100); do
    state=""
    { read -r _ _ state _ <"/proc/$HELIO_XVFB_PID/stat"; } 2>/dev/null
    [ -z "$state" ] || [ "$state" = Z ] && return 0
    sleep 0.1
  done
  return 1
}

# run_case WHAT CODE SAID... -- VARIABLE=VALUE...: helio_wine_start on a
# prefix of its own (one already set up when SETUP=1 is among the
# variables), with the stand-ins told by the variables; wants the
# function to return CODE and to have written each SAID text (a fixed
# text, on one line), and, when it failed, the display stopped.
run_case() {
  local what=$1 code=$2 status text verdict=ok why=""
  shift 2
  local said=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do said+=("$1"); shift; done
  shift
  local build="$work/case.$RANDOM"
  mkdir -p "$build"
  (
    for assignment in "$@"; do export "${assignment?}"; done
    if [ "${SETUP:-}" = 1 ]; then
      mkdir -p "$build/wineprefix/drive_c/windows/Fonts"
      touch "$build/wineprefix/system.reg" "$build/wineprefix/drive_c/windows/Fonts/marlett.ttf"
      printf '%s\n' '"Managed"="N"' '"ShowCrashDialog"=dword:00000000' >"$build/wineprefix/user.reg"
    fi
    : >"$HELIO_STANDIN_LOG"
    helio_wine_start "$build" >"$work/said" 2>&1
    status=$?
    if [ "$status" -ne 0 ] && ! displayStopped; then
      echo "the display was left running" >>"$work/said"
      exit 99
    fi
    helio_wine_stop
    exit "$status"
  )
  status=$?
  if [ "$status" -ne "$code" ]; then
    verdict=FAILED
    why="returned $status, not $code"
  fi
  for text in "${said[@]}"; do
    if ! grep -qF -- "$text" "$work/said"; then
      verdict=FAILED
      why+="${why:+; }did not say \"$text\""
    fi
  done
  printf '%-8s%s%s\n' "$verdict" "$what" "${why:+ ($why)}"
  if [ "$verdict" != ok ]; then
    sed 's/^/    | /' "$work/said"
    echo "    asked of the stand-ins:"
    sed 's/^/    | /' "$HELIO_STANDIN_LOG"
    failed=1
  fi
}

run_case "a new prefix is made and set" 0 --
grep -qx "wine cmd /c exit" "$HELIO_STANDIN_LOG" || { echo "FAILED  the first Windows program was not started"; failed=1; }

run_case "a prefix already set up runs no set-up step" 0 -- SETUP=1
if grep -q "^wine \(wineboot\|reg\)" "$HELIO_STANDIN_LOG"; then
  echo "FAILED  a prefix already set up was set up again:"
  sed 's/^/    | /' "$HELIO_STANDIN_LOG"
  failed=1
fi

run_case "wineboot fails" 1 "FAILED  making the Wine prefix: timeout 180 " "wineboot -i" \
  "exit code 3 (0x03)" "| wineboot: the stand-in fails" -- HELIO_STANDIN_FAILS=wineboot

run_case "reg add fails" 1 'FAILED  setting HKCU\Software\Wine\X11 Driver /v Managed /d N: timeout 60 ' \
  "exit code 3 (0x03)" "| reg: the stand-in fails" -- HELIO_STANDIN_FAILS=reg

run_case "reg add ends well but writes nothing" 1 \
  'wine-env: reg add HKCU\Software\Wine\X11 Driver /v Managed /d N /f ended well but' \
  'user.reg has no line "Managed"="N"' -- HELIO_STANDIN_FORGETS=1

run_case "the first Windows program fails" 1 "FAILED  starting the first Windows program: timeout 60 " \
  "cmd /c exit" "| cmd: the stand-in fails" -- HELIO_STANDIN_FAILS=cmd SETUP=1

exit $failed
