#!/usr/bin/env bash
# CTest's emulator: runs one test executable as helio_wine (wine-env.sh)
# does, with the executable's output and exit code, and ends when the
# executable has ended.
#
# Under Wine every process a program starts holds the program's Unix
# standard output and error, whatever handles it was given: Wine's desktop
# process when the program was the one to bring it up again (it then stays
# while any other test uses the desktop), a console host, a child left
# running. Given CTest's pipes, such a process kept CTest waiting for the
# end of the output until the test's time limit, and a test whose every
# case had passed ended as timed out. So the executable writes into files
# that are relayed to this script's output as they grow, until it has
# ended; the processes still holding them then are named, not waited for.
#
#   bash scripts/wine-test.sh PROGRAM [ARG ...]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

folder=$(mktemp -d) || exit 2
trap 'rm -rf "$folder"' EXIT
# A program in the background reads nothing unless given this input; when
# this script's own input is closed, it gets an input that is at its end.
if [ -e /dev/fd/0 ]; then exec 3<&0; else exec 3</dev/null; fi
# The files are made here, before the relays open them: the program's own
# redirections are made in its job, which may come after them.
: >"$folder/out" && : >"$folder/err" || exit 2
helio_wine "$@" <&3 >"$folder/out" 2>"$folder/err" &
program=$!
exec 3<&-
tail -f -s 0.1 -n +1 --pid="$program" "$folder/out" &
out=$!
tail -f -s 0.1 -n +1 --pid="$program" "$folder/err" >&2 &
err=$!
wait "$program"
status=$?
wait "$out" "$err"

# The processes left running with the output (Wine's desktop process among
# them is no fault).
find /proc/[0-9]*/fd -maxdepth 1 -lname "$folder/*" 2>/dev/null | cut -d/ -f3 | sort -un | while read -r pid; do
  # The wineserver keeps the files of handles that processes still hold.
  case $(readlink "/proc/$pid/exe" 2>/dev/null) in */wineserver*) continue ;; esac
  echo "wine-test: $1 has ended; still running with its output: $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
done
exit "$status"
