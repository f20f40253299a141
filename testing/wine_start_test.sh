#!/usr/bin/env bash
# Every way the tests start a Windows program starts it with address
# randomization off and Wine's error line for a process it could not set up
# (scripts/wine-env.sh says why): CTest's emulator, a wineserver of its own
# (scripts/wine-alone.sh), the cross checks' call, and a child that a
# Windows program starts with CreateProcessW. Each way starts
# wine_start_probe, which stays until it is let go; meanwhile every Wine
# process of it is found in /proc and its personality and WINEDEBUG read.
# A control started with plain wine shows that the reading sees a
# randomized process as such. And CTest's emulator runs its program with
# its own standard input closed, and ends when its program does, whatever
# that left running.
#
#   wine_start_test.sh PROBE_EXE EMULATOR...
#
# Needs the Wine prefix, display and wineserver of helio_wine_start (the
# test command's).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/wine-env.sh"
probe=$1
shift
emulator=("$@")
[ -n "${WINEPREFIX:-}" ] || { echo "wine_start_test: no Wine prefix; start it with helio_wine_start" >&2; exit 2; }

# The bounds, each within the one that encloses it: CTest ends this test
# after 300 s (testing/CMakeLists.txt); every check here has ended within
# TOTAL_S, or is said not to have run; a check finds its probe within
# FIND_S, well before the probe gives up on being let go (120 s,
# wine_start_probe.cpp); a command let go ends within END_S.
readonly TOTAL_S=240 FIND_S=60 END_S=60
deadline=$((SECONDS + TOTAL_S))

work=$(mktemp -d)
# A pause of a tenth of a second without a process of its own: a read
# that waits on a pipe nobody writes into.
pause_fd=""
mkfifo "$work/pause" && exec {pause_fd}<>"$work/pause"
pause() {
  if [ -n "$pause_fd" ]; then
    read -r -t 0.1 -u "$pause_fd" _
    [ $? -gt 128 ] && return
  fi
  sleep 0.1
}

# Every release file a probe may wait for, made on the way out whatever
# ended the script, so that no probe is left holding.
releases=()
jobs_started=()
let_go() {
  local release pid
  for release in "${releases[@]}"; do touch "$release"; done
  for pid in "${jobs_started[@]}"; do
    wait_until_ended "$pid" 30 || kill "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap let_go EXIT
trap 'echo "wine_start_test: interrupted; the probes are let go" >&2; exit 143' TERM INT HUP

# The seconds a wait may take: BOUND, or what is left of the whole.
bounded() {
  local left=$((deadline - SECONDS))
  echo $((left < $1 ? (left > 0 ? left : 0) : $1))
}

# wait_until_ended PID SECONDS: whether the job ended within the time.
wait_until_ended() {
  local until=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$until" ] || return 1
    pause
  done
}

# The kernel's flag for a process whose addresses are not randomized.
readonly ADDR_NO_RANDOMIZE=0x0040000
# The files a started Wine process runs: its loader (wine64, or wine with a
# 32-bit Wine installed), wherever this machine's Wine keeps it; never the
# wineserver. Looked for once; a process is then compared with them by the
# shell itself, without a process of its own.
loaders=()
for folder in /usr/lib/wine /usr/lib64/wine "$(dirname "$(readlink -f "$(command -v wine)")")" \
  "$(dirname "$(readlink -f "$(command -v wine64 || echo /nonexistent/wine64)")")"; do
  for file in "$folder"/wine*; do
    case ${file##*/} in wineserver*) continue ;; esac
    # Programs, not the scripts that start them.
    magic=""
    [ -f "$file" ] && [ -x "$file" ] && read -r -n 4 magic <"$file" 2>/dev/null
    [ "$magic" = $'\x7fELF' ] && loaders+=("$file")
  done
done
[ ${#loaders[@]} -gt 0 ] || { echo "wine_start_test: no Wine loader found" >&2; exit 2; }

is_wine_process() {
  local loader
  for loader in "${loaders[@]}"; do
    [ "/proc/$1/exe" -ef "$loader" ] && return 0
  done
  return 1
}

# The Wine processes whose command line holds TEXT, into `pids`: one grep
# over the command lines of the machine's processes, whatever their
# number; only the few that hold the text are looked at further, by the
# shell itself.
wine_processes() {
  local file pid files
  pids=()
  files=$(grep -l -F -- "$1" /proc/[0-9]*/cmdline 2>/dev/null)
  for file in $files; do
    pid=${file#/proc/}
    pid=${pid%/cmdline}
    is_wine_process "$pid" && pids+=("$pid")
  done
}

# What a Wine process runs with, into `process_said` ("process N
# personality P, WINEDEBUG=W"), `randomized` and `debug_line` (yes or no);
# returns 1, saying why, when that could not be read.
read_process() {
  local pid=$1 personality="" entry debug="(none)"
  local -a environment=()
  randomized="" debug_line=""
  if ! { read -r personality <"/proc/$pid/personality"; } 2>/dev/null || [ -z "$personality" ]; then
    process_said="process $pid: its personality could not be read (it has ended, or it is not this user's)"
    return 1
  fi
  if ! { mapfile -d '' environment <"/proc/$pid/environ"; } 2>/dev/null; then
    process_said="process $pid: its environment could not be read (it has ended, or it is not this user's)"
    return 1
  fi
  for entry in "${environment[@]}"; do
    case $entry in WINEDEBUG=*) debug=${entry#WINEDEBUG=} ;; esac
  done
  if ((0x$personality & ADDR_NO_RANDOMIZE)); then randomized=no; else randomized=yes; fi
  case ",$debug," in *,err+virtual,*) debug_line=yes ;; *) debug_line=no ;; esac
  process_said="process $pid personality $personality, WINEDEBUG=$debug"
}

failed=0
# A check's verdict with the time it took since `begun`.
begin() { begun=${EPOCHREALTIME/./}; }
verdict() {
  local tenths=$(((${EPOCHREALTIME/./} - begun) / 100000))
  printf '%-8s%s (%s) %d.%d s\n' "$1" "$2" "$3" $((tenths / 10)) $((tenths % 10))
  [ "$1" = ok ] || failed=1
}

# start WHAT COUNT COMMAND...: starts the command, which starts the probe
# with a release file of its own, and finds COUNT Wine processes that hold
# the file's name, into `pids`. Sets `release` and `job`; returns 1 when
# they were not found, saying in `found_said` what it waited for.
start() {
  local what=$1 count=$2
  shift 2
  release="$work/release.${what//[^A-Za-z0-9]/-}"
  releases+=("$release")
  # A Windows name on Wine's drive Z:, the root of the Linux file system.
  local name="Z:${release//\//\\}"
  "$@" "$name" >"$release.out" 2>&1 &
  job=$!
  jobs_started+=("$job")
  local bound until
  bound=$(bounded "$FIND_S")
  until=$((SECONDS + bound))
  found_said=""
  while :; do
    wine_processes "$name"
    [ ${#pids[@]} -ge "$count" ] && return 0
    if ! kill -0 "$job" 2>/dev/null; then
      found_said="found ${#pids[@]} of $count Wine processes holding $name: the command ended first"
      return 1
    fi
    if [ "$SECONDS" -ge "$until" ]; then
      found_said="found ${#pids[@]} of $count Wine processes holding $name within $bound s"
      return 1
    fi
    pause
  done
}

# finish: lets the started command go and wants it to end with 0 within
# its bound; sets `status`, and `finish_said` when it did not end.
finish() {
  touch "$release"
  local bound
  bound=$(bounded "$END_S")
  finish_said=""
  if ! wait_until_ended "$job" "$bound"; then
    kill "$job" 2>/dev/null
    wait "$job" 2>/dev/null
    status=124
    finish_said="the command did not end within $bound s of being let go; ended"
    return 1
  fi
  wait "$job"
  status=$?
  [ "$status" -eq 0 ]
}

# check WHAT COUNT COMMAND...: once COUNT Wine processes of the command
# hold its release file's name, each must run with randomization off and
# Wine's error line on; then lets them go and wants the command to end
# with 0.
check() {
  local what=$1 verdict=ok said="" pid
  begin
  if [ "$SECONDS" -ge "$deadline" ]; then
    verdict FAILED "$what" "not run: the test's $TOTAL_S s were spent"
    return
  fi
  if ! start "$@"; then
    verdict=FAILED
    said=$found_said
  fi
  for pid in "${pids[@]}"; do
    read_process "$pid" || verdict=FAILED
    said+="${said:+; }$process_said"
    [ "$randomized" != yes ] || said+=": randomized"
    [ "$debug_line" != no ] || said+=": without err+virtual"
    [ "$randomized" = no ] && [ "$debug_line" = yes ] || verdict=FAILED
  done
  finish || verdict=FAILED
  [ -z "$finish_said" ] || said+="; $finish_said"
  verdict "$verdict" "$what" "$said"
  [ "$verdict" = ok ] || helio_said "$status" "$(cat "$release.out")"
}

# The control: a probe started with plain wine, not through the start
# function, runs randomized, and the reading says so. Were it read as not
# randomized, whatever started this test has turned randomization off,
# and the checks would pass whatever the start function did; likewise on
# a machine whose kernel does not randomize at all. Such a start may fail
# before the program runs (the fault the start function avoids, about one
# start in 7,700), which shows randomization on as well.
control() {
  local what="the control: a probe started with plain wine" verdict=ok said="" pid machine
  begin
  machine=$(cat /proc/sys/kernel/randomize_va_space 2>/dev/null || echo "?")
  if [ "$machine" = 0 ]; then
    verdict FAILED "$what" "this machine has address randomization off (kernel.randomize_va_space = 0): the test cannot tell whether the start function turns it off"
    return
  fi
  # The one plain wine call of the scripts, bounded.
  if start "$what" 1 env WINEDEBUG=-all timeout "$FIND_S" wine "$probe" hold; then
    for pid in "${pids[@]}"; do
      read_process "$pid" || verdict=FAILED
      said+="${said:+; }$process_said"
      if [ "$randomized" = no ]; then
        verdict=FAILED
        said+=": randomization is off though nothing here turned it off; whatever started this test did (its personality: $(cat /proc/$$/personality)), so the test cannot tell"
      fi
    done
    finish || verdict=FAILED
    [ -z "$finish_said" ] || said+="; $finish_said"
  else
    finish
    if [ "$status" -ne 0 ] && grep -q "failed to map the shared user data" "$release.out"; then
      said="Wine could not set the process up (\"failed to map the shared user data\"), which only a randomized start meets"
    else
      verdict=FAILED
      said=$found_said
      [ -z "$finish_said" ] || said+="; $finish_said"
    fi
  fi
  verdict "$verdict" "$what" "$said"
  [ "$verdict" = ok ] || helio_said "$status" "$(cat "$release.out")"
}

control
check "CTest's emulator" 1 "${emulator[@]}" "$probe" hold
check "a wineserver of its own" 1 bash "$here/../scripts/wine-alone.sh" "$probe" hold
check "the cross checks' call" 1 timeout 120 "$HELIO_WINE" "$probe" hold
check "a child started with CreateProcessW" 2 "${emulator[@]}" "$probe" child

# CTest's emulator runs its program when its own standard input is closed
# (CTest gives it one, a run by hand may not).
what="CTest's emulator runs its program with its standard input closed"
begin
if [ "$SECONDS" -ge "$deadline" ]; then
  verdict FAILED "$what" "not run: the test's $TOTAL_S s were spent"
else
  release="$work/release.closed"
  touch "$release"
  timeout "$(bounded "$END_S")" "${emulator[@]}" "$probe" hold "Z:${release//\//\\}" <&- >"$release.out" 2>&1
  status=$?
  if [ "$status" -eq 0 ] && grep -q "^held" "$release.out"; then
    verdict ok "$what" "it ran and ended with 0"
  else
    verdict FAILED "$what" "it did not run the program to its end"
    helio_said "$status" "$(cat "$release.out")"
  fi
fi

# CTest's emulator ends when the program ends, though a process the program
# started still holds its output, and names that process: CTest reads the
# output from a pipe until every writer has closed it.
what="CTest's emulator ends with the program, not with what it left running"
begin
if [ "$SECONDS" -ge "$deadline" ]; then
  verdict FAILED "$what" "not run: the test's $TOTAL_S s were spent"
else
  release="$work/release.left"
  releases+=("$release")
  { "${emulator[@]}" "$probe" leave "Z:${release//\//\\}" 2>&1; echo "exit code $?"; } | cat >"$release.out" &
  relay=$!
  jobs_started+=("$relay")
  bound=$(bounded "$END_S")
  if ! wait_until_ended "$relay" "$bound"; then
    verdict FAILED "$what" "its output was still open after $bound s"
  elif grep -q "^exit code 0$" "$release.out" &&
    grep -q "still running with its output: .*wine_start_probe.exe hold" "$release.out"; then
    verdict ok "$what" "the process left running was named"
  else
    verdict FAILED "$what" "it did not end with 0 naming the process left running"
    sed 's/^/    | /' "$release.out"
  fi
  touch "$release"
fi
exit $failed
