#!/usr/bin/env bash
# gui_objects_test.sh PROGRAM RELAYOUTS - the full-screen saver hosted by
# gui_objects_test.exe under Wine on Xvfb with the real clock, until RELAYOUTS
# relayouts (a new minute each): the GDI and USER object counts stay the same
# from one relayout to the next and end where they began.
. "$(dirname "$0")/wine_session.sh"
program=$1
relayouts=$2

# The pointer rests away from the window's first position: only a move
# closes the saver.
read -r screen_w screen_h < <(screen_size)
pointer_at $((screen_w / 2)) $((screen_h / 2))

out="$SESSION_DIR/gui_objects.txt"
wine_start pid "$program" "$relayouts"
wait_exit "$pid" $((relayouts * 60 + 60))
tr -d '\r' <"$SESSION_DIR/wine.log" | grep -E '^(start|relayout|checked|after|FAIL)' >"$out" || true
cat "$out"
[ "$EXIT_CODE" = 0 ] || fail "gui_objects_test: exit $EXIT_CODE"
[ "$(grep -c '^relayout ' "$out")" -ge "$relayouts" ] || fail "fewer than $relayouts relayouts"

finish
