# Sourced by the editor benchmarks that run beside ImageMagick (root and
# build set): the benchmark program in `bench`, ImageMagick in `convert`
# with limits for large images, Wine started and a scratch folder `work`
# removed at the end, and helpers:
#   win PATH            the Windows form of a path
#   seconds ARG ...     how long `convert ARG ...` took
#   min BEST SECONDS    the smaller (BEST may be empty)
#   machine             a line naming the processors, their load and the
#                       ImageMagick version
# HELIO_BENCH_CPUS (say 4,5,6,7) pins both to the same cores (`pin`).
bench="$build/bench/editor-open/editor_open_bench.exe"
source "$root/bench/need-imagemagick.sh"
source "$root/bench/need-build.sh"
source "$root/scripts/wine-env.sh"
helio_wine_start "$build" || exit 2
work=$(mktemp -d)
trap 'rm -rf "$work"; helio_wine_stop' EXIT
imagemagick_policy "$work/policy"
win() { helio_windows_path "$1"; }
pin=()
[ -n "${HELIO_BENCH_CPUS:-}" ] && pin=(taskset -c "$HELIO_BENCH_CPUS")

now() { date +%s.%N; }
seconds() {
  local start end
  start=$(now)
  timeout 1800 "${pin[@]}" "$convert" "$@"
  end=$(now)
  echo "$end - $start" | bc -l
}
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
machine() {
  echo "$(nproc) processors${HELIO_BENCH_CPUS:+ (pinned to $HELIO_BENCH_CPUS)}, load $(cut -d' ' -f1-3 /proc/loadavg); ImageMagick $("$convert" -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p')"
}
