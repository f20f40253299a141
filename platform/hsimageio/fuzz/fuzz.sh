#!/usr/bin/env bash
# Runs one fuzzing target for a number of seconds over a fresh corpus seeded
# with small files of every layout the writers make (tiff_tool seeds), the
# hostile files of the codec tests (hostile_tool write: small files claiming
# large pictures), the files of tests/data (among them hostile headers) and
# those of the OpenEXR core library's tests (DWAA and DWAB of every channel
# kind, B44 and B44A of every sample type, written by OpenEXR's own
# library), and fails on any finding (a crash, a sanitizer report, a leak, a time-out or
# running out of memory). The test command runs each target briefly this
# way; fuzz-long.sh runs them for longer.
#
#   bash fuzz.sh NATIVE_BUILD_DIR TARGET SECONDS [ARTIFACT_DIR]
#
# A finding is kept in ARTIFACT_DIR (default: a folder under the native
# build), named crash-*, leak-*, timeout-* or oom-*; rerun it with
#   NATIVE_BUILD_DIR/TARGET_fuzz ARTIFACT
set -euo pipefail
# A step that fails ends the run, saying which and how.
trap 'code=$?; echo "fuzz: \"$BASH_COMMAND\" failed with exit code $code" >&2' ERR

native=$1
target=$2
seconds=$3
artifacts=${4:-$native/fuzz-findings/$target}
fuzzer=$native/${target}_fuzz

[ -x "$fuzzer" ] || { echo "fuzz: $fuzzer is not built" >&2; exit 2; }
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
"$native/tiff_tool" seeds "$work/corpus" >/dev/null
# The hostile files of the codec tests: small files claiming large pictures.
"$native/hostile_tool" write "$work/corpus" >/dev/null
# The files other programs wrote, for the readers of other formats, and the
# OpenEXR core library's DWA and B44 files.
cp "$(dirname "$0")"/../tests/data/* "$(dirname "$0")"/../../openexrcore/tests/data/* "$work/corpus/"

# -timeout: one input taking this long is a hang; -rss_limit_mb and
# -malloc_limit_mb: a finding when a hostile size gets memory allocated for
# it. The targets decode pictures of every claimed size, so these limits,
# not the targets, bound what a reader may allocate.
status=0
timeout $((seconds + 120)) "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" "$work/corpus" \
  >"$work/log" 2>&1 || status=$?
grep -E "^Done|stat::number_of_executed_units" "$work/log" || true
if [ $status -ne 0 ]; then
  echo "fuzz: $target found a fault (exit $status):" >&2
  grep -E -A30 "ERROR|runtime error|SUMMARY|deadly signal" "$work/log" | head -60 >&2 || tail -40 "$work/log" >&2
  ls "$artifacts" >&2
  exit 1
fi
echo "fuzz: $target ran $seconds s clean"
