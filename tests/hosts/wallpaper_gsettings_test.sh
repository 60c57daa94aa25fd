#!/usr/bin/env bash
# wallpaper_gsettings_test.sh TERRALUME - `terralume wallpaper` on GNOME's
# settings: the real dconf behind GSettings, on a session bus of the test's
# own (dbus-run-session), in a HOME of its own. Two updates name two
# different files that exist, in picture-uri, picture-uri-dark and the lock
# screen's picture-uri; picture-options follows --fit; a desktop whose
# schema is not installed is one line and status 1; a cache that cannot be
# written is a clear error. Also --setter 'COMMAND {}', which needs no
# desktop: its path reaches the program unread by any shell.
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
convert=$(command -v convert-im6.q16 || command -v convert)

# The part that runs inside the session bus, with the program's and the
# checks' results on standard output.
cat >"$work/session.sh" <<'EOF'
set -uo pipefail
terralume=$1
convert=$2
. "$3"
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

if [ "$first_status" = 0 ] && [ "$second_status" = 0 ] && [ ! -s "$HOME/out1" ] && [ ! -s "$HOME/out2" ]; then
    pass "two updates on GNOME end with status 0 and say nothing"
else
    fail "two updates on GNOME end with status 0 and say nothing ($first_status, $second_status)"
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
# Without a display or Mutter to ask, one picture of 1920x1080.
if [ "$("$convert" "$second" -format '%wx%h %k' info: | cut -d' ' -f1)" = 1920x1080 ] &&
   [ "$("$convert" "$second" -format '%k' info:)" -gt 1000 ]; then
    pass "the picture is a 1920x1080 map in true colour"
else
    fail "the picture is a 1920x1080 map in true colour ($("$convert" "$second" -format '%wx%h %k' info:))"
fi

# A desktop whose schema is not installed (none is, in a data folder of the
# test's own: MATE's may well be on this machine): one line, status 1, and
# GNOME's keys left alone.
mkdir -p "$HOME/no-schemas"
XDG_DATA_DIRS=$HOME/no-schemas "$terralume" wallpaper --once --setter mate >"$HOME/out3" 2>&1
status=$?
if [ "$status" = 1 ] && [ "$(wc -l <"$HOME/out3")" = 1 ] && grep -q "org.mate.background is not installed" "$HOME/out3"; then
    pass "a missing schema is one line and status 1"
else
    fail "a missing schema is one line and status 1 (status $status)"
    cat "$HOME/out3"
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
if [ "$status" = 1 ] && [ "$(cat "$HOME/out6")" = "terralume: command: false ended with status 1" ]; then
    pass "a command that fails is one warning line, and --once ends with status 1"
else
    fail "a command that fails is one warning line, and --once ends with status 1 (status $status)"
    cat "$HOME/out6"
fi
"$terralume" wallpaper --once --setter nosuch >"$HOME/out7" 2>&1
status=$?
if [ "$status" = 2 ] && [ "$(wc -l <"$HOME/out7")" = 1 ]; then pass "an unknown setter is one line and status 2"
else fail "an unknown setter is one line and status 2 (status $status)"; cat "$HOME/out7"; fi
report
EOF

env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
    ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS} GSETTINGS_BACKEND=dconf \
    dbus-run-session -- bash "$work/session.sh" "$terralume" "$convert" "$(dirname "$(realpath "$0")")/../checks.sh"
