# Sourced by the benchmark scripts (with `build` set): builds everything
# and the benchmark programs into that build folder, as scripts/build.sh
# does (set-up and sample data included). The test command builds no
# benchmark, so a benchmark script builds what it runs itself; on a tree
# already built this takes a moment. Progress goes to standard error, so
# that the figures a script prints stay its only output.
bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/build.sh" "$build" all benchmarks >&2
