#!/usr/bin/env bash
# render_times.sh [TERRALUME] [RUNS] - whole-process times of the render
# commands that wallpapers and pictures use: for each, RUNS runs (default 11)
# after one warm-up, and the median, fastest and slowest wall time with the
# largest resident set (GNU time's %M). The machine should be otherwise idle:
# quote medians.
set -euo pipefail
program=${1:-"$(dirname "$0")/../build/native/bin/terralume"}
runs=${2:-11}
out=$(mktemp -d /tmp/terralume-times.XXXXXX)
trap 'rm -rf "$out"' EXIT
export XDG_CONFIG_HOME=/nonexistent/config TZ=UTC
time_command() {
  local name=$1
  shift
  "$@" >/dev/null 2>&1  # warm-up
  local walls=() peak=0 k
  for ((k = 0; k < runs; k++)); do
    local start=${EPOCHREALTIME/./}
    /usr/bin/time -f %M -o "$out/rss" "$@" >/dev/null 2>&1
    local end=${EPOCHREALTIME/./}
    walls+=($(((end - start) / 100)))  # tenths of a millisecond
    local rss
    rss=$(tail -n 1 "$out/rss")
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  local sorted
  sorted=($(printf '%s\n' "${walls[@]}" | sort -n))
  printf '%-48s median %6.1f ms  (%5.1f .. %5.1f)  peak %4d MB\n' "$name" \
    "$(echo "${sorted[$((runs / 2))]} / 10" | bc -l)" "$(echo "${sorted[0]} / 10" | bc -l)" \
    "$(echo "${sorted[$((runs - 1))]} / 10" | bc -l)" $((peak / 1024))
}
t=2006-06-21T18:00:00Z
time_command "classic 2048x1024 --fill, PNG" "$program" render --time $t --size 2048x1024 --fill -o "$out/c.png"
time_command "realistic 2048x1024 --fill, JPEG" "$program" render --time $t --style realistic --size 2048x1024 --fill -o "$out/r.jpg"
time_command "realistic 3840x2160 --fill, JPEG" "$program" render --time $t --style realistic --size 3840x2160 --fill -o "$out/r4.jpg"
time_command "realistic 2048x1024 --fill, PNG" "$program" render --time $t --style realistic --size 2048x1024 --fill -o "$out/r.png"
