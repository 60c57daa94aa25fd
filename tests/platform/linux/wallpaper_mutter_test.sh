#!/usr/bin/env bash
# wallpaper_mutter_test.sh TERRALUME - `terralume wallpaper` on GNOME's own
# compositor: the real Mutter, headless, with two virtual monitors of
# different sizes (1920x1080 and 1280x1024), on a session bus of the test's
# own with the real dconf, in the logical layout GNOME uses for scaled
# monitors.
#   - --once (--no-moon, as every map here) asks Mutter's DisplayConfig for
#     the monitors: one spanned
#     picture of 3200x1080, the left monitor's part its whole map stretched
#     (16:9), the right one's its whole map contained in black bands (5:4),
#     each as `terralume render` draws that map; picture-options "spanned",
#     the lock screen's too;
#   - the service: the left monitor set to scale 2 through
#     ApplyMonitorsConfig (so it is 960x540 in the layout and the right one
#     moves to 960): Mutter's MonitorsChanged brings a new picture of the
#     layout at scale 2, 4480x2048, each monitor's map at its place and size.
set -uo pipefail

terralume=$1
for tool in mutter dbus-run-session gsettings gdbus; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (.ci/deps test installs it)"; exit 1; }
done
work=$(mktemp -d /tmp/terralume-mutter.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A test stopped from outside (a timeout) still cleans up.
trap 'exit 143' TERM INT HUP
mkdir -m 700 "$work/home" "$work/run"
lib=$(dirname "$(realpath "$0")")/../../lib
. "$lib/session_bus.sh"
convert=$(command -v convert-im6.q16 || command -v convert)
compare=$(command -v compare-im6.q16 || command -v compare)

cat >"$work/session.sh" <<'EOF'
set -uo pipefail
terralume=$1
convert=$2
compare=$3
. "$4"
work=$5
get() { gsettings get "$1" "$2" | tr -d "'"; }
path_of() { local uri; uri=$(get org.gnome.desktop.background picture-uri); echo "${uri#file://}"; }
call() {
    gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
        --method "org.gnome.Mutter.DisplayConfig.$1" "${@:2}"
}

# The layout GNOME uses for scaled monitors: positions in logical pixels.
gsettings set org.gnome.mutter experimental-features "['scale-monitor-framebuffer']"
mutter --headless --wayland --no-x11 --virtual-monitor 1920x1080 --virtual-monitor 1280x1024 \
    >"$work/mutter.log" 2>&1 &
mutter=$!
answers() { call GetCurrentState >"$work/state" 2>/dev/null; }
if ! until_true 60 answers; then
    fail "Mutter answers on DisplayConfig within 60 s"
    tail -n 20 "$work/mutter.log"
    kill "$mutter"
    report
    exit
fi
pass "headless Mutter answers with its two virtual monitors"
export WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=GNOME

# region PICTURE WxH+X+Y OUT: a part of a picture.
region() { "$convert" "$1" -crop "$2" +repage "$3"; }
rmse() { "$compare" -metric RMSE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/'; }
below() { awk -v d="$1" -v limit="$2" 'BEGIN { exit !(d + 0 < limit) }'; }
# black PICTURE WxH+X+Y: that part is all black.
black() { [ "$("$convert" "$1" -crop "$2" +repage -format '%[fx:maxima]' info:)" = 0 ]; }
# like_render PICTURE WxH+X+Y: that part is the whole map `render --fill`
# draws at its size for the second of the picture's name (or the one
# before: the clock is read just before the name is made). Without the
# Moon on either side: its size follows the frame's height, and a
# contained map's frame is its monitor.
like_render() {
    local picture=$1 geometry=$2 size=${2%%+*} stamp best=1 d second
    stamp=$(basename "$picture" | cut -d. -f2)
    region "$picture" "$geometry" "$work/part.png"
    for second in $((stamp / 1000)) $((stamp / 1000 - 1)); do
        "$terralume" render --fill --style realistic --no-moon --size "$size" --time "$(date -u -d "@$second" +%Y-%m-%dT%H:%M:%SZ)" \
            -o "$work/render.png" || return 1
        d=$(rmse "$work/part.png" "$work/render.png")
        below "$d" "$best" && best=$d
    done
    difference=$best
    below "$best" 0.002
}

"$terralume" wallpaper --once --no-moon >"$work/once.out" 2>&1
status=$?
if [ "$status" = 0 ] && [ ! -s "$work/once.out" ]; then pass "--once on Mutter ends with status 0 and says nothing"
else fail "--once on Mutter ends with status 0 and says nothing (status $status)"; cat "$work/once.out"; fi
picture=$(path_of)
size=$("$convert" "$picture" -format '%wx%h' info: 2>/dev/null)
if [ "$size" = 3200x1080 ]; then pass "one picture over both monitors: 3200x1080"
else fail "one picture over both monitors: 3200x1080 ($size)"; fi
if [ "$(get org.gnome.desktop.background picture-options)" = spanned ] &&
   [ "$(get org.gnome.desktop.screensaver picture-options)" = spanned ]; then
    pass "picture-options is spanned, on the desktop and the lock screen"
else
    fail "picture-options is spanned ($(get org.gnome.desktop.background picture-options), $(get org.gnome.desktop.screensaver picture-options))"
fi
if like_render "$picture" 1920x1080+0+0; then pass "the 16:9 monitor shows its whole map, stretched"
else fail "the 16:9 monitor shows its whole map, stretched (difference ${difference:-none})"; fi
if like_render "$picture" 1280x640+1920+192 && black "$picture" 1280x192+1920+0 && black "$picture" 1280x192+1920+832 &&
   black "$picture" 1280x56+1920+1024; then
    pass "the 5:4 monitor shows its whole map, contained in black bands"
else
    fail "the 5:4 monitor shows its whole map, contained in black bands (difference ${difference:-none})"
fi

# The service, and the left monitor at scale 2.
"$terralume" wallpaper --no-moon >"$work/service.out" 2>&1 &
service=$!
changed() { [ "$(path_of)" != "$picture" ] && [ -s "$(path_of)" ]; }
until_true 60 changed || fail "the service's first update within 60 s"
picture=$(path_of)
serial=$(sed -n 's/^(uint32 \([0-9]*\),.*/\1/p' "$work/state")
call ApplyMonitorsConfig "$serial" 1 \
    "[(0, 0, 2.0, 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]), (960, 0, 1.0, 0, false, [('Meta-1', '1280x1024@60.000', @a{sv} {})])]" \
    "@a{sv} {}" >/dev/null
if until_true 60 changed; then
    picture=$(path_of)
    size=$("$convert" "$picture" -format '%wx%h' info: 2>/dev/null)
    if [ "$size" = 4480x2048 ]; then pass "after scale 2: the layout at scale 2, 4480x2048"
    else fail "after scale 2: the layout at scale 2, 4480x2048 ($size)"; fi
    if like_render "$picture" 1920x1080+0+0 && black "$picture" 1920x968+0+1080; then
        pass "after scale 2: the scaled monitor's map at its own pixels, nothing under it"
    else
        fail "after scale 2: the scaled monitor's map at its own pixels, nothing under it (difference ${difference:-none})"
    fi
    if like_render "$picture" 2560x1280+1920+384 && black "$picture" 2560x384+1920+0; then
        pass "after scale 2: the other monitor's map at twice its pixels, contained"
    else
        fail "after scale 2: the other monitor's map at twice its pixels, contained (difference ${difference:-none})"
    fi
else
    fail "Mutter's MonitorsChanged brings a new picture within 60 s"
    cat "$work/service.out"
fi
kill -TERM "$service"
wait "$service"
status=$?
if [ "$status" = 0 ] && [ ! -s "$work/service.out" ]; then pass "SIGTERM ends the service quietly with status 0"
else fail "SIGTERM ends the service quietly with status 0 (status $status)"; cat "$work/service.out"; fi
kill "$mutter"
wait "$mutter" 2>/dev/null
report
EOF

private_session "$work" TZ=UTC GSETTINGS_BACKEND=dconf -- \
    bash "$work/session.sh" "$terralume" "$convert" "$compare" "$lib/checks.sh" "$work"
