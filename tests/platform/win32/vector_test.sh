#!/usr/bin/env bash
# vector_test.sh HOST CHECK - vector mode under Wine on Xvfb: full_screen_host
# (HOST) sets DisplayColours to 16, and in a second run to 1, before the
# saver window is made; once the first map is up, screen_check (CHECK) finds
# at the MapRect the host reports the coastline map in blue and yellow (on
# monochrome in the system's window-text and window colours) with the lit
# half of each row inverted for the frame's UTC time, green text above it
# and black elsewhere. The Moon is off.
. "$(dirname "$0")/wine_session.sh"
host=$1
check=$2
key='HKCU\Software\Quillmark\Screen Saver.Terralume'

# frames FILE - how many relayouts the host has reported.
frames() {
  tr -d '\r' <"$1" | grep -c '^frame '
}

wine reg add "$key" /v ShowMoon /t REG_DWORD /d 0 /f >/dev/null 2>&1

for colours in 16 1; do
  name=colours_$colours
  go="$SESSION_DIR/$name.go"
  out="$SESSION_DIR/$name.host.txt"
  : >"$out"
  wine "$host" "$colours" "$(windows_path "$go")" >"$out" 2>&1 &
  host_pid=$!
  SESSION_PIDS+=("$host_pid")

  deadline=$(($(date +%s) + 90))
  while [ "$(frames "$out")" = 0 ] && kill -0 "$host_pid" 2>/dev/null &&
        [ "$(date +%s)" -le "$deadline" ]; do
    sleep 0.05
  done
  if [ "$(frames "$out")" = 0 ]; then
    fail "$name: the host laid out no map within 90 s ($(kill -0 "$host_pid" 2>/dev/null && echo running || echo ended); it printed: $(tr -d '\r' <"$out" | tail -n 3 | tr '\n' ' '))"
  else
    # Once the frame has reached the screen; a relayout during the
    # screenshot (a new minute) makes it be taken again.
    wait_until 90 shows_map "$name" || fail "$name: the host laid out a map, but none showed within 90 s"
    sleep 0.3
    for _ in 1 2 3; do
      before=$(frames "$out")
      shot=$(screenshot "$name")
      sleep 0.1
      [ "$(frames "$out")" = "$before" ] && break
    done
    read -r _ _ frame_time left top right bottom < <(tr -d '\r' <"$out" | grep '^frame ' | tail -n 1)
    "$IM_CONVERT" "$shot" -depth 8 "$SESSION_DIR/$name.ppm"
    run_check "$SESSION_DIR/$name.txt" "$check" vector "$(windows_path "$SESSION_DIR/$name.ppm")" \
      "$frame_time" "$colours" "$left" "$top" "$right" "$bottom" ||
      fail "$name: the screenshot's checks failed (exit $?)"
    tr -d '\r' <"$SESSION_DIR/$name.txt" | sed "s/^/$name: /"
  fi

  touch "$go"
  wait_exit "$host_pid" 60
  [ "$EXIT_CODE" = 0 ] || fail "$name: full_screen_host exit $EXIT_CODE"
  [ "$EXIT_CODE" != running ] || stop "$host_pid"
  tr -d '\r' <"$out" | grep '^FAIL' | sed "s/^/$name: /" >&2
done

finish
