#!/usr/bin/env bash
# xscreensaver_test.sh CMAKE BUILD_DIR TEST_WINDOW - the saver as a user gets
# it, under the real XScreenSaver daemon: installed by `cmake --install` into
# a prefix of the test's own, and named in ~/.xscreensaver by
# `terralume --add-to-xscreensaver`, run as a user who has no such file yet;
# activated, it draws the Earth picture and the status line full screen into
# the daemon's window; deactivated, the daemon's SIGTERM ends it, leaving no
# process behind. The same command then adds it to a file laid out as
# xscreensaver-settings writes it, and the daemon runs it from there. Last it
# runs as xscreensaver-settings previews it: the command line of the
# installed terralume.xml with a choice made in each of its controls, and
# --window-id.
#
# Run under xvfb-run with access control off (-ac): the daemon refuses to
# launch hacks as root, so it runs as a user of the test's own, made with
# useradd and removed again at the end. Needs root for that:
# otherwise the test is skipped (status 77).
#
# Every wait is for the event itself (the daemon answering, the hack's
# process there or gone, its picture on the screen) with a limit only a
# fault reaches on a busy machine: Limit seconds.
set -uo pipefail

cmake=$1
build=$2
test_window=$3
# A user name of this run's own (tlxss and the pid), so runs side by side
# never share one.
[ "$(id -u)" = 0 ] || { echo "skipped: needs root to make a user"; exit 77; }
command -v xscreensaver >/dev/null || { echo "skipped: no xscreensaver"; exit 77; }

import=$(command -v import-im6.q16 || command -v import)
convert=$(command -v convert-im6.q16 || command -v convert)
lib=$(dirname "$(realpath "$0")")/../../lib
. "$lib/checks.sh"
. "$lib/test_user.sh"
Limit=60
# In /tmp itself, where the test user can reach it whatever TMPDIR says.
work=$(mktemp -d /tmp/terralume-xss.XXXXXX)
chmod 755 "$work"
daemon=

# The user's processes ended and the user removed (test_user.sh).
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
    test_user_remove $Limit
    rm -rf "$work"
}
trap cleanup EXIT

if id "tlxss$$" >/dev/null 2>&1; then
    user=tlxss$$
    home=$(getent passwd "$user" | cut -d: -f6)
else
    test_user_make "tlxss$$" || { echo "skipped: useradd failed"; exit 77; }
fi

# The program installed where the user can run it, and the daemon's
# settings naming it, as the README tells a user who installs by hand.
prefix=$work/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAILED: cmake --install"
    exit 1
fi
hack=$prefix/libexec/xscreensaver/terralume
rm -f "$home/.xscreensaver"
mkdir -p "$home/.config/terralume"
chown -R "$user" "$home/.config"

# The user's programs get the environment of a user's own session, not the
# test's: nothing in it may name a file that only root can read (the build
# tree may lie under /root). A sanitised build's options go along, with the
# leak suppressions copied where the user can read them: a sanitiser that
# cannot read its suppressions ends the program with status 1.
test_user_environment "$work"
user_env+=(DISPLAY="$DISPLAY")
as_user() { runuser -u "$user" -- env -i -C "$home" "${user_env[@]}" "$@"; }

# The daemon's settings for a test: no lock, splash or fade, the one hack
# numbered $1 (from 0) of the list.
daemon_settings() {
    printf '%s\n' "timeout: 1:00:00" "lock: False" "splash: False" "fade: False" "unfade: False" \
        "dpmsEnabled: False" "mode: one" "selected: $1" >>"$home/.xscreensaver"
}

# The user, who has no ~/.xscreensaver, names the hack there through the
# link in bin; the entry names the installed hack itself.
if as_user "$prefix/bin/terralume" --add-to-xscreensaver >"$work/add.log" 2>&1 &&
   grep -q "added Terralume to $home/.xscreensaver" "$work/add.log"; then
    pass "terralume --add-to-xscreensaver makes ~/.xscreensaver"
else
    fail "terralume --add-to-xscreensaver makes ~/.xscreensaver"; cat "$work/add.log"
fi
if grep -qF "\"Terralume\"  $hack --root --moon" "$home/.xscreensaver" &&
   [ "$(stat -c %U "$home/.xscreensaver")" = "$user" ]; then
    pass "the entry names the installed hack, in a file of the user's"
else
    fail "the entry names the installed hack, in a file of the user's"; cat "$home/.xscreensaver"
fi
cp "$home/.xscreensaver" "$work/made"
as_user "$prefix/bin/terralume" --add-to-xscreensaver >"$work/add.log" 2>&1
if cmp -s "$home/.xscreensaver" "$work/made" && grep -q "lists Terralume already" "$work/add.log"; then
    pass "run again, it adds nothing"
else
    fail "run again, it adds nothing"; cat "$work/add.log"
fi
daemon_settings 0

# Pixels near COLOUR (fuzz FUZZ) on the whole screen; in the last
# screenshot.
screen_count() {
    "$import" -window root "$work/shot.png" 2>/dev/null || { echo 0; return; }
    screen_colour_count "$@"
}
screen_colour_count() {
    "$convert" "$work/shot.png" -alpha set -fuzz "$2" -transparent "$1" -alpha extract \
        -format '%[fx:round((1-mean)*w*h)]' info: 2>/dev/null || echo 0
}
# How many colours the last screenshot has.
shot_colours() { "$convert" "$work/shot.png" -format '%k' info: 2>/dev/null || echo 0; }
hack_running() {
    local pids
    pids=$(user_pids terralume)
    saw="terralume's processes: ${pids:-none}"
    [ -n "$pids" ]
}
hack_gone() { ! hack_running; }
# The hack's full-screen frame: the status line, and the Earth picture
# (over 5% of the screen far from black, in many colours), in one screenshot.
frame_shown() {
    local green black colours
    green=$(screen_count '#00FF00' 10%)
    black=$(screen_colour_count '#000000' 10%)
    colours=$(shot_colours)
    saw="$green pixels of the status line's green, $black black, $colours colours"
    [ "$green" -gt 20 ] && [ "$black" -lt $((1024 * 768 * 95 / 100)) ] && [ "$colours" -gt 64 ]
}
# Whether process PID has a handler for SIGTERM (bit 15 of SigCgt).
catches_sigterm() {
    local mask
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null)
    [ -n "$mask" ] && (( (0x$mask >> 14) & 1 ))
}

# The daemon's own words: --log writes its diagnostics to a file (without
# it, they may go to the screen instead of standard error).
daemon_log=$work/daemon.log
daemon_words() {
    echo "--- what the daemon said ($daemon_log):"
    cat "$daemon_log" 2>/dev/null
    echo "--- the user's processes:"
    for pid in $(user_pids); do echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"; done
    echo "---"
}
: >"$daemon_log"
chmod 666 "$daemon_log"
# start_daemon: the daemon as the user, answering; else the test ends.
start_daemon() {
    : >"$daemon_log"
    as_user xscreensaver --no-splash --log "$daemon_log" >>"$daemon_log" 2>&1 &
    daemon=$!
    if ! until_true $Limit as_user xscreensaver-command -version >/dev/null 2>&1; then
        # Terralume has not run yet: the daemon alone is at fault.
        if ! exited "$daemon"; then fail "the daemon starts: no answer within $Limit s (before any hack ran)"
        else wait "$daemon"; fail "the daemon starts: it ended with status $? (before any hack ran)"; fi
        daemon_words
        echo "$passed passed, $failed failed"
        exit 1
    fi
}
stop_daemon() {
    as_user xscreensaver-command -exit >/dev/null 2>&1
    if ! until_true $Limit exited "$daemon"; then
        fail "the daemon ends on xscreensaver-command -exit: not within $Limit s"
        daemon_words
        kill "$daemon"
    fi
    wait "$daemon" 2>/dev/null
    daemon=
}
start_daemon
as_user xscreensaver-command -activate >/dev/null

check_within $Limit "the daemon lists and launches terralume --root --moon" hack_running || daemon_words
if ! grep -qi "unparsable" "$daemon_log"; then pass "the daemon reads the file without a complaint"
else fail "the daemon reads the file without a complaint"; daemon_words; fi
check_within $Limit "the status line and the Earth picture show in the daemon's window" frame_shown
pid=$(user_pids terralume | head -1)
if [ -n "$pid" ] && catches_sigterm "$pid"; then pass "the hack catches SIGTERM"
else fail "the hack catches SIGTERM"; fi
if [ -z "$(xdotool search --name '^Terralume$' 2>/dev/null)" ]; then
    pass "the hack draws into the daemon's window, with no window of its own"
else
    fail "the hack draws into the daemon's window, with no window of its own"
fi

as_user xscreensaver-command -deactivate >/dev/null
check_within $Limit "deactivation ends the saver, no orphan left" hack_gone
stop_daemon

# A file as xscreensaver-settings 6.06 lays it out (each hack ends in "\n\",
# a blank line ends the list, the other settings follow): the command adds
# the entry as the list's last hack, number 3, and the daemon runs it there.
printf '%s\n' "# XScreenSaver Preferences File" "" "timeout:	1:00:00" "lock:		False" \
    "splash:		False" "fade:		False" "unfade:		False" "dpmsEnabled:	False" "" \
    "mode:		one" "selected:	3" "" \
    "programs:								      \\" \
    "				maze --root				    \\n\\" \
    "- GL: 				superquadrics --root			    \\n\\" \
    "				qix --root				    \\n\\" "" "" \
    "pointerHysteresis:  10" >"$home/.xscreensaver"
chown "$user" "$home/.xscreensaver"
as_user "$prefix/bin/terralume" --add-to-xscreensaver >"$work/add.log" 2>&1
start_daemon
as_user xscreensaver-command -activate >/dev/null
if ! check_within $Limit "added to a file of xscreensaver-settings, the daemon runs it" hack_running; then
    cat "$work/add.log" "$home/.xscreensaver"
    daemon_words
fi
as_user xscreensaver-command -deactivate >/dev/null
check_within $Limit "deactivated, the hack the file named ends" hack_gone
stop_daemon

# The preview of xscreensaver-settings: the command of the installed
# terralume.xml, the options of the choice made, then --window-id of its
# preview window, which XSCREENSAVER_WINDOW also names. One row per choice of
# drawing: its option's id, the check box cleared or not, and the colours the
# preview may have (the picture's many, 16 coastline colours, or two).
xml=$prefix/share/xscreensaver/config/terralume.xml
xml_value() { xmllint --xpath "string($1)" "$xml" 2>/dev/null; }
command_arg=$(xml_value '//command/@arg')
# The "Show moon" box writes its option ticked and cleared alike.
moon=$(xml_value '//boolean[@id="moon"]/@arg-set')
no_moon=$(xml_value '//boolean[@id="moon"]/@arg-unset')
preview_rows=(
    "picture  moon    65 100000"
    "coast16  no-moon 3  16"
    "mono     moon    2  2"
)
# colours_within WINDOW LOW HIGH: the window's colours (in $colours) are
# from LOW to HIGH, and none is the test window's magenta.
colours_within() {
    local magenta
    saw="no screenshot of window $1"
    "$import" -window "$1" "$work/shot.png" 2>/dev/null || return 1
    colours=$(shot_colours)
    magenta=$(screen_colour_count '#FF00FF' 5%)
    saw="$colours colours, $magenta pixels magenta"
    [ "$colours" -ge "$2" ] && [ "$colours" -le "$3" ] && [ "$magenta" = 0 ]
}
for row in "${preview_rows[@]}"; do
    read -r choice moon_box low high <<<"$row"
    args=($command_arg $(xml_value "//select/option[@id=\"$choice\"]/@arg-set"))
    if [ "$moon_box" = no-moon ]; then args+=($no_moon); else args+=($moon); fi
    # Emptied here: the shell empties it for the background job only when
    # that starts, and the last row's id must not be read instead.
    : >"$work/window"
    "$test_window" 320 200 >"$work/window" &
    window_pid=$!
    # test_window writes the id once the window is shown.
    until_true $Limit test -s "$work/window" || fail "test_window shows a window: not within $Limit s"
    window=$(cat "$work/window")
    what="preview ${args[*]} --window-id"
    as_user XSCREENSAVER_WINDOW="$window" "$hack" "${args[@]}" --window-id "$window" \
        >"$work/preview.log" 2>&1 &
    runner=$!
    # Black at first; the map comes with the first relayout.
    check_within $Limit "$what: drawn, in $low to $high colours" colours_within "$window" "$low" "$high" ||
        cat "$work/preview.log"
    for pid in $(user_pids terralume); do kill -TERM "$pid"; done
    if until_true $Limit hack_gone; then
        wait "$runner"
        status=$?
        if [ "$status" = 0 ]; then pass "$what: ends on SIGTERM"
        else fail "$what: ends on SIGTERM with status $status"; cat "$work/preview.log"; fi
    else
        fail "$what: still running $Limit s after SIGTERM ($saw)"
    fi
    kill "$window_pid" 2>/dev/null
    wait "$window_pid" 2>/dev/null
done

report
