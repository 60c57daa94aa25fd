#!/usr/bin/env bash
# earth_test.sh SCR CHECK - "/s" under Wine on Xvfb draws the Earth: once the
# first map is up, screen_check (CHECK) finds the stretched picture inside
# the screen with day colours in the lit half and night colours in the dark
# half for the UTC time of the screenshot, day at the sub-solar point and
# night at its antipode, green text in the band above the map, black
# elsewhere, and with ShowMoon absent (on) the Moon icon over the sub-lunar
# point. Then the dialog clears the box and OK stores ShowMoon 0, and a new
# "/s" draws the map with no Moon. The same on a 24-bit and an 8-bit screen.
#
# earth_test.sh SCR CHECK ROWS - on a large screen: the first check alone,
# and the status line's glyphs span at least ROWS rows (its font follows the
# screen's height).
. "$(dirname "$0")/wine_session.sh"
scr=$1
check=$2
least_rows=${3:-}
key='HKCU\Software\Quillmark\Screen Saver.Terralume'

# saver_check NAME MOON - starts "/s", waits for the first map and checks a
# screenshot of it with screen_check (MOON: moon or nomoon); then a key
# closes the saver.
saver_check() {
  local name=$1 moon=$2 window started
  started=$(date +%s)
  wine_start saver "$scr" /s
  window=$(wait_window "Screen Saver" 90)
  [ -n "$window" ] || { fail "$name: no window \"Screen Saver\" after /s ($(program_state "$saver"))"; return; }
  # The first map comes with the second timer tick, about 2 s after the start.
  frame_shot "$name" "$started" || { fail "$name: no map within 90 s: $SHOT_SEEN"; stop "$saver"; return; }
  press "$window" x
  wait_exit "$saver" 60
  [ "$EXIT_CODE" = 0 ] || fail "$name: a key gave exit $EXIT_CODE, expected 0 within 60 s"
  [ "$EXIT_CODE" != running ] || stop "$saver"

  # screen_check shows a strip of the palette's colours itself: the saver
  # has closed by then.
  "$IM_CONVERT" "$SHOT" -depth 8 "$SESSION_DIR/$name.ppm"
  run_check "$SESSION_DIR/$name.txt" "$check" image "$(windows_path "$SESSION_DIR/$name.ppm")" \
    "$SHOT_FROM" "$SHOT_TIME" "$moon" || fail "$name: the screenshot's checks failed (exit $?)"
  tr -d '\r' <"$SESSION_DIR/$name.txt" | sed "s/^/$name: /"
}

wine reg delete 'HKCU\Software\Quillmark' /f >/dev/null 2>&1
saver_check with_moon moon

if [ -n "$least_rows" ]; then
  # "status line: N green pixels (P pure) in LEFT,TOP-RIGHT,BOTTOM"
  read -r top bottom < <(tr -d '\r' <"$SESSION_DIR/with_moon.txt" |
    sed -n 's/^status line: .* in [0-9]*,\([0-9]*\)-[0-9]*,\([0-9]*\)$/\1 \2/p')
  rows=$(( ${bottom:-0} - ${top:-0} + 1 ))
  read -r screen_w screen_h < <(screen_size)
  echo "status line on ${screen_w}x$screen_h: glyphs in rows ${top:-?}-${bottom:-?}, $rows rows"
  [ -n "${top:-}" ] && [ "$rows" -ge "$least_rows" ] ||
    fail "the status line's glyphs span $rows rows, fewer than $least_rows"
  finish
fi

# The dialog: clearing the box and OK stores 0.
wine_start dialog_pid "$scr" /c
dialog=$(wait_window "Terralume Screen Saver" 90)
if [ -n "$dialog" ]; then
  press "$dialog" alt+m Return
  wait_exit "$dialog_pid" 60
  [ "$EXIT_CODE" = 1 ] || fail "the dialog's OK: exit $EXIT_CODE, expected 1"
  [ "$EXIT_CODE" != running ] || stop "$dialog_pid"
else
  fail "no dialog after /c"
fi
stored=$(wine reg query "$key" /v ShowMoon 2>/dev/null | tr -d '\r' | awk '$1 == "ShowMoon" {print $3}')
[ "$stored" = 0x0 ] || fail "the dialog stored ShowMoon ${stored:-nothing}, expected 0x0"

saver_check without_moon nomoon

finish
