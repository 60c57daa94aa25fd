#!/usr/bin/env bash
# x11_host_test.sh TERRALUME TEST_WINDOW - the Linux hosts on a real X server.
#
# Run under xvfb-run. Windows made by test_window are magenta, a colour the
# saver never draws: a window is "drawn into" once no magenta is left in its
# screenshot. Each case checks how the program ends as well: exit status 0
# after SIGTERM, SIGINT, the window's destruction or (own window) a key, a
# click, the window manager's close, a pointer move.
#
# Every wait is for the event itself (a picture in a screenshot, a window
# mapped, a process ended) with a limit only a fault reaches on a busy
# machine: Limit seconds.
set -uo pipefail

terralume=$1
test_window=$2
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
import=$(command -v import-im6.q16 || command -v import)
convert=$(command -v convert-im6.q16 || command -v convert)
. "$(dirname "$0")/../../lib/checks.sh"
[ -x "$terralume" ] && [ -x "$test_window" ] || { echo "no program to test"; exit 1; }
helpers=()
Limit=60

cleanup() {
    for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# told FILE PID: test_window PID has written its window's id to FILE,
# which it does once the window is shown.
told() {
    [ -s "$1" ] && return 0
    saw="no id written; test_window $(exited "$2" && echo ended || echo running)"
    return 1
}
# new_window W H [X Y]: makes a magenta window; its id in $window_id (0
# when none was shown), the helper's pid in $window_pid.
windows=0
new_window() {
    windows=$((windows + 1))
    local out=$work/window.$windows
    "$test_window" "$@" >"$out" &
    window_pid=$!
    helpers+=("$window_pid")
    if ! until_true $Limit told "$out" "$window_pid"; then
        fail "test_window $* shows a window: not within $Limit s ($saw)"
    fi
    window_id=$(cat "$out" 2>/dev/null)
    window_id=${window_id:-0}
}

# fraction WINDOW COLOUR [FUZZ]: the share of the window's pixels near COLOUR.
fraction() {
    "$import" -window "$1" "$work/shot.png" 2>/dev/null || { echo 1; return; }
    "$convert" "$work/shot.png" -alpha set -fuzz "${3:-1%}" -transparent "$2" -alpha extract \
        -format '%[fx:1-mean]' info: 2>/dev/null || echo 1
}

# count WINDOW COLOUR FUZZ: how many pixels are near COLOUR.
count() {
    "$import" -window "$1" "$work/shot.png" 2>/dev/null || { echo 0; return; }
    "$convert" "$work/shot.png" -alpha set -fuzz "$3" -transparent "$2" -alpha extract \
        -format '%[fx:round((1-mean)*w*h)]' info: 2>/dev/null || echo 0
}

# The conditions waited for; each leaves what it saw in $saw.
no_magenta() {
    local f
    f=$(fraction "$1" "#FF00FF" 5%)
    saw="a share of $f of the window magenta"
    [ "$f" = 0 ]
}
all_magenta() { [ "$(fraction "$1" "#FF00FF" 5%)" = 1 ]; }
# The map: more than 5% of the window is far from black (once no magenta
# is left).
has_earth() {
    local f
    f=$(fraction "$1" '#000000' 10%)
    saw="a share of $f of the window black"
    awk -v f="$f" 'BEGIN { exit !(f < 0.95) }'
}
has_status_line() {
    local n
    n=$(count "$1" '#00FF00' 10%)
    saw="$n pixels of the status line's green"
    [ "$n" -gt 20 ]
}
# Drawn: no magenta left, and the map shown.
drawn() { no_magenta "$1" && has_earth "$1"; }
# The own window's first frame: the map and the status line.
frame_shown() { has_earth "$1" && has_status_line "$1"; }

# ends_with_zero PID WHAT: the program ends, with status 0.
ends_with_zero() {
    if ! until_true $Limit exited "$1"; then
        fail "$2: still running $Limit s after ($saw)"
        kill -9 "$1" 2>/dev/null
        wait "$1" 2>/dev/null
        return
    fi
    wait "$1"
    local status=$?
    if [ "$status" = 0 ]; then pass "$2"; else fail "$2: exit status $status"; fi
}

# --window-id: the preview is drawn into (no status line there) and ends on
# SIGTERM.
new_window 320 200
"$terralume" --window-id "$window_id" &
saver=$!
check_within $Limit "--window-id draws into the window" no_magenta "$window_id"
check_within $Limit "the preview shows the Earth" has_earth "$window_id"
if [ "$(count "$window_id" '#00FF00' 10%)" -le 20 ]; then pass "the preview has no status line"
else fail "the preview has no status line"; fi
kill -TERM "$saver"
ends_with_zero "$saver" "--window-id ends on SIGTERM"

# ... and when its window is destroyed: in a fresh magenta window, so that
# the picture the saver before left does not pass for this one's drawing
# (a slow start would then find the window already gone).
new_window 320 200
"$terralume" -window-id "$window_id" &
saver=$!
check_within $Limit "-window-id draws into the window" no_magenta "$window_id"
kill "$window_pid"
ends_with_zero "$saver" "-window-id ends when the window is destroyed"

# --root with XSCREENSAVER_WINDOW (upper-case hex, as the daemon writes it):
# full screen, so the status line shows after the first relayout.
new_window 640 480
XSCREENSAVER_WINDOW=$(printf '0x%X' "$window_id") "$terralume" --root &
saver=$!
check_within $Limit "--root draws into XSCREENSAVER_WINDOW" no_magenta "$window_id"
check_within $Limit "--root shows the Earth and the status line" frame_shown "$window_id"
kill -TERM "$saver"
ends_with_zero "$saver" "--root ends on SIGTERM"

# The same in decimal, ending with the window (a fresh one, as above).
new_window 640 480
XSCREENSAVER_WINDOW=$((window_id)) "$terralume" -root &
saver=$!
check_within $Limit "-root draws into XSCREENSAVER_WINDOW (decimal)" no_magenta "$window_id"
kill "$window_pid"
ends_with_zero "$saver" "-root (decimal XSCREENSAVER_WINDOW) ends when the window is destroyed"

# --window-id wins over --root and XSCREENSAVER_WINDOW, as the settings
# program passes all three.
new_window 320 200
full=$window_id
new_window 160 120 400 300
preview=$window_id
XSCREENSAVER_WINDOW=$full "$terralume" --root --window-id "$preview" &
saver=$!
if check_within $Limit "--window-id draws with --root" no_magenta "$preview"; then
    if all_magenta "$full"; then pass "--window-id wins over --root"
    else fail "--window-id wins over --root: XSCREENSAVER_WINDOW was drawn into"; fi
fi
kill -INT "$saver"
ends_with_zero "$saver" "SIGINT ends the saver"

# A preview that is resized goes on drawing at the new size.
new_window 200 150
"$terralume" --window-id "$window_id" &
saver=$!
check_within $Limit "the preview is drawn before its resize" no_magenta "$window_id"
xdotool windowsize "$window_id" 300 220
check_within $Limit "a resized preview is drawn at its new size" no_magenta "$window_id"
kill -TERM "$saver"
ends_with_zero "$saver" "a resized preview ends on SIGTERM"

# --mono: the coastline map in black and white only (the preview has no
# status line to add its green).
new_window 320 200
"$terralume" --window-id "$window_id" -mono &
saver=$!
check_within $Limit "--mono draws the map" drawn "$window_id"
"$import" -window "$window_id" "$work/shot.png" 2>/dev/null
colours=$("$convert" "$work/shot.png" -format '%k' info: 2>/dev/null)
if [ "$colours" = 2 ]; then pass "--mono draws in two colours"
else fail "--mono draws in two colours (it has $colours)"; fi
kill -TERM "$saver"
ends_with_zero "$saver" "--mono ends on SIGTERM"

# --colours 16, as the settings page writes it: the coastline map in a few
# colours (the picture has over a hundred), not the monochrome two.
new_window 320 200
"$terralume" --root --colours 16 --window-id "$window_id" &
saver=$!
check_within $Limit "--colours 16 draws the map" drawn "$window_id"
"$import" -window "$window_id" "$work/shot.png" 2>/dev/null
colours=$("$convert" "$work/shot.png" -format '%k' info: 2>/dev/null)
if [ "${colours:-0}" -gt 2 ] && [ "${colours:-0}" -le 16 ]; then pass "--colours 16 draws the coastline map"
else fail "--colours 16 draws the coastline map (in ${colours:-no} colours)"; fi
kill -TERM "$saver"
ends_with_zero "$saver" "--colours 16 ends on SIGTERM"

# The realistic style with its lines, as the settings page writes it: on a
# screen of more than 256 colours it says nothing; on one of 256 or fewer it
# draws the classic frame, and each of the two options costs a line saying
# why.
depth=$(xdpyinfo 2>/dev/null | awk '/depth of root window/ { print $5; exit }')
new_window 320 200
"$terralume" --window-id "$window_id" --style realistic --twilight-lines 2>"$work/notes" &
saver=$!
check_within $Limit "--style realistic --twilight-lines draws the map" drawn "$window_id"
kill -TERM "$saver"
ends_with_zero "$saver" "--style realistic --twilight-lines ends on SIGTERM"
said=$(grep -c "has no effect: a screen of 256 colours or fewer shows the classic style only" \
       "$work/notes")
if [ "${depth:-0}" -le 8 ]; then lines=2; else lines=0; fi
if [ "$said" = "$lines" ] && [ "$(wc -l <"$work/notes")" = "$lines" ]; then
    pass "on a screen of depth $depth, $lines lines on options without effect"
else
    fail "on a screen of depth $depth, $lines lines on options without effect:"; cat "$work/notes"
fi

# A resize storm: only the last size of a burst is drawn. Measured in the
# CPU time the saver uses (/proc), not in the time it takes: once it shows
# the map at its final size, over the next two seconds it uses at most half
# a second of CPU (idle it uses next to nothing; one that drew every size
# has thousands of pictures still to draw, and a busy machine can only make
# it use less), and its memory is within 2 MB of what it was before the
# storm (not under AddressSanitizer, whose quarantine keeps what is freed).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
new_window 640 400
"$terralume" --window-id "$window_id" &
saver=$!
check_within $Limit "drawn before the storm" drawn "$window_id"
rss_before=$(rss_kb "$saver")
"$test_window" --storm "$window_id" 2000
# The server has made the last resize: the window is magenta at its own
# size again until the saver draws it.
check_within $Limit "drawn at its size after the storm" drawn "$window_id"
hz=$(getconf CLK_TCK)
ticks_before=$(cpu_ticks "$saver")
sleep 2
ticks=$(( $(cpu_ticks "$saver") - ticks_before ))
if [ "$ticks" -le $((hz / 2)) ]; then pass "idle once drawn after a storm of 2000 resizes ($ticks ticks in 2 s)"
else fail "idle once drawn after a storm of 2000 resizes: $ticks ticks in 2 s, more than $((hz / 2))"; fi
# (grep reads ldd's output through a process substitution: with pipefail a
# pipe into grep -q fails whenever ldd is still writing as grep ends.)
if grep -q libasan < <(ldd "$terralume"); then
    echo "note: memory after the storm not measured under AddressSanitizer"
else
    grown=$(( $(rss_kb "$saver") - rss_before ))
    if [ "$grown" -le 2048 ]; then pass "memory after the storm within 2 MB of before ($grown KB)"
    else fail "memory after the storm within 2 MB of before: it grew $grown KB"; fi
fi
kill -TERM "$saver"
ends_with_zero "$saver" "the saver ends on SIGTERM after the storm"

# A display name with a screen the display does not have (Xlib takes a
# negative one and keeps it): one line naming the display, exit status 1,
# in every mode and in the wallpaper; the asan preset runs this too, so no memory fault hides in
# it.
bad_screen() {
    local name=$1
    shift
    DISPLAY=$name timeout $Limit "$terralume" "$@" >"$work/out" 2>"$work/err"
    local status=$?
    if [ "$status" = 1 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -qF -- "$name" "$work/err" &&
       [ ! -s "$work/out" ]; then
        pass "DISPLAY=$name $*: one line, status 1"
    else
        fail "DISPLAY=$name $*: status $status, said: $(head -c 300 "$work/err")"
    fi
}
new_window 160 120
base=${DISPLAY%.*}
for screen in -1 -2 -2147483648 1 2147483647; do
    bad_screen "$base.$screen" --window
    bad_screen "$base.$screen" --root
    bad_screen "$base.$screen" --window-id "$window_id"
    # The wallpaper's connections open the display the same way: its
    # watching connection (a command's setter, XFCE's monitors) and the
    # root window's setter.
    XDG_CACHE_HOME=$work/cache bad_screen "$base.$screen" wallpaper --once --setter x11
    XDG_CACHE_HOME=$work/cache bad_screen "$base.$screen" wallpaper --once --setter 'true {}'
    XDG_CACHE_HOME=$work/cache XDG_CURRENT_DESKTOP=XFCE bad_screen "$base.$screen" wallpaper --once
done
bad_screen "$base.-1"
XSCREENSAVER_WINDOW=$window_id bad_screen "$base.-1" --root
# --display names it the same way.
timeout $Limit "$terralume" --display "$base.-1" --root 2>"$work/err"
status=$?
if [ "$status" = 1 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -qF -- "$base.-1" "$work/err"; then
    pass "--display $base.-1: one line, status 1"
else
    fail "--display $base.-1: status $status"
fi
if all_magenta "$window_id"; then pass "nothing drawn by a saver refused its display"
else fail "nothing drawn by a saver refused its display"; fi

# A window that does not exist: one line, exit status 2.
timeout $Limit "$terralume" --window-id 0x1fffffe 2>"$work/err"
status=$?
if [ "$status" = 2 ] && [ "$(wc -l <"$work/err")" = 1 ]; then pass "an unknown window id is refused"
else fail "an unknown window id is refused (status $status)"; fi

# The own window: 1280 x 720, closed by a key, a click, the window manager.
# own_window ARGS...: the saver in $saver, its window (mapped) in $own, 0
# when none was. The window of the saver before goes with its connection,
# which the server may close a moment after the process ended: it is gone
# before the next saver starts, so that the search finds the new one.
own_shown() {
    own=$(xdotool search --onlyvisible --name '^Terralume$' 2>/dev/null | head -1)
    saw="no window named Terralume mapped; the saver $(exited "$saver" && echo ended || echo running)"
    [ -n "$own" ]
}
no_own_window() { [ -z "$(xdotool search --name '^Terralume$' 2>/dev/null)" ]; }
own_window() {
    until_true $Limit no_own_window || fail "the last own window is gone before the next: not within $Limit s"
    "$terralume" "$@" &
    saver=$!
    saw=
    until_true $Limit own_shown || fail "terralume $* maps its own window: not within $Limit s ($saw)"
    own=${own:-0}
}
own_window
geometry=$(xwininfo -id "$own" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
if [ "$geometry" = 1280x720 ]; then pass "the own window is 1280x720"
else fail "the own window is 1280x720 (it is $geometry)"; fi
check_within $Limit "the own window shows the status line and the Earth" frame_shown "$own"
xdotool mousemove --window "$own" 100 100 key space
ends_with_zero "$saver" "the own window closes on a key"

# Input and the window manager's message wait in the queue until the saver
# reads them: these two need not wait for its first frame.
own_window --window
xdotool mousemove --window "$own" 200 200 click 1
ends_with_zero "$saver" "the own window closes on a click"

own_window
"$test_window" --delete "$own"
ends_with_zero "$saver" "the own window closes on the window manager's close"

# Full screen: a small move keeps it, a move of more than 4 pixels closes it.
# "Stays" is looked at half a second after the move, once the saver, drawn,
# reads its events: a slow machine can only make it pass, never fail.
own_window --fullscreen
check_within $Limit "the full-screen window shows its first frame" frame_shown "$own"
xdotool mousemove 500 400
xdotool mousemove 502 401
sleep 0.5
if ! exited "$saver"; then pass "full screen stays on a 3-pixel move"
else fail "full screen stays on a 3-pixel move"; fi
xdotool mousemove 510 405
ends_with_zero "$saver" "full screen closes on a 15-pixel move"

# In someone else's window input never closes the saver (looked at half a
# second after the input: a slow machine can only make it pass).
new_window 320 200
"$terralume" --window-id "$window_id" &
saver=$!
check_within $Limit "the preview is drawn before the input" no_magenta "$window_id"
xdotool mousemove --window "$window_id" 10 10 key space click 1
sleep 0.5
if ! exited "$saver"; then pass "input does not end the preview"
else fail "input does not end the preview"; fi
kill -TERM "$saver"
ends_with_zero "$saver" "the preview ends on SIGTERM after input"

# With live clouds, a fetch stalled by its server (which accepts and never
# answers) does not hold the saver: drawn, and closed by a key while the
# transfer waits (its own limit, 120 s, is longer than the wait here).
python3 "$(dirname "$0")/../../wallpaper/cloud_server.py" "$work/cloud-files" "$work/cloud-port" &
helpers+=($!)
port_written() { [ -s "$work/cloud-port" ] || { saw="no port written"; return 1; }; }
check_within $Limit "the local cloud server listens" port_written
port=$(cat "$work/cloud-port" 2>/dev/null)
asked() {
    local counts
    counts=$(curl -s "http://127.0.0.1:$port/count")
    saw="the server has answered '$counts' (requests, bodies)"
    [ "${counts%% *}" -ge 1 ] 2>/dev/null
}
own_window --style realistic --clouds --clouds-source "http://127.0.0.1:$port/stall"
check_within $Limit "the saver asks for the cloud map in the background" asked
check_within $Limit "the saver draws while the cloud map's transfer stalls" frame_shown "$own"
xdotool mousemove --window "$own" 100 100 key space
ends_with_zero "$saver" "the own window closes on a key during a stalled transfer"

report
