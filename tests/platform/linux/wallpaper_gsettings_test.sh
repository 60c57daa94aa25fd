#!/usr/bin/env bash
# wallpaper_gsettings_test.sh TERRALUME - `terralume wallpaper` on GNOME's
# settings: the real dconf behind GSettings, on a session bus of the test's
# own (dbus-run-session), in a HOME of its own. Two updates name two
# different files that exist, in picture-uri, picture-uri-dark and the lock
# screen's picture-uri; picture-options follows --fit, the lock screen's
# the desktop's; with no Mutter and no X display to ask, the picture is
# 1920x1080 and one line says so and why; a desktop whose schema is not
# installed is a line and status 1; a change dconf does not keep is an error
# and status 1, as is GNOME with no session bus at all (one line of
# Terralume's own, none of GLib's); a cache that cannot be written is a
# clear error. Also --setter 'COMMAND {}', which needs no desktop: its path
# reaches the program unread by any shell; and --centre home in a zone with
# no place, which says once that the centre is 0.
set -uo pipefail

terralume=$1
for tool in dbus-run-session gsettings; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (.ci/deps test installs it)"; exit 1; }
done
work=$(mktemp -d /tmp/terralume-gsettings.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A test stopped from outside (a timeout) still cleans up.
trap 'exit 143' TERM INT HUP
mkdir -m 700 "$work/home" "$work/run"
lib=$(dirname "$(realpath "$0")")/../../lib
. "$lib/session_bus.sh"
convert=$(command -v convert-im6.q16 || command -v convert)

# The part that runs inside the session bus, with the program's and the
# checks' results on standard output.
cat >"$work/session.sh" <<'EOF'
set -uo pipefail
terralume=$1
convert=$2
. "$3"
nobus_status=$4
nobus_out=$5
if [ "$nobus_status" = 1 ] && [ "$(wc -l <"$nobus_out")" = 1 ] &&
   grep -qx "terralume: gnome: no D-Bus session bus (.*): the desktop's settings cannot be written" "$nobus_out" &&
   { [ ! -d "$HOME/.cache/terralume/wallpaper" ] || [ -z "$(ls "$HOME/.cache/terralume/wallpaper")" ]; }; then
    pass "GNOME without a session bus: one line of Terralume's, status 1, nothing written"
else
    fail "GNOME without a session bus: one line of Terralume's, status 1, nothing written (status $nobus_status)"
    cat "$nobus_out"
fi
get() { gsettings get "$1" "$2" | tr -d "'"; }
path_of() { local uri; uri=$(get "$1" "$2"); echo "${uri#file://}"; }

XDG_CURRENT_DESKTOP=ubuntu:GNOME "$terralume" wallpaper --once >"$HOME/out1" 2>&1
first_status=$?
first=$(path_of org.gnome.desktop.background picture-uri)
# The pictures are named by the millisecond: the second update comes in
# another one (a slow machine only makes the gap longer).
sleep 0.01
XDG_CURRENT_DESKTOP=ubuntu:GNOME "$terralume" wallpaper --once --fit cover >"$HOME/out2" 2>&1
second_status=$?
second=$(path_of org.gnome.desktop.background picture-uri)

unknown="terralume: gnome: Mutter's display configuration does not answer (*) and there is no X display to ask; the picture is 1920x1080"
# one_line FILE PATTERN: FILE is one line, matching PATTERN.
one_line() { [ "$(wc -l <"$1")" = 1 ] && case $(cat "$1") in $2) true ;; *) false ;; esac; }
if [ "$first_status" = 0 ] && [ "$second_status" = 0 ] && one_line "$HOME/out1" "$unknown" &&
   one_line "$HOME/out2" "$unknown"; then
    pass "two updates on GNOME end with status 0, each saying once which size it drew and why"
else
    fail "two updates on GNOME end with status 0, each saying once which size it drew and why ($first_status, $second_status)"
    cat "$HOME/out1" "$HOME/out2"
fi
case $first in "$HOME"/.cache/terralume/wallpaper/*.png) pass "picture-uri names a picture in the cache" ;;
    *) fail "picture-uri names a picture in the cache ($first)" ;; esac
if [ "$first" != "$second" ] && [ -f "$first" ] && [ -f "$second" ]; then
    pass "the two updates name two different files that exist"
else
    fail "the two updates name two different files that exist ($first, $second)"
fi
if [ "$(path_of org.gnome.desktop.background picture-uri-dark)" = "$second" ]; then pass "picture-uri-dark is set too"
else fail "picture-uri-dark is set too ($(get org.gnome.desktop.background picture-uri-dark))"; fi
if [ "$(path_of org.gnome.desktop.screensaver picture-uri)" = "$second" ]; then pass "the lock screen's picture-uri is set"
else fail "the lock screen's picture-uri is set ($(get org.gnome.desktop.screensaver picture-uri))"; fi
if [ "$(get org.gnome.desktop.background picture-options)" = zoom ]; then pass "picture-options follows --fit cover (zoom)"
else fail "picture-options follows --fit cover ($(get org.gnome.desktop.background picture-options))"; fi
if [ "$(get org.gnome.desktop.screensaver picture-options)" = zoom ]; then
    pass "the lock screen's picture-options follows the desktop's"
else
    fail "the lock screen's picture-options follows the desktop's ($(get org.gnome.desktop.screensaver picture-options))"
fi
# The default fit is the picture's shape's: 1920x1080 is near enough 2:1.
XDG_CURRENT_DESKTOP=GNOME "$terralume" wallpaper --once >/dev/null 2>&1
if [ "$(get org.gnome.desktop.background picture-options)" = stretched ] &&
   [ "$(get org.gnome.desktop.screensaver picture-options)" = stretched ]; then
    pass "without --fit a 16:9 picture is stretched, on the desktop and the lock screen"
else
    fail "without --fit a 16:9 picture is stretched ($(get org.gnome.desktop.background picture-options), $(get org.gnome.desktop.screensaver picture-options))"
fi
second=$(path_of org.gnome.desktop.background picture-uri)
# Without a display or Mutter to ask, one picture of 1920x1080.
if [ "$("$convert" "$second" -format '%wx%h %k' info: | cut -d' ' -f1)" = 1920x1080 ] &&
   [ "$("$convert" "$second" -format '%k' info:)" -gt 1000 ]; then
    pass "the picture is a 1920x1080 map in true colour"
else
    fail "the picture is a 1920x1080 map in true colour ($("$convert" "$second" -format '%wx%h %k' info:))"
fi

# A desktop whose schema is not installed (none is, in a data folder of the
# test's own: MATE's may well be on this machine): a line, status 1, and
# GNOME's keys left alone.
mkdir -p "$HOME/no-schemas"
XDG_DATA_DIRS=$HOME/no-schemas "$terralume" wallpaper --once --setter mate >"$HOME/out3" 2>&1
status=$?
if [ "$status" = 1 ] && [ "$(wc -l <"$HOME/out3")" = 2 ] &&
   grep -qx "terralume: mate: the GSettings schema org.mate.background is not installed" "$HOME/out3" &&
   grep -q "^terralume: mate: there is no display to ask for the monitors; the picture is 1920x1080$" "$HOME/out3"; then
    pass "a missing schema is a line and status 1"
else
    fail "a missing schema is a line and status 1 (status $status)"
    cat "$HOME/out3"
fi

# dconf that cannot keep the change (its database's folder is a file): the
# update is not taken as set, and dconf's own words are in the one line.
keys_before=$(get org.gnome.desktop.background picture-uri)
files_before=$(ls "$HOME/.cache/terralume/wallpaper")
mv "$HOME/.config/dconf" "$HOME/dconf.away"
: >"$HOME/.config/dconf"
XDG_CURRENT_DESKTOP=GNOME "$terralume" wallpaper --once >"$HOME/out8" 2>&1
status=$?
rm -f "$HOME/.config/dconf"
mv "$HOME/dconf.away" "$HOME/.config/dconf"
if [ "$status" = 1 ] && [ "$(grep -c . "$HOME/out8")" = 2 ] &&
   grep -q "^terralume: gnome: dconf did not keep org.gnome.desktop.background picture-options (failed to commit changes to dconf: .*)$" "$HOME/out8" &&
   ! grep -q "dconf-WARNING" "$HOME/out8"; then
    pass "a change dconf does not keep is one line of Terralume's and status 1"
else
    fail "a change dconf does not keep is one line of Terralume's and status 1 (status $status)"
    cat "$HOME/out8"
fi
if [ "$(get org.gnome.desktop.background picture-uri)" = "$keys_before" ] &&
   [ "$(ls "$HOME/.cache/terralume/wallpaper")" = "$files_before" ]; then
    pass "the picture dconf did not keep is deleted, and the keys stay"
else
    fail "the picture dconf did not keep is deleted, and the keys stay"
fi

# A cache that cannot be written.
XDG_CACHE_HOME=/proc/terralume XDG_CURRENT_DESKTOP=GNOME "$terralume" wallpaper --once >"$HOME/out4" 2>&1
status=$?
if [ "$status" = 1 ] && grep -q "^terralume: cannot write the wallpaper in /proc/terralume/terralume/wallpaper: " "$HOME/out4" &&
   [ "$(wc -l <"$HOME/out4")" = 1 ]; then
    pass "an unwritable cache is a clear error"
else
    fail "an unwritable cache is a clear error (status $status)"
    cat "$HOME/out4"
fi
if [ "$(path_of org.gnome.desktop.background picture-uri)" = "$second" ]; then pass "failed updates leave the keys as they were"
else fail "failed updates leave the keys as they were"; fi

# Any program as the setter, without a shell: a cache path with a space, a
# semicolon and a quote reaches cp as one argument, and nothing runs.
odd="$HOME/odd cache;touch \$HOME/ran;'"
XDG_CACHE_HOME=$odd "$terralume" wallpaper --once --setter "cp {} '$HOME/copied.png'" >"$HOME/out5" 2>&1
status=$?
if [ "$status" = 0 ] && [ -s "$HOME/copied.png" ] && [ ! -e "$HOME/ran" ] &&
   cmp -s "$HOME/copied.png" "$(ls "$odd"/terralume/wallpaper/desktop.*.png)"; then
    pass "--setter 'COMMAND {}' runs the command with the picture's path, without a shell"
else
    fail "--setter 'COMMAND {}' runs the command with the picture's path, without a shell (status $status)"
    cat "$HOME/out5"
fi
"$terralume" wallpaper --once --setter "false {}" >"$HOME/out6" 2>&1
status=$?
if [ "$status" = 1 ] && [ "$(tail -n 1 "$HOME/out6")" = "terralume: command: false ended with status 1" ] &&
   [ "$(wc -l <"$HOME/out6")" = 2 ]; then
    pass "a command that fails is one warning line, and --once ends with status 1"
else
    fail "a command that fails is one warning line, and --once ends with status 1 (status $status)"
    cat "$HOME/out6"
fi

# --centre home where the zone names no place: the centre is 0, said once.
for zone in UTC Etc/GMT+5 EST5EDT; do
    TZ=$zone "$terralume" wallpaper --once --centre home --setter "cp {} '$HOME/home.png'" >"$HOME/out9" 2>&1
    status=$?
    if [ "$status" = 0 ] && [ "$(grep -c -- '--centre home' "$HOME/out9")" = 1 ] &&
       grep -qx "terralume: --centre home: the time zone $zone names no place (it is not in zone1970.tab); the central meridian is 0" "$HOME/out9"; then
        pass "--centre home in $zone says once that the centre is 0, and why"
    else
        fail "--centre home in $zone says once that the centre is 0, and why (status $status)"
        cat "$HOME/out9"
    fi
done
TZ=Europe/Berlin "$terralume" wallpaper --once --centre home --setter "cp {} '$HOME/home.png'" >"$HOME/out10" 2>&1
if ! grep -q -- '--centre home' "$HOME/out10"; then pass "--centre home in Europe/Berlin says nothing of it"
else fail "--centre home in Europe/Berlin says nothing of it"; cat "$HOME/out10"; fi
"$terralume" wallpaper --once --setter nosuch >"$HOME/out7" 2>&1
status=$?
if [ "$status" = 2 ] && [ "$(wc -l <"$HOME/out7")" = 1 ]; then pass "an unknown setter is one line and status 2"
else fail "an unknown setter is one line and status 2 (status $status)"; cat "$HOME/out7"; fi
report
EOF

# Without any session bus: GNOME's settings cannot be written, which is one
# line of Terralume's (none of GLib's) and status 1, and nothing is set.
env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_CURRENT_DESKTOP=GNOME \
    ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
    ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS} "$terralume" wallpaper --once >"$work/nobus.out" 2>&1
nobus_status=$?

private_session "$work" GSETTINGS_BACKEND=dconf -- \
    bash "$work/session.sh" "$terralume" "$convert" "$lib/checks.sh" "$nobus_status" "$work/nobus.out"
