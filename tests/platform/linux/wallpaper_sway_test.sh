#!/usr/bin/env bash
# wallpaper_sway_test.sh TERRALUME - `terralume wallpaper` on a real sway,
# headless (no GPU: the pixman renderer), with two outputs of different
# sizes:
#   - --setter swaybg --once (the way for other wlroots compositors): a
#     swaybg of its own shows the picture, and grim sees it; a later run
#     takes over from it, so one swaybg runs;
#   - --once on its own: sway is found from SWAYSOCK, each output gets a
#     picture of its own pixel size through `output NAME bg FILE fill`, and
#     grim's screenshot of each output is that picture;
#   - the lock screen: current-OUTPUT.png names each output's newest
#     picture, and the real swaylock, given those paths, shows the Earth
#     over a desktop made magenta;
#   - the service: an output added is drawn for at once; sway ended and
#     started again (a new socket), the service finds it and sets the
#     pictures again; SIGTERM ends it with status 0.
#
# sway refuses to run as root, so it runs as a user of the test's own, made
# with useradd and removed at the end. Needs root for that: otherwise the
# test is skipped (status 77).
#
# Every wait is for the event itself (sway answering, a new picture in the
# cache, grim's screenshot showing it, a process gone) with a limit only a
# fault reaches on a busy machine: Limit seconds.
set -uo pipefail

terralume=$1
[ "$(id -u)" = 0 ] || { echo "skipped: needs root to make a user"; exit 77; }
for tool in sway swaymsg grim swaybg swaylock; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (.ci/deps test installs it)"; exit 1; }
done
convert=$(command -v convert-im6.q16 || command -v convert)
compare=$(command -v compare-im6.q16 || command -v compare)
lib=$(dirname "$(realpath "$0")")/../../lib
. "$lib/checks.sh"
. "$lib/test_user.sh"
Limit=60

# In /tmp itself, where the test user can reach it whatever TMPDIR says.
work=$(mktemp -d /tmp/terralume-sway.XXXXXX)
chmod 755 "$work"

cleanup() {
    test_user_remove $Limit
    rm -rf "$work"
}
trap cleanup EXIT
# A test stopped from outside (a timeout) still cleans up.
trap 'exit 143' TERM INT HUP

test_user_make "tlwps$$" || { echo "skipped: useradd failed"; exit 77; }
runtime=$work/run
mkdir -m 700 "$runtime"
chown "$user" "$runtime"
# The program where the user can run it: the build tree may lie under /root.
cp "$terralume" "$work/terralume"
chmod 755 "$work/terralume"
: >"$work/sway.conf"
shots=$work/shots
mkdir "$shots"
chown "$user" "$shots"
chmod 644 "$work/sway.conf"

test_user_environment "$work"
user_env+=(XDG_RUNTIME_DIR="$runtime")
as_user() { runuser -u "$user" -- env -i -C "$home" "${user_env[@]}" "$@"; }

# sway, and its socket and Wayland display once it answers.
sway_answers() {
    # The newest socket: one of an ended sway may still lie beside it.
    swaysock=$(ls -t "$runtime"/sway-ipc.*.sock 2>/dev/null | head -1)
    saw="socket ${swaysock:-none}; sway $(exited "$sway_pid" && echo ended || echo running)"
    [ -n "$swaysock" ] && as_user swaymsg -s "$swaysock" -t get_version >/dev/null 2>&1
}
start_sway() {
    as_user WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$work/sway.conf" >>"$work/sway.log" 2>&1 &
    sway_pid=$!
    if ! until_true $Limit sway_answers; then
        echo "sway gives no answer within $Limit s ($saw)"
        swaysock=
    fi
    wayland=$(cd "$runtime" && ls wayland-* 2>/dev/null | grep -v lock | head -1)
    [ -n "$swaysock" ] && [ -n "$wayland" ]
}
sway_env() { echo SWAYSOCK="$swaysock" WAYLAND_DISPLAY="$wayland"; }
swaymsg_() { as_user swaymsg -s "$swaysock" "$@"; }

if ! start_sway; then
    cat "$work/sway.log"
    echo "FAILED: sway starts headless"
    exit 1
fi
swaymsg_ create_output >/dev/null
swaymsg_ output HEADLESS-1 resolution 1280x720 position 0 0 >/dev/null
swaymsg_ output HEADLESS-2 resolution 800x600 position 1280 0 >/dev/null
outputs=$(swaymsg_ -t get_outputs -r | grep -o '"name": "[^"]*"' | cut -d'"' -f4 | sort | tr '\n' ' ')
if [ "$outputs" = "HEADLESS-1 HEADLESS-2 " ]; then pass "sway runs headless with two outputs"
else fail "sway runs headless with two outputs ($outputs)"; fi

cache=$home/.cache/terralume/wallpaper
# newest_picture NAME: the newest picture of monitor NAME in the cache.
newest_picture() {
    ls "$cache/$1".*.png 2>/dev/null | awk -F. '{ print $(NF - 1), $0 }' | sort -n | tail -1 | cut -d' ' -f2-
}
picture_count() { ls "$cache/$1".*.png 2>/dev/null | wc -l; }
size_of() { "$convert" "$1" -format '%wx%h' info: 2>/dev/null; }
# shows OUTPUT PICTURE: grim's screenshot of the output is the picture
# (root mean square difference under 2%).
shows() {
    local shot=$shots/$1.png
    rm -f "$shot"
    saw="no screenshot of $1"
    as_user WAYLAND_DISPLAY="$wayland" grim -o "$1" "$shot" 2>/dev/null || return 1
    [ -s "$shot" ] && [ -n "$2" ] || return 1
    difference=$("$compare" -metric RMSE "$shot" "$2" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
    saw="a difference of $difference"
    awk -v d="$difference" 'BEGIN { exit !(d + 0 < 0.02) }'
}
ended_swaybg() { [ -z "$(user_pids swaybg)" ]; }

# Another wlroots compositor's way: a swaybg of our own, one picture for
# every output (the largest output's size).
if as_user $(sway_env) "$work/terralume" wallpaper --once --setter swaybg >"$work/out" 2>&1 &&
   picture=$(newest_picture desktop) && [ -n "$picture" ]; then
    pass "--setter swaybg --once writes one picture"
else
    fail "--setter swaybg --once writes one picture"
    cat "$work/out"
fi
if [ "$(size_of "${picture:-}")" = 1280x720 ]; then pass "swaybg's picture has the largest output's size"
else fail "swaybg's picture has the largest output's size ($(size_of "${picture:-}"))"; fi
# --once returns once its swaybg has stood for a second.
if [ -n "$(user_pids swaybg)" ]; then
    check_within $Limit "a swaybg of its own shows the picture (grim)" shows HEADLESS-1 "${picture:-}"
else
    fail "a swaybg of its own runs"
fi
# Two runs more: each takes over from the swaybg the one before left.
for run in 2 3; do
    as_user $(sway_env) "$work/terralume" wallpaper --once --setter swaybg >"$work/out" 2>&1 ||
        { fail "--setter swaybg --once, run $run"; cat "$work/out"; }
done
# A swaybg ended is a zombie until whoever inherited it reaps it: only the
# live ones count.
one_swaybg() {
    local pid live=0
    for pid in $(user_pids swaybg); do exited "$pid" || live=$((live + 1)); done
    saw="$live swaybg running"
    [ "$live" = 1 ]
}
check_within $Limit "three --once runs leave one swaybg" one_swaybg
check_within $Limit "the swaybg left shows the newest picture" shows HEADLESS-1 "$(newest_picture desktop)"
for pid in $(user_pids swaybg); do kill "$pid"; done
until_true $Limit ended_swaybg || fail "swaybg ends on SIGTERM: not within $Limit s"

# sway's own way, found from SWAYSOCK alone.
if as_user $(sway_env) "$work/terralume" wallpaper --once >"$work/out" 2>&1; then
    pass "--once on sway ends with status 0"
else
    fail "--once on sway ends with status 0"
    cat "$work/out"
fi
for row in "HEADLESS-1 1280x720" "HEADLESS-2 800x600"; do
    read -r output size <<<"$row"
    picture=$(newest_picture "$output")
    if [ "$(size_of "$picture")" = "$size" ]; then pass "$output's picture is $size"
    else fail "$output's picture is $size ($(size_of "$picture"))"; fi
    check_within $Limit "grim shows the Earth on $output" shows "$output" "$picture"
done

# The lock screen: each output's stable path names its newest picture, and
# the real swaylock shows them. sway's own background is made magenta
# first, so the Earth in the screenshot is swaylock's.
for output in HEADLESS-1 HEADLESS-2; do
    if cmp -s "$cache/current-$output.png" "$(newest_picture "$output")"; then
        pass "current-$output.png is $output's newest picture"
    else
        fail "current-$output.png is $output's newest picture"
    fi
done
swaymsg_ output '*' bg '#ff00ff' solid_color >/dev/null
magenta() {
    as_user WAYLAND_DISPLAY="$wayland" grim -o HEADLESS-1 "$shots/magenta.png" 2>/dev/null || return 1
    saw=$("$convert" "$shots/magenta.png" -resize 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
    [ "$saw" = "255 0 255" ]
}
check_within $Limit "unlocked, sway's own background is magenta" magenta
as_user WAYLAND_DISPLAY="$wayland" swaylock -i "HEADLESS-1:$cache/current-HEADLESS-1.png" \
    -i "HEADLESS-2:$cache/current-HEADLESS-2.png" >"$work/swaylock.log" 2>&1 &
swaylock_runs() { saw="swaylock $(user_pids swaylock)"; [ -n "$(user_pids swaylock)" ]; }
if check_within $Limit "swaylock starts with the stable paths" swaylock_runs; then
    for output in HEADLESS-1 HEADLESS-2; do
        check_within $Limit "locked: grim shows the Earth on $output" shows "$output" "$cache/current-$output.png" ||
            cat "$work/swaylock.log"
    done
fi
# SIGUSR1 unlocks.
for pid in $(user_pids swaylock); do kill -USR1 "$pid"; done
no_swaylock() { saw="swaylock $(user_pids swaylock)"; [ -z "$(user_pids swaylock)" ]; }
check_within $Limit "swaylock ends on SIGUSR1" no_swaylock

# The service: an output added, then sway restarted.
as_user $(sway_env) "$work/terralume" wallpaper >"$work/service.log" 2>&1 &
service=$!
# new_picture_for NAME OLD: the cache holds a picture of output NAME newer
# than OLD.
new_picture_for() {
    local newest
    newest=$(newest_picture "$1")
    saw="newest picture of $1: ${newest:-none}"
    [ -n "$newest" ] && [ "$newest" != "$2" ]
}
check_within $Limit "the service draws when it starts" new_picture_for HEADLESS-2 "$picture" ||
    cat "$work/service.log"
# --status while the service runs: sway and why, the outputs now, the
# service's process, its last update and the next.
as_user $(sway_env) "$work/terralume" wallpaper --status >"$work/status" 2>&1
service_pid=$(user_pids terralume | grep -vx "$$" | head -1)
if grep -qx "setter: sway, because SWAYSOCK names sway's socket (XDG_CURRENT_DESKTOP names no desktop)" "$work/status" &&
   grep -qx "monitors: HEADLESS-1 1280x720 at 0,0; HEADLESS-2 800x600 at 1280,0" "$work/status" &&
   grep -qx "service: running (process $service_pid); not enabled" "$work/status" &&
   grep -qE "^last update: [0-9-]+ [0-9:]+ UTC, set$" "$work/status" &&
   grep -qE "^next update: [0-9-]+ [0-9:]+ UTC" "$work/status" && grep -qx "last failure: none" "$work/status"; then
    pass "--status names sway and why, the outputs, the running service, its last and next update"
else
    fail "--status names sway and why, the outputs, the running service, its last and next update (service $service_pid)"
    cat "$work/status"
fi
swaymsg_ create_output >/dev/null
check_within $Limit "an output added is drawn for at once" new_picture_for HEADLESS-3 "" ||
    cat "$work/service.log"
check_within $Limit "grim shows the Earth on the output added" shows HEADLESS-3 "$(newest_picture HEADLESS-3)"
# That update is over once sway has taken its pictures and the ones before
# are pruned (HEADLESS-1 had three): sway is ended only then, not while the
# service hands it the pictures, which it would rightly warn about.
pruned() {
    saw="$(picture_count HEADLESS-1) pictures of HEADLESS-1"
    [ "$(picture_count HEADLESS-1)" -le 2 ]
}
until_true $Limit pruned || fail "the update for the output added ends: not within $Limit s ($saw)"

before=$(newest_picture HEADLESS-1)
swaymsg_ exit >/dev/null 2>&1
until_true $Limit exited "$sway_pid" || fail "sway ends on swaymsg exit: not within $Limit s"
wait "$sway_pid" 2>/dev/null
# The service tries again after 1, 2, 4... s (at most a minute apart): twice
# the limit leaves room for a sway slow to start.
if start_sway; then
    check_within $((2 * Limit)) "the service finds sway again after a restart" new_picture_for HEADLESS-1 "$before" &&
        check_within $Limit "the service sets the picture on the new sway" shows HEADLESS-1 "$(newest_picture HEADLESS-1)" ||
        cat "$work/service.log"
else
    fail "sway starts again"
    cat "$work/sway.log"
fi
if [ "$(picture_count HEADLESS-1)" -le 2 ]; then pass "at most two pictures are kept per output"
else fail "at most two pictures are kept per output ($(picture_count HEADLESS-1))"; fi

# The program itself: runuser would pass the signal on and report it.
for pid in $(user_pids terralume); do kill -TERM "$pid"; done
if until_true $Limit exited "$service"; then
    wait "$service"
    status=$?
else
    status="none: still running $Limit s after SIGTERM"
fi
if [ "$status" = 0 ]; then pass "SIGTERM ends the service with status 0"
else fail "SIGTERM ends the service with status 0 (status $status)"; cat "$work/service.log"; fi
as_user $(sway_env) "$work/terralume" wallpaper --status >"$work/status" 2>&1
if grep -q "^service: not running; not enabled$" "$work/status" &&
   grep -q "^next update: none: the service does not run" "$work/status" &&
   grep -qE "^last update: .*, set \(process [0-9]+, not running now\)$" "$work/status"; then
    pass "--status after the service ended: not running, no next update"
else
    fail "--status after the service ended: not running, no next update"
    cat "$work/status"
fi
if [ ! -s "$work/service.log" ]; then pass "the service said nothing"
else fail "the service said nothing"; cat "$work/service.log"; fi

report
