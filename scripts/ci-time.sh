#!/usr/bin/env bash
# Times the test command as CI runs it, on a fresh clone of HEAD, pinned to
# N processors, and prints the time of each phase: set-up, configure, build
# (the sample data and the Wine prefix are made alongside), tests (each test
# executable as CTest reports it), the whole command, and the processor time
# all its processes used.
#
#   bash scripts/ci-time.sh N [CPU_LIST]   # e.g. 2, or 2 4,5
#
# CPU_LIST (taskset's form) picks the processors; by default the first N.
# The clone, its build and its sample data go to a temporary folder that is
# removed afterwards; the full log is kept as ci-time-N.log in the build
# folder of this tree (or HELIO_BUILD_DIR).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:?usage: ci-time.sh N [CPU_LIST]}
cpus=${2:-0-$((n - 1))}
logdir=${HELIO_BUILD_DIR:-$root/build}
mkdir -p "$logdir"
log=$logdir/ci-time-$n.log
rev=$(git -C "$root" rev-parse HEAD)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-checkout "$root" "$work/src"
git -C "$work/src" checkout -q --detach "$rev"

echo "ci-time: $(git -C "$root" log -1 --format='%h %s' "$rev")"
echo "ci-time: $n processors ($cpus), load $(cut -d' ' -f1-3 /proc/loadavg), log in $log"

# Every line of the run with the seconds since its start in front.
start=${EPOCHREALTIME/./}
set +e
(
  cd "$work/src"
  # As CI runs it: none of the build settings of this shell.
  env -u HELIO_BUILD_DIR -u HELIO_BUILD_JOBS -u HELIO_BUILD_TYPE CI=true \
    taskset -c "$cpus" bash .ci/run 2>&1
  echo "ci-time: exit $?"
  # The processor time of every process the command waited for (Wine's
  # persistent server is detached and not included).
  times | tail -n 1 | sed 's/^/ci-time: children /'
) | while IFS= read -r line; do
  tenths=$(( (${EPOCHREALTIME/./} - start) / 100000 ))
  printf '%7d.%d %s\n' $((tenths / 10)) $((tenths % 10)) "$line"
done > "$log"
set -e

awk -v n="$n" '
  function mark(name) { if (!(name in at)) { at[name] = $1; order[++k] = name } }
  function secs(s,   m) { m = s; sub(/m.*/, "", m); sub(/^[0-9.]+m/, "", s); sub(/s$/, "", s); return m * 60 + s }
  / setup: ok$/                 { mark("setup") }
  / samples: /                  { mark("samples") }
  / configure: ok$/             { mark("configure") }
  / build: ok$/                 { mark("build") }
  / ci-time: exit /             { mark("end"); status = $NF }
  / ci-time: children /         { cpu = secs($4) + secs($5) }
  /Test +#[0-9]+: /             {
    if (match($0, /#[0-9]+: [^ ]+/)) name = substr($0, RSTART, RLENGTH); sub(/^#[0-9]+: /, "", name)
    if (match($0, /[0-9.]+ sec/)) tests[name] = substr($0, RSTART, RLENGTH - 4) + 0
    result[name] = ($0 ~ /Passed/) ? "" : "  (" ($0 ~ /Timeout/ ? "timeout" : "failed") ")"
  }
  /tests passed, [0-9]+ tests failed/ { summary = $0; sub(/^ *[0-9.]+ /, "", summary) }
  END {
    prev = 0
    printf "\n%-48s %9s\n", "phase (" n " processors)", "seconds"
    split("setup configure build end", names, " ")
    split("set-up|configure|build (sample data and Wine prefix alongside)|tests (display, Wine, CTest)", labels, "|")
    for (i = 1; i <= 4; i++) {
      if (names[i] in at) { printf "%-48s %9.1f\n", labels[i], at[names[i]] - prev; prev = at[names[i]] }
      else printf "%-48s %9s\n", labels[i], "-"
    }
    printf "%-48s %9.1f\n", "whole test command", prev
    if ("samples" in at) printf "%-48s %9.1f\n", "(sample data made by)", at["samples"]
    if (cpu) printf "%-48s %9.1f\n", "processor time (user + system)", cpu
    printf "\n%-46s %9s\n", "test executable", "seconds"
    cmd = "sort -k2 -n -r"
    for (t in tests) printf "%-46s %9.1f%s\n", t, tests[t], result[t] | cmd
    close(cmd)
    if (summary) print "\n" summary
    print "exit status " status
  }' "$log"
