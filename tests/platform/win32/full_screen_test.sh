#!/usr/bin/env bash
# full_screen_test.sh SCR PROBE - "/s" under Wine on Xvfb: a black topmost
# window "Screen Saver" over the whole screen that stays for a small pointer
# move, closes on a 10-pixel one and exits 0; a second "/s" ends
# at once and leaves the first running; WM_SETTEXT leaves its title; a key,
# a mouse button and the loss of activation (to the probe's window) close it
# as well. The saver closes at once; the waits allow for a busy machine.
. "$(dirname "$0")/wine_session.sh"
scr=$1
probe=$2
black="0 0 0"

# The pointer rests in the middle of the screen before the saver starts.
read -r screen_w screen_h < <(screen_size)
pointer_at $((screen_w / 2)) $((screen_h / 2))

wine_start saver "$scr" /s
window=$(wait_window "Screen Saver" 90)
[ -n "$window" ] || { fail "no window \"Screen Saver\" after /s ($(program_state "$saver"))"; finish; }

read -r x y w h < <(window_geometry "$window")
[ "$x $y $w $h" = "0 0 $screen_w $screen_h" ] ||
  fail "the window is at $x,$y ${w}x$h, not over the whole ${screen_w}x$screen_h screen"

# Black on the white X root. The saver draws its map at random below the
# top line's height, its status line centred over the map: the top band's
# far ends stay black whatever it draws. Wine puts a window's drawing on the
# screen in its own time, so the screenshot is taken once the ends are black
# (or the wait is over, and the pixels say what there was).
band_ends="0 0;$((screen_w - 1)) 0;0 12;$((screen_w - 1)) 12"
band_black() {
  local at
  shot=$(screenshot full_screen)
  while read -r -d ';' at; do
    [ "$(pixel "$shot" $at)" = "$black" ] || return 1
  done <<<"$band_ends;"
}
wait_until 60 band_black
while read -r -d ';' at; do
  expect_pixel "$shot" $at "$black" "full screen"
done <<<"$band_ends;"

# A second instance brings the first to the front and ends.
wine_start second "$scr" /s
wait_exit "$second" 60
[ "$EXIT_CODE" = 0 ] || fail "a second /s: exit $EXIT_CODE, expected 0"
[ "$(count_windows "Screen Saver")" = 1 ] || fail "a second /s: $(count_windows "Screen Saver") windows"
kill -0 "$saver" 2>/dev/null || fail "a second /s ended the first"

# Its title stays, whatever it is sent.
wine_start retitle "$probe" retitle
wait_exit "$retitle" 60
[ "$EXIT_CODE" = 0 ] || fail "WM_SETTEXT: the probe's check failed (exit $EXIT_CODE)"
[ "$(count_windows "Screen Saver")" = 1 ] || fail "after WM_SETTEXT: no window \"Screen Saver\""

# 2 + 2 pixels from the first position is within the tolerance of 4.
pointer_by 2 2
sleep 0.3  # time to close, were it wrong: a slow machine can only hide that, never fail here
kill -0 "$saver" 2>/dev/null || fail "a move of 2+2 pixels closed the saver"

# 10 more pixels across: closed, exit 0.
pointer_by 10 0
wait_exit "$saver" 60
[ "$EXIT_CODE" = 0 ] || fail "after a 10-pixel move: $EXIT_CODE, expected exit 0"
[ "$EXIT_CODE" != running ] || stop "$saver"

# Each other way of dismissing it: the action, then exit 0.
while read -r action; do
  wine_start saver "$scr" /s
  window=$(wait_window "Screen Saver" 90)
  [ -n "$window" ] || { fail "$action: no window \"Screen Saver\" after /s ($(program_state "$saver"))"; continue; }
  case $action in
    key) press "$window" x ;;
    alt-key) press "$window" alt ;;
    left-button) xdotool click 1 ;;
    right-button) xdotool click 3 ;;
    activation-lost) wine_start other "$probe" foreground ;;
  esac
  wait_exit "$saver" 60
  [ "$EXIT_CODE" = 0 ] || fail "after $action: $EXIT_CODE, expected exit 0"
  [ "$EXIT_CODE" != running ] || stop "$saver"
done <<'ACTIONS'
key
alt-key
left-button
right-button
activation-lost
ACTIONS

finish
