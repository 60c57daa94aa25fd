#!/usr/bin/env bash
# hosted_preview_test.sh SAVER_HOST - the saver's preview window hosted in
# a white 152x112 parent of the same process (see saver_host.cpp), on a
# white X root: the screenshot shows a black window over exactly the
# parent's client area, with the map drawn at MapRect.
. "$(dirname "$0")/wine_session.sh"
saver_host=$1
black="0 0 0"
white="255 255 255"

go="$SESSION_DIR/go"
out="$SESSION_DIR/saver_host.txt"
: >"$out"
wine "$saver_host" preview "$(windows_path "$go")" >"$out" 2>&1 &
host_pid=$!
SESSION_PIDS+=("$host_pid")

deadline=$(($(date +%s) + 90))
while ! grep -q '^preview ' "$out" && kill -0 "$host_pid" 2>/dev/null &&
      [ "$(date +%s)" -le "$deadline" ]; do
  sleep 0.05
done
if read -r _ x y w h left top right bottom < <(tr -d '\r' <"$out" | grep '^preview '); then
  # The mean brightness of MapRect in the screenshot, in thousandths.
  map_mean() {
    "$IM_CONVERT" "$shot" -crop "$((right - left))x$((bottom - top))+$((x + left))+$((y + top))" \
      -format '%[fx:int(1000*mean)]' info:
  }
  # Wine puts the window's drawing on the screen in its own time: the
  # screenshot that counts is the first with the map in it.
  map_shown() {
    shot=$(screenshot hosted_preview)
    [ "$(map_mean)" -gt 0 ]
  }
  wait_until 60 map_shown
  [ "$w $h" = "152 112" ] || fail "the parent's client area is ${w}x$h"
  # The preview's corners that the map leaves free are black...
  for at in "0 0" "$((w - 1)) 0" "0 $((h - 1))" "$((w - 1)) $((h - 1))"; do
    read -r cx cy <<<"$at"
    if [ "$cx" -lt "$left" ] || [ "$cx" -gt "$right" ] || [ "$cy" -lt "$top" ] || [ "$cy" -gt "$bottom" ]; then
      expect_pixel "$shot" $((x + cx)) $((y + cy)) "$black" "a corner of the preview"
    fi
  done
  # ...the parent's surroundings white...
  for at in "$((x - 1)) $y" "$((x + w)) $((y + h - 1))" "$x $((y - 1))" "$((x + w - 1)) $((y + h))"; do
    expect_pixel "$shot" $at "$white" "just outside the preview"
  done
  # ...and the map is drawn: MapRect is not black.
  [ "$(map_mean)" -gt 0 ] || fail "MapRect ($left,$top)-($right,$bottom) is black, 60 s after the map was laid out"
else
  fail "the hosted preview laid out no map"
fi
touch "$go"
wait_exit "$host_pid" 60
[ "$EXIT_CODE" = 0 ] || fail "saver_host exit $EXIT_CODE"
tr -d '\r' <"$out" | grep '^FAIL' >&2

finish
