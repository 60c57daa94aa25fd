#!/usr/bin/env bash
# wallpaper_phoc_test.sh TERRALUME - `terralume wallpaper` on a wlroots
# compositor other than sway: the real phoc (Phosh's compositor), headless
# (no GPU: the pixman renderer) with two outputs, in a runtime folder of the
# test's own. Nothing names the desktop: the Wayland display alone chooses
# the swaybg setter.
#   - --once starts a swaybg of its own with one picture of the outputs'
#     size, which stays after --once ends, and grim's screenshot of each
#     output is that picture, a whole map;
#   - a second --once shows a new picture, and its swaybg replaces the one
#     before (one runs).
#
# Every wait is for the event itself (phoc answering, the screen showing
# the picture) with a limit only a fault reaches on a busy machine.
set -uo pipefail

terralume=$1
for tool in phoc grim swaybg; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (.ci/deps test installs it)"; exit 1; }
done
convert=$(command -v convert-im6.q16 || command -v convert)
compare=$(command -v compare-im6.q16 || command -v compare)
lib=$(dirname "$(realpath "$0")")/../../lib
. "$lib/checks.sh"
Limit=60

work=$(mktemp -d /tmp/terralume-phoc.XXXXXX)
runtime=$work/run
mkdir -m 700 "$runtime" "$work/home"
phoc=
cleanup() {
    for pid in $(swaybgs); do kill "$pid"; done
    [ -n "$phoc" ] && kill "$phoc" 2>/dev/null && wait "$phoc" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# A test stopped from outside (a timeout) still cleans up.
trap 'exit 143' TERM INT HUP

run_env=(HOME="$work/home" XDG_RUNTIME_DIR="$runtime" PATH=/usr/bin:/bin LANG=C.UTF-8)
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!name:-}" ] && run_env+=("$name=${!name}")
done
run() { env -i "${run_env[@]}" WAYLAND_DISPLAY=wayland-0 "$@"; }
# The swaybgs of this test's runtime folder (others may run on this machine).
swaybgs() {
    local pid
    for pid in $(pgrep -x swaybg); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$runtime" && echo "$pid"
    done
}

env -i "${run_env[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=2 \
    GSETTINGS_BACKEND=memory phoc >"$work/phoc.log" 2>&1 &
phoc=$!
answers() {
    saw="phoc $(exited "$phoc" && echo ended || echo running), no screenshot yet"
    run grim -o HEADLESS-2 "$work/probe.png" 2>/dev/null
}
if ! check_within $Limit "phoc runs headless with two outputs" answers; then
    tail -n 20 "$work/phoc.log"
    report
    exit
fi

cache=$work/home/.cache/terralume/wallpaper
newest() { ls "$cache"/desktop.*.png 2>/dev/null | awk -F. '{ print $(NF - 1), $0 }' | sort -n | tail -1 | cut -d' ' -f2-; }
# shows OUTPUT PICTURE: grim's screenshot of the output is the picture.
shows() {
    local shot=$work/$1.png
    rm -f "$shot"
    saw="no screenshot of $1"
    run grim -o "$1" "$shot" 2>/dev/null && [ -s "$shot" ] && [ -n "$2" ] || return 1
    difference=$("$compare" -metric RMSE "$shot" "$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
    saw="a difference of $difference"
    awk -v d="$difference" 'BEGIN { exit !(d + 0 < 0.02) }'
}

for update in first second; do
    run "$terralume" wallpaper --once >"$work/out" 2>&1
    status=$?
    picture=$(newest)
    if [ "$status" = 0 ] && [ ! -s "$work/out" ] && [ -n "$picture" ] && [ "$picture" != "${before:-}" ]; then
        pass "the $update --once ends with status 0, quietly, with a new picture"
    else
        fail "the $update --once ends with status 0, quietly, with a new picture (status $status, ${picture:-none})"
        cat "$work/out"
    fi
    size=$("$convert" "$picture" -format '%wx%h' info: 2>/dev/null)
    if [ "$size" = "$("$convert" "$work/probe.png" -format '%wx%h' info:)" ]; then pass "the $update picture has the outputs' size"
    else fail "the $update picture has the outputs' size ($size)"; fi
    for output in HEADLESS-1 HEADLESS-2; do
        check_within $Limit "the $update update: grim shows the picture on $output" shows "$output" "$picture"
    done
    count=$(swaybgs | wc -l)
    if [ "$count" = 1 ]; then pass "the $update update: one swaybg of its own stays after --once"
    else fail "the $update update: one swaybg of its own stays after --once ($count)"; fi
    before=$picture
done
run "$terralume" wallpaper --status >"$work/status" 2>&1
if grep -qx "setter: swaybg, because WAYLAND_DISPLAY names a Wayland compositor other than sway (XDG_CURRENT_DESKTOP names no desktop)" "$work/status" &&
   grep -qE "^monitors: HEADLESS-[12] [0-9]+x[0-9]+ at [0-9]+,0; HEADLESS-[12] [0-9]+x[0-9]+ at [0-9]+,0$" "$work/status"; then
    pass "--status names swaybg and why, and phoc's two outputs"
else
    fail "--status names swaybg and why, and phoc's two outputs"
    cat "$work/status"
fi
# The whole map: the Antarctic's ice along the bottom, many colours.
ice=$("$convert" "$work/HEADLESS-1.png" -gravity south -crop 100%x2%+0+0 -resize 1x1! -format '%[fx:int(255*mean)]' info:)
colours=$("$convert" "$work/HEADLESS-1.png" -format '%k' info:)
if [ "$ice" -gt 180 ] && [ "$colours" -gt 5000 ]; then pass "the output shows a whole map to the Antarctic"
else fail "the output shows a whole map to the Antarctic (ice $ice, $colours colours)"; fi
report
