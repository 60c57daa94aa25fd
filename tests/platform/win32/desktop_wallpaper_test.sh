#!/usr/bin/env bash
# desktop_wallpaper_test.sh PROBE - terralume.scr's per-monitor wallpaper
# path under Wine on Xvfb: the probe registers a DesktopWallpaper object of
# its own (Wine has none), written against mingw-w64's declaration of the
# interface, and runs one update through it for two monitors; it checks each
# call's method and arguments (desktop_wallpaper_probe.cpp).
. "$(dirname "$0")/wine_session.sh"
probe=$1

wine_start pid "$probe"
wait_exit "$pid" 300
tr -d '\r' <"$SESSION_DIR/wine.log" | grep -E '^(call|monitor|FAIL|all checks|some checks)'
[ "$EXIT_CODE" = 0 ] || fail "desktop_wallpaper_probe: exit $EXIT_CODE"
grep -q '^all checks held' <(tr -d '\r' <"$SESSION_DIR/wine.log") || fail "the probe reached its end"
finish
