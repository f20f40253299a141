#!/usr/bin/env bash
# Every way the tests start a Windows program starts it with address
# randomization off (scripts/wine-env.sh says why): CTest's emulator, a
# wineserver of its own (scripts/wine-alone.sh), the cross checks' call, and
# a child that a Windows program starts with CreateProcessW. Each way starts
# wine_start_probe, which stays until it is let go; meanwhile every Wine
# process of it is found in /proc and its personality read. And CTest's
# emulator ends when its program does, whatever that left running.
#
#   wine_start_test.sh PROBE_EXE EMULATOR...
#
# Needs the Wine prefix, display and wineserver of helio_wine_start (the
# test command's).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/wine-env.sh"
source "$here/checks.sh"
probe=$1
shift
emulator=("$@")
[ -n "${WINEPREFIX:-}" ] || { echo "wine_start_test: no Wine prefix; start it with helio_wine_start" >&2; exit 2; }
work=$(mktemp -d)
trap 'touch "$work"/release.* 2>/dev/null; wait; rm -rf "$work"' EXIT

# The kernel's flag for a process whose addresses are not randomized.
readonly ADDR_NO_RANDOMIZE=0x0040000
# What a started Wine process runs: its loader (wine64, or wine with a
# 32-bit Wine installed), never the wineserver.
is_wine_process() {
  local exe
  exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  case ${exe##*/} in
    wineserver*) return 1 ;;
    wine*) return 0 ;;
    *) return 1 ;;
  esac
}

# The Wine processes whose command line holds TEXT.
wine_processes() {
  local text=$1 pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    is_wine_process "$pid" || continue
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$text" && echo "$pid"
  done
}

failed=0
# check WHAT COUNT COMMAND...: starts the command, which starts the probe
# with a release file of its own; once COUNT Wine processes hold that
# file's name, each must run with randomization off; then lets them go and
# wants the command to end with 0.
check() {
  local what=$1 count=$2
  shift 2
  local release="$work/release.${what// /-}"
  # A Windows name on Wine's drive Z:, the root of the Linux file system.
  local name="Z:${release//\//\\}"
  "$@" "$name" >"$release.out" 2>&1 &
  local job=$!
  local pids="" found=0
  for _ in $(seq 600); do
    pids=$(wine_processes "$name")
    found=$(echo "$pids" | grep -c . || true)
    [ "$found" -ge "$count" ] && break
    kill -0 "$job" 2>/dev/null || break
    sleep 0.1
  done
  local verdict=ok said=""
  if [ "$found" -lt "$count" ]; then
    verdict=FAILED
    said="found $found of $count Wine processes within a minute"
  fi
  local pid personality
  for pid in $pids; do
    personality=$(cat "/proc/$pid/personality" 2>/dev/null) || continue
    said+="${said:+; }process $pid personality $personality"
    (( 0x$personality & ADDR_NO_RANDOMIZE )) || verdict=FAILED
  done
  touch "$release"
  wait "$job"
  local status=$?
  [ "$status" -eq 0 ] || verdict=FAILED
  printf '%-8s%s (%s)\n' "$verdict" "$what" "$said"
  if [ "$verdict" != ok ]; then
    helio_said "$status" "$(cat "$release.out")"
    failed=1
  fi
}

check "CTest's emulator" 1 "${emulator[@]}" "$probe" hold
check "a wineserver of its own" 1 bash "$here/../scripts/wine-alone.sh" "$probe" hold
check "the cross checks' call" 1 timeout 120 "$HELIO_WINE" "$probe" hold
check "a child started with CreateProcessW" 2 "${emulator[@]}" "$probe" child

# CTest's emulator ends when the program ends, though a process the program
# started still holds its output, and names that process: CTest reads the
# output from a pipe until every writer has closed it.
release="$work/release.left"
{ "${emulator[@]}" "$probe" leave "Z:${release//\//\\}" 2>&1; echo "exit code $?"; } | cat >"$release.out" &
relay=$!
for _ in $(seq 300); do
  kill -0 "$relay" 2>/dev/null || break
  sleep 0.1
done
what="CTest's emulator ends with the program, not with what it left running"
if kill -0 "$relay" 2>/dev/null; then
  echo "FAILED  $what (its output was still open after 30 s)"
  failed=1
elif grep -q "^exit code 0$" "$release.out" &&
  grep -q "still running with its output: .*wine_start_probe.exe hold" "$release.out"; then
  echo "ok      $what"
else
  echo "FAILED  $what"
  sed 's/^/    | /' "$release.out"
  failed=1
fi
touch "$release"
wait "$relay"
exit $failed
