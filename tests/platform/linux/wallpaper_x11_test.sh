#!/usr/bin/env bash
# wallpaper_x11_test.sh TERRALUME - `terralume wallpaper` on X11 with two
# RandR monitors on one screen: an Xorg with the dummy driver (Xvfb cannot
# define monitors), 3840x1080 with monitors L (its output DUMMY0) and R.
#   - x11, found from DISPLAY alone: --once sets the root window's pixmap,
#     named in _XROOTPMAP_ID and ESETROOT_PMAP_ID, and the root window's
#     screenshot shows one whole map on each monitor; the pixmap of the
#     update before is freed;
#   - the service: a monitor deleted, then set again at another size, is
#     drawn for within a few seconds;
#   - XFCE: xfconfd on a session bus of the test's own sees every
#     monitor's and workspace's last-image set to that monitor's picture,
#     and xfdesktop shows it;
#   - Cinnamon and MATE, on dconf of a session bus of the test's own: one
#     picture spanned over both monitors, a whole map on each;
#   - --enable and --disable where no systemd user manager runs (none can
#     here): from a build tree, with no autostart entry installed, the
#     wallpaper runs but a line says nothing will start it at login and
#     names the install step (status 1); with the entry, the wallpaper
#     started at once and marked for it, one instance only; --disable
#     returns once it has ended, even right after --enable, and unmarks it;
#     --autostart does nothing unless so marked, nor where the unit is
#     enabled.
# Xorg with the dummy driver runs as root: otherwise the test is skipped.
#
# Every wait is for the event itself (a server answering, a new root pixmap,
# a process there or gone, a picture on the screen) with a limit only a
# fault reaches on a busy machine: Limit seconds.
set -uo pipefail

terralume=$1
[ "$(id -u)" = 0 ] || { echo "skipped: Xorg needs root"; exit 77; }
for tool in Xorg xrandr xprop xsetroot xrestop xdotool xfconf-query xfdesktop dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (.ci/deps test installs it)"; exit 1; }
done
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
    { echo "FAILED: the dummy driver is missing (xserver-xorg-video-dummy)"; exit 1; }
import=$(command -v import-im6.q16 || command -v import)
convert=$(command -v convert-im6.q16 || command -v convert)
compare=$(command -v compare-im6.q16 || command -v compare)

work=$(mktemp -d /tmp/terralume-x11wp.XXXXXX)
service=
cleanup() {
    [ -n "$service" ] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
    # A wallpaper that --enable started on this test's display.
    for pid in $(instances 2>/dev/null); do
        grep -qx "HOME=$work/home" < <(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null) && kill "$pid"
    done
    xorg_dummy_stop
    rm -rf "$work"
}
trap cleanup EXIT
# A test stopped from outside (a timeout) still cleans up.
trap 'exit 143' TERM INT HUP
lib=$(dirname "$(realpath "$0")")/../../lib
. "$lib/checks.sh"
. "$lib/xorg_dummy.sh"
. "$lib/session_bus.sh"
Limit=60

xorg_dummy_start "$work" $Limit || exit 1
xorg_dummy_monitors
monitors=$(xrandr --listmonitors | awk 'NR > 1 { print $2 }' | tr -d '+*' | sort | tr '\n' ' ')
if [ "$monitors" = "L R " ]; then pass "Xorg's dummy screen has the two monitors L and R"
else fail "Xorg's dummy screen has the two monitors L and R ($monitors)"; fi

mkdir -p -m 700 "$work/home" "$work/run"
run_env=(HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display")
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!name:-}" ] && run_env+=("$name=${!name}")
done
run() { env -i "${run_env[@]}" "$@"; }
pixmap() { xprop -root "$1" 2>/dev/null | awk '/pixmap id/ { print $NF }'; }
shot() { "$import" -window root "$work/shot.png" 2>/dev/null; }
# region WxH+X+Y NAME: that part of the last screenshot.
region() { "$convert" "$work/shot.png" -crop "$1" +repage "$work/$2.png"; }
colours() { "$convert" "$1" -format '%k' info: 2>/dev/null || echo 0; }
difference() {
    "$compare" -metric RMSE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/'
}
below() { awk -v d="$1" -v limit="$2" 'BEGIN { exit !(d + 0 < limit) }'; }

if run "$terralume" wallpaper --once >"$work/out" 2>&1 && [ ! -s "$work/out" ]; then
    pass "--once on X11 ends with status 0 and says nothing"
else
    fail "--once on X11 ends with status 0 and says nothing"
    cat "$work/out"
fi
first=$(pixmap _XROOTPMAP_ID)
if [ -n "$first" ] && [ "$first" = "$(pixmap ESETROOT_PMAP_ID)" ]; then
    pass "_XROOTPMAP_ID and ESETROOT_PMAP_ID name the pixmap"
else
    fail "_XROOTPMAP_ID and ESETROOT_PMAP_ID name the pixmap ($first, $(pixmap ESETROOT_PMAP_ID))"
fi
# One whole map on each monitor: the same picture twice, in many colours,
# with the Antarctic's white along the bottom and the Arctic's near the top.
shot
region 1920x1080+0+0 left
region 1920x1080+1920+0 right
d=$(difference "$work/left.png" "$work/right.png")
if below "$d" 0.001 && [ "$(colours "$work/left.png")" -gt 5000 ]; then
    pass "the root window shows one whole map on each monitor"
else
    fail "the root window shows one whole map on each monitor (difference $d, $(colours "$work/left.png") colours)"
fi
ice=$("$convert" "$work/left.png" -crop 1920x20+0+1060 -resize 1x1! -format '%[fx:int(255*mean)]' info:)
if [ "$ice" -gt 180 ]; then pass "each map reaches the Antarctic at the monitor's bottom edge"
else fail "each map reaches the Antarctic at the monitor's bottom edge (mean $ice)"; fi

# The pixmap of the update before is freed with its retained client: of
# the clients xrestop lists (the server's own aside), one alone holds a
# pixmap.
run "$terralume" wallpaper --once --style classic >"$work/out" 2>&1
second=$(pixmap _XROOTPMAP_ID)
holders=$(xrestop -b -m 1 2>/dev/null |
          awk '/res_base/ { base = $3 } /^\tpixmaps/ && base != "0" && $3 > 0 { n++ } END { print n + 0 }')
if [ -n "$second" ] && [ "$holders" = 1 ]; then pass "the update before's pixmap is freed"
else fail "the update before's pixmap is freed ($holders root-sized pixmaps)"; fi

# The service: a monitor removed and one set at another size.
# exec: the pid is the program's own, for the signal below.
(exec env -i "${run_env[@]}" "$terralume" wallpaper) >"$work/service.log" 2>&1 &
service=$!
# changed_from PIXMAP: the root window names another pixmap than PIXMAP.
changed_from() {
    local now
    now=$(pixmap _XROOTPMAP_ID)
    saw="_XROOTPMAP_ID ${now:-unset}"
    [ -n "$now" ] && [ "$now" != "$1" ]
}
check_within $Limit "the service sets the background when it starts" changed_from "$second" ||
    cat "$work/service.log"
before=$(pixmap _XROOTPMAP_ID)
xrandr --delmonitor R
if check_within $Limit "a monitor deleted: drawn again" changed_from "$before"; then
    shot
    region 1920x1080+1920+0 right
    if [ "$(colours "$work/right.png")" -le 2 ]; then pass "a monitor deleted: nothing where it was"
    else fail "a monitor deleted: nothing where it was ($(colours "$work/right.png") colours there)"; fi
fi
before=$(pixmap _XROOTPMAP_ID)
xrandr --setmonitor R 1280/339x720/191+1920+0 none
if check_within $Limit "a monitor set at 1280x720: drawn again" changed_from "$before"; then
    shot
    region 1280x720+1920+0 small
    region 1280x360+1920+720 under
    if [ "$(colours "$work/small.png")" -gt 5000 ] && [ "$(colours "$work/under.png")" -le 2 ]; then
        pass "a monitor set at 1280x720: drawn at its size"
    else
        fail "a monitor set at 1280x720: drawn at its size ($(colours "$work/small.png") colours on it, $(colours "$work/under.png") below)"
    fi
fi
kill -TERM "$service"
if until_true $Limit exited "$service"; then
    wait "$service"
    status=$?
else
    status="none: still running $Limit s after SIGTERM"
    kill -KILL "$service"
fi
service=
if [ "$status" = 0 ] && [ ! -s "$work/service.log" ]; then pass "SIGTERM ends the service quietly with status 0"
else fail "SIGTERM ends the service quietly with status 0 (status $status)"; cat "$work/service.log"; fi
xrandr --delmonitor R
xrandr --setmonitor R 1920/508x1080/286+1920+0 none

# XFCE, on xfconfd of a session bus of the test's own.
cat >"$work/xfce.sh" <<'EOF'
set -uo pipefail
terralume=$1
. "$2"
import=$3
convert=$4
compare=$5
Limit=$6
base=/backdrop/screen0
# Entries as xfdesktop leaves them: by output name, by RandR monitor name,
# and one of a monitor this screen does not have.
for property in monitorDUMMY0/workspace0 monitorDUMMY0/workspace1 monitorR/workspace0 monitorGone/workspace0; do
    xfconf-query -c xfce4-desktop -p "$base/$property/last-image" -n -t string -s /old.png
done
# xfdesktop itself, on a black root window, showing what xfconf says.
xsetroot -solid black
xfdesktop --disable-wm-check >"$HOME/xfdesktop.log" 2>&1 &
xfdesktop=$!
desktop_up() { xdotool search --name '^Desktop$' >/dev/null 2>&1; }
until_true $Limit desktop_up || echo "note: no xfdesktop window seen within $Limit s"
XDG_CURRENT_DESKTOP=XFCE "$terralume" wallpaper --once >"$HOME/xfce.out" 2>&1
status=$?
if [ "$status" = 0 ] && [ ! -s "$HOME/xfce.out" ]; then pass "--once on XFCE ends with status 0"
else fail "--once on XFCE ends with status 0 (status $status)"; cat "$HOME/xfce.out"; fi
image() { xfconf-query -c xfce4-desktop -p "$base/$1/last-image" 2>/dev/null; }
cache=$HOME/.cache/terralume/wallpaper
for row in "monitorDUMMY0/workspace0 L" "monitorDUMMY0/workspace1 L" "monitorR/workspace0 R" \
           "monitorR/workspace1 R" "monitorGone/workspace0 L" "monitorGone/workspace1 L"; do
    read -r property monitor <<<"$row"
    value=$(image "$property")
    case $value in
        "$cache/$monitor".*.png) [ -f "$value" ] && pass "$property is $monitor's picture" ||
                                     fail "$property names a file that is missing ($value)" ;;
        *) fail "$property is $monitor's picture ($value)" ;;
    esac
done
# Monitor L on the screen is L's picture, but for xfdesktop's icons.
shows_left() {
    "$import" -window root "$HOME/desk.png" 2>/dev/null &&
    "$convert" "$HOME/desk.png" -crop 1920x1080+0+0 +repage "$HOME/left.png" &&
    difference=$("$compare" -metric RMSE "$HOME/left.png" "$(image monitorDUMMY0/workspace0)" null: 2>&1 |
                 sed 's/.*(\(.*\)).*/\1/')
    saw="a difference of $difference"
    awk -v d="$difference" 'BEGIN { exit !(d + 0 < 0.05) }'
}
check_within $Limit "xfdesktop shows L's picture on monitor L" shows_left || cat "$HOME/xfdesktop.log"
kill "$xfdesktop"
wait "$xfdesktop" 2>/dev/null
report
EOF
private_session "$work" DISPLAY="$display" -- bash "$work/xfce.sh" "$terralume" "$lib/checks.sh" \
    "$import" "$convert" "$compare" $Limit >"$work/xfce.log" 2>&1
count_session_checks "$work/xfce.log" $? "the XFCE session"

# Cinnamon and MATE: their settings on dconf, their monitors the X
# display's; one picture spanned over both, each half a whole map.
cat >"$work/gsettings.sh" <<'SESSION'
set -uo pipefail
terralume=$1
. "$2"
convert=$3
compare=$4
for row in "X-Cinnamon org.cinnamon.desktop.background picture-uri" "MATE org.mate.background picture-filename"; do
    read -r desktop schema key <<<"$row"
    XDG_CURRENT_DESKTOP=$desktop "$terralume" wallpaper --once >"$HOME/$desktop.out" 2>&1
    status=$?
    picture=$(gsettings get "$schema" "$key" | tr -d "'")
    picture=${picture#file://}
    size=$("$convert" "$picture" -format '%wx%h' info: 2>/dev/null)
    options=$(gsettings get "$schema" picture-options | tr -d "'")
    if [ "$status" = 0 ] && [ ! -s "$HOME/$desktop.out" ] && [ "$size" = 3840x1080 ] && [ "$options" = spanned ]; then
        pass "$desktop: one spanned picture of 3840x1080"
    else
        fail "$desktop: one spanned picture of 3840x1080 (status $status, $size, $options)"
        cat "$HOME/$desktop.out"
    fi
    "$convert" "$picture" -crop 1920x1080+0+0 +repage "$HOME/left.png"
    "$convert" "$picture" -crop 1920x1080+1920+0 +repage "$HOME/right.png"
    d=$("$compare" -metric RMSE "$HOME/left.png" "$HOME/right.png" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
    ice=$("$convert" "$HOME/right.png" -crop 1920x20+0+1060 -resize 1x1! -format '%[fx:int(255*mean)]' info:)
    if awk -v d="$d" 'BEGIN { exit !(d + 0 < 0.001) }' && [ "$ice" -gt 180 ]; then
        pass "$desktop: each monitor shows a whole map, the Antarctic at its bottom"
    else
        fail "$desktop: each monitor shows a whole map, the Antarctic at its bottom (difference $d, ice $ice)"
    fi
done
report
SESSION
private_session "$work" DISPLAY="$display" -- bash "$work/gsettings.sh" "$terralume" "$lib/checks.sh" \
    "$convert" "$compare" >"$work/gsettings.log" 2>&1
count_session_checks "$work/gsettings.log" $? "the Cinnamon and MATE session"

# The service turned on and off without systemd.
marker=$work/home/.config/terralume/wallpaper-autostart
instances() { pgrep -f -x "terralume wallpaper" -U 0 2>/dev/null | while read -r pid; do
    [ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$terralume")" ] && echo "$pid"; done; }
running_instance() {
    local pids
    pids=$(instances)
    saw="running: ${pids:-none}"
    [ -n "$pids" ]
}
no_instance() { ! running_instance; }
before=$(pixmap _XROOTPMAP_ID)
# From the build tree: no autostart entry is installed anywhere a session
# looks (the test's own XDG_CONFIG_DIRS has none).
run_env+=(XDG_CONFIG_DIRS="$work/xdg")
run "$terralume" wallpaper --enable >"$work/out" 2>&1
status=$?
if [ "$status" = 1 ] && [ -f "$marker" ] && [ "$(wc -l <"$work/out")" = 1 ] &&
   grep -q "^terralume: the wallpaper runs now, but no XDG autostart entry terralume-wallpaper.desktop is installed (looked in $work/home/.config/autostart, $work/xdg/autostart), so nothing will start it at the next login: install Terralume first (sudo cmake --install build/native" "$work/out"; then
    pass "--enable from a build tree says no autostart entry is installed and names the install step"
else
    fail "--enable from a build tree says no autostart entry is installed and names the install step (status $status)"
    cat "$work/out"
fi
if running_instance; then pass "--enable returns with the wallpaper running"
else fail "--enable returns with the wallpaper running"; fi
# --disable right after: it returns once the wallpaper has ended, also
# when that takes a while (held stopped for 7 s here, longer than a slow
# update takes on a busy machine).
slow=$(instances | head -n 1)
kill -STOP "$slow"
(sleep 7; kill -CONT "$slow") &
resume=$!
if run "$terralume" wallpaper --disable >"$work/out" 2>&1 && no_instance && [ ! -e "$marker" ]; then
    pass "--disable returns once the wallpaper has ended"
else
    fail "--disable returns once the wallpaper has ended ($(instances | wc -l) running)"
    cat "$work/out"
fi
wait "$resume"
# With the entry installed where the session looks.
mkdir -p "$work/xdg/autostart"
cp "$lib/../../packaging/terralume-wallpaper.desktop" "$work/xdg/autostart/"
if run "$terralume" wallpaper --enable >"$work/out" 2>&1 && grep -q "XDG autostart" "$work/out" && [ -f "$marker" ]; then
    pass "--enable without systemd marks the wallpaper for the autostart entry"
else
    fail "--enable without systemd marks the wallpaper for the autostart entry"
    cat "$work/out"
fi
# It returns with the wallpaper running.
if running_instance; then pass "--enable starts the wallpaper at once"
else fail "--enable starts the wallpaper at once"; fi
check_within $Limit "the wallpaper --enable started sets the background" changed_from "$before"
run "$terralume" wallpaper --autostart >"$work/out" 2>&1
if [ "$(instances | wc -l)" = 1 ] && grep -q "already runs" "$work/out"; then
    pass "the autostart entry's run leaves one wallpaper running"
else
    fail "the autostart entry's run leaves one wallpaper running ($(instances | wc -l))"
    cat "$work/out"
fi
if run "$terralume" wallpaper --disable >"$work/out" 2>&1 && [ ! -e "$marker" ]; then
    pass "--disable unmarks the wallpaper"
else
    fail "--disable unmarks the wallpaper"
    cat "$work/out"
fi
# It returns once the wallpaper has stopped.
if no_instance; then pass "--disable stops the wallpaper"
else fail "--disable stops the wallpaper ($(instances | wc -l) running)"; fi
before=$(pixmap _XROOTPMAP_ID)
if run "$terralume" wallpaper --autostart && no_instance && [ "$(pixmap _XROOTPMAP_ID)" = "$before" ]; then
    pass "--autostart does nothing for a user who did not turn the wallpaper on"
else
    fail "--autostart does nothing for a user who did not turn the wallpaper on"
fi
wants=$work/home/.config/systemd/user/graphical-session.target.wants
mkdir -p "$wants" "${marker%/*}"
ln -s /usr/lib/systemd/user/terralume-wallpaper.service "$wants/terralume-wallpaper.service"
: >"$marker"
if run "$terralume" wallpaper --autostart && no_instance && [ "$(pixmap _XROOTPMAP_ID)" = "$before" ]; then
    pass "--autostart does nothing where the systemd unit is enabled"
else
    fail "--autostart does nothing where the systemd unit is enabled"
fi
run "$terralume" wallpaper --enable --every 3 >"$work/out" 2>&1
status=$?
if [ "$status" = 2 ] && [ "$(wc -l <"$work/out")" = 1 ]; then pass "--enable with another option is one line and status 2"
else fail "--enable with another option is one line and status 2 (status $status)"; cat "$work/out"; fi

report
