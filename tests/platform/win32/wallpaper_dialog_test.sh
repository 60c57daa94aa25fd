#!/usr/bin/env bash
# wallpaper_dialog_test.sh SCR PROBE - the settings dialog's box "Keep the
# desktop wallpaper up to date" under Wine on Xvfb: it shows whether
# HKCU\...\CurrentVersion\Run has the value Terralume; checked with OK it
# writes "<the .scr's path>" /w there and starts the wallpaper service;
# cleared with OK it removes the value and the service ends; Cancel changes
# neither, whichever way the box was turned. OK with the box checked while
# the service runs makes it update at once (a changed "Show moon" shows).
. "$(dirname "$0")/wine_session.sh"
scr=$1
probe=$2
title="Terralume Screen Saver"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# The Run value Terralume, or "absent".
stored_run() {
  local value
  value=$(wine reg query "$run_key" /v Terralume 2>/dev/null | tr -d '\r' |
          sed -n 's/^ *Terralume  *REG_SZ  *//p')
  echo "${value:-absent}"
}

# dialog WHAT BOX KEYS CODE - "/c" with the box shown as BOX (checked or
# clear); then KEYS, and the dialog must exit with CODE. From OK, the first
# control, four tabs reach the box (past Cancel, "Show moon" and "Twilight
# and city lights"); Return is OK, Escape is Cancel.
dialog() {
  local what=$1 box=$2 keys=$3 code=$4 pid window
  wine_start pid "$scr" /c
  window=$(wait_window "$title" 90)
  if [ -z "$window" ]; then
    fail "$what: no window \"$title\" after /c ($(program_state "$pid"))"
    return
  fi
  wine "$probe" box "$box" || fail "$what: the box does not show $box"
  # shellcheck disable=SC2086  # the keys are words on purpose
  press "$window" $keys
  wait_exit "$pid" 60
  [ "$EXIT_CODE" = "$code" ] || fail "$what: exit $EXIT_CODE, expected $code"
  [ "$EXIT_CODE" != running ] || stop "$pid"
}

# The wallpaper's registry value: the picture's Windows path, or nothing.
wallpaper() {
  wine reg query 'HKCU\Control Panel\Desktop' /v Wallpaper 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Wallpaper  *REG_SZ  *//p'
}

# wait_new_wallpaper OLD WHAT - waits for the Wallpaper value to leave OLD.
wait_new_wallpaper() {
  local deadline=$(($(date +%s) + 90))
  while [ "$(wallpaper)" = "$1" ]; do
    [ "$(date +%s)" -le "$deadline" ] || { fail "$2: no new wallpaper within 90 s; the value stayed ${1:-absent}"; return; }
    sleep 0.2
  done
}

wine reg delete "$run_key" /v Terralume /f >/dev/null 2>&1
wine reg delete 'HKCU\Control Panel\Desktop' /v Wallpaper /f >/dev/null 2>&1
expected="\"$(windows_path "$scr")\" /w"

dialog "checked, then Cancel" clear "Tab Tab Tab Tab space Escape" 0
[ "$(stored_run)" = absent ] || fail "Cancel with the box checked stored $(stored_run)"
wine "$probe" service absent || fail "Cancel with the box checked started the service"

dialog "checked with OK" clear "Tab Tab Tab Tab space Return" 1
[ "$(stored_run)" = "$expected" ] || fail "OK with the box checked stored $(stored_run), expected $expected"
wine "$probe" service present || fail "OK with the box checked started no service"
wait_new_wallpaper "" "the service's first update"

first=$(wallpaper)
dialog "Show moon cleared with OK, the box still checked" checked "alt+m Return" 1
wait_new_wallpaper "$first" "OK while the service runs"
[ "$(stored_run)" = "$expected" ] || fail "OK with the box still checked left $(stored_run)"

dialog "cleared, then Cancel" checked "Tab Tab Tab Tab space Escape" 0
[ "$(stored_run)" = "$expected" ] || fail "Cancel with the box cleared left $(stored_run)"
wine "$probe" service present || fail "Cancel with the box cleared ended the service"

dialog "cleared with OK" checked "Tab Tab Tab Tab space Return" 1
[ "$(stored_run)" = absent ] || fail "OK with the box cleared left $(stored_run)"
wine "$probe" service absent || fail "OK with the box cleared did not end the service"

finish
