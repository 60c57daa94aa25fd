#!/usr/bin/env bash
# render_times.sh [TERRALUME] [RUNS] - whole-process times of the render
# commands that wallpapers and pictures use: for each, RUNS runs (default 11)
# after one warm-up, and the median, fastest and slowest wall time with the
# largest resident set (GNU time's %M, Debian's package time). The files go
# to a folder in /tmp, so the times include writing them (and the fsync
# before each file is renamed into place). The machine should be otherwise
# idle, or the script pinned to a few cores (taskset -c 0-7 render_times.sh):
# quote medians, with the load average it prints before and after.
set -euo pipefail
if [ ! -x /usr/bin/time ]; then
  echo "render_times.sh: GNU time is needed (/usr/bin/time, Debian's package time)" >&2
  exit 2
fi
program=${1:-"$(dirname "$0")/../build/native/bin/terralume"}
runs=${2:-11}
out=$(mktemp -d /tmp/terralume-times.XXXXXX)
trap 'rm -rf "$out"' EXIT
export XDG_CONFIG_HOME=/nonexistent/config TZ=UTC
ms() { printf '%d.%d' $(($1 / 10)) $(($1 % 10)); }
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
  # Tenths of a millisecond shown as milliseconds.
  printf '%-48s median %6s ms  (%5s .. %5s)  peak %4d MB\n' "$name" "$(ms "${sorted[$((runs / 2))]}")" \
    "$(ms "${sorted[0]}")" "$(ms "${sorted[$((runs - 1))]}")" $((peak / 1024))
}
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); cores allowed: $(nproc)"
t=2006-06-21T18:00:00Z
time_command "classic 2048x1024 --fill, PNG" "$program" render --time $t --size 2048x1024 --fill -o "$out/c.png"
time_command "realistic 2048x1024 --fill, JPEG" "$program" render --time $t --style realistic --size 2048x1024 --fill -o "$out/r.jpg"
time_command "realistic 3840x2160 --fill, JPEG" "$program" render --time $t --style realistic --size 3840x2160 --fill -o "$out/r4.jpg"
time_command "realistic 2048x1024 --fill, PNG" "$program" render --time $t --style realistic --size 2048x1024 --fill -o "$out/r.png"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
