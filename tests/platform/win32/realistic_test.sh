#!/usr/bin/env bash
# realistic_test.sh SCR CHECK - "/s" under Wine on Xvfb with the setting Style
# 1 (and ShowMoon 0): on a screen of more than 256 colours the saver draws the
# realistic style, which screen_check (CHECK) finds shaded as the realistic
# frame shades it for the screenshot's time, with the light falling smoothly
# across the terminator and the city lights on the night side; on an 8-bit
# screen it falls back to the classic picture, which screen_check's image
# mode checks as it does for the classic saver.
. "$(dirname "$0")/wine_session.sh"
scr=$1
check=$2
key='HKCU\Software\Quillmark\Screen Saver.Terralume'

wine reg delete 'HKCU\Software\Quillmark' /f >/dev/null 2>&1
wine reg add "$key" /v Style /t REG_DWORD /d 1 /f >/dev/null 2>&1 || fail "cannot set Style"
wine reg add "$key" /v ShowMoon /t REG_DWORD /d 0 /f >/dev/null 2>&1 || fail "cannot set ShowMoon"

depth=$(xwininfo -root | awk '/Depth:/ {print $NF}')
if [ "$depth" -gt 8 ]; then mode=realistic; else mode=classic; fi

started=$(date +%s)
wine_start saver "$scr" /s
window=$(wait_window "Screen Saver" 90)
[ -n "$window" ] || { fail "no window \"Screen Saver\" after /s ($(program_state "$saver"))"; finish; }
# The first map comes with the second timer tick, about 2 s after the start.
frame_shot "$mode" "$started" || { fail "no map within 90 s: $SHOT_SEEN"; stop "$saver"; finish; }
press "$window" x
wait_exit "$saver" 60
[ "$EXIT_CODE" = 0 ] || fail "a key gave exit $EXIT_CODE, expected 0 within 60 s"
[ "$EXIT_CODE" != running ] || stop "$saver"

"$IM_CONVERT" "$SHOT" -depth 8 "$SESSION_DIR/$mode.ppm"
if [ $mode = realistic ]; then
  run_check "$SESSION_DIR/$mode.txt" "$check" realistic "$(windows_path "$SESSION_DIR/$mode.ppm")" \
    "$SHOT_FROM" "$SHOT_TIME" || fail "the realistic screenshot's checks failed (exit $?)"
else
  run_check "$SESSION_DIR/$mode.txt" "$check" image "$(windows_path "$SESSION_DIR/$mode.ppm")" \
    "$SHOT_FROM" "$SHOT_TIME" nomoon || fail "the 8-bit screenshot's checks failed (exit $?)"
fi
tr -d '\r' <"$SESSION_DIR/$mode.txt" | sed "s/^/$mode: /"

finish
