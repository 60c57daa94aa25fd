#!/usr/bin/env bash
# wallpaper_idle.sh TERRALUME [SECONDS] - what `terralume wallpaper` costs
# between its updates, at the default interval (5 minutes), on two
# 1920x1080 RandR monitors of an Xorg with the dummy driver (as root).
#
# Every 5 s it reads the process's utime+stime (/proc/PID/stat) and VmRSS,
# and the root window's _XROOTPMAP_ID: an interval in which the pixmap
# changed held an update. It prints the processor time and the share of one
# core over the whole run, over the intervals between updates alone, and the
# resident memory between updates (largest) and at its peak (VmHWM).
# SECONDS defaults to 1800. A benchmark, not a test: run it by hand.
# With CLOUDS=1 the wallpaper draws live clouds, fetched from a local server
# the script starts (tests/wallpaper/cloud_server.py, serving the 2048x1024
# grey lights picture as the cloud map).
set -uo pipefail

terralume=$1
duration=${2:-1800}
interval=5
[ "$(id -u)" = 0 ] || { echo "needs root (Xorg with the dummy driver)"; exit 1; }
command -v Xorg >/dev/null || { echo "needs Xorg (xserver-xorg-core, xserver-xorg-video-dummy)"; exit 1; }

lib=$(dirname "$(realpath "$0")")/../tests/lib
. "$lib/checks.sh"
. "$lib/xorg_dummy.sh"
work=$(mktemp -d /tmp/terralume-bench.XXXXXX)
wallpaper=
server=
cleanup() {
    [ -n "$wallpaper" ] && kill "$wallpaper" 2>/dev/null && wait "$wallpaper" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    xorg_dummy_stop
    rm -rf "$work"
}
trap cleanup EXIT

xorg_dummy_start "$work" 60 || exit 1
xorg_dummy_monitors
xrandr --listmonitors

mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
cloud_options=()
if [ "${CLOUDS:-0}" = 1 ]; then
    python3 "$lib/../wallpaper/cloud_server.py" "$work/cloud-files" "$work/cloud-port" \
        "$lib/../../resources/night2048.jpg" &
    server=$!
    for _ in $(seq 300); do [ -s "$work/cloud-port" ] && break; sleep 0.2; done
    cloud_options=(--clouds --clouds-source "http://127.0.0.1:$(cat "$work/cloud-port")/good.jpg")
fi
env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/run" DISPLAY="$display" PATH=/usr/bin:/bin \
    "$terralume" wallpaper "${cloud_options[@]}" >"$work/wallpaper.log" 2>&1 &
wallpaper=$!

ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$wallpaper/stat"; }
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$wallpaper/status"; }
pixmap() { xprop -root _XROOTPMAP_ID 2>/dev/null | awk '{ print $NF }'; }

# Past the first update.
for _ in $(seq 50); do [ -n "$(pixmap)" ] && break; sleep 0.2; done
sleep 2
start_cpu=$(cpu)
last_cpu=$start_cpu
last_pixmap=$(pixmap)
idle_ticks=0
idle_seconds=0
updates=0
rss_between=0
for _ in $(seq $((duration / interval))); do
    sleep "$interval"
    kill -0 "$wallpaper" 2>/dev/null || { echo "the wallpaper ended:"; cat "$work/wallpaper.log"; exit 1; }
    now_cpu=$(cpu)
    now_pixmap=$(pixmap)
    if [ "$now_pixmap" = "$last_pixmap" ]; then
        idle_ticks=$((idle_ticks + now_cpu - last_cpu))
        idle_seconds=$((idle_seconds + interval))
        r=$(rss)
        [ "$r" -gt "$rss_between" ] && rss_between=$r
    else
        updates=$((updates + 1))
    fi
    last_cpu=$now_cpu
    last_pixmap=$now_pixmap
done
total_ticks=$((last_cpu - start_cpu))
peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$wallpaper/status")
awk -v t="$total_ticks" -v i="$idle_ticks" -v s="$idle_seconds" -v d="$duration" -v hz="$ticks" \
    -v u="$updates" -v r="$rss_between" -v p="$peak" 'BEGIN {
    printf "run: %d s, %d updates; processor time %.2f s, %.4f%% of one core\n", d, u, t / hz, 100 * t / hz / d
    if (s > 0) printf "between updates: %d s, processor time %.2f s, %.4f%% of one core\n", s, i / hz, 100 * i / hz / s
    printf "resident memory between updates: at most %.1f MB; peak (VmHWM) %.1f MB\n", r / 1024, p / 1024
}'
[ -s "$work/wallpaper.log" ] && { echo "the wallpaper said:"; cat "$work/wallpaper.log"; }
[ -s "$work/home/.cache/terralume/clouds.record" ] && { echo "the cloud map's record:"; cat "$work/home/.cache/terralume/clouds.record"; }
exit 0
