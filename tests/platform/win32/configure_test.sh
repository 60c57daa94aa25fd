#!/usr/bin/env bash
# configure_test.sh SCR PROBE - the configuration dialog under Wine on Xvfb:
# "/c" shows "Terralume Screen Saver"; clearing the box and OK stores
# ShowMoon 0 and exits 1; checking "Twilight and city lights" and OK stores
# Style 1 beside it, clearing it Style 0; the Cancel button and Esc store
# nothing and exit 0;
# F1 shows the product's message box and the dialog stays; the dialog's
# owner for "c:HWND", a bare "c" and no argument (see host_probe.cpp).
. "$(dirname "$0")/wine_session.sh"
scr=$1
probe=$2
title="Terralume Screen Saver"
key='HKCU\Software\Quillmark\Screen Saver.Terralume'

# stored NAME - the stored REG_DWORD value NAME as "0x0", "0x1"..., or "absent".
stored() {
  local value
  value=$(wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
          awk -v name="$1" '$1 == name && $2 == "REG_DWORD" {print $3}')
  echo "${value:-absent}"
}
stored_show_moon() { stored ShowMoon; }

# open_dialog WHAT - starts "/c" and waits for the dialog; sets $dialog_pid
# and $dialog (its X window).
open_dialog() {
  wine_start dialog_pid "$scr" /c
  dialog=$(wait_window "$title" 90)
  [ -n "$dialog" ] || fail "$1: no window \"$title\" after /c ($(program_state "$dialog_pid"))"
}

# close_dialog WHAT CODE - waits for the saver to exit with CODE.
close_dialog() {
  wait_exit "$dialog_pid" 60
  [ "$EXIT_CODE" = "$2" ] || fail "$1: exit $EXIT_CODE, expected $2"
  [ "$EXIT_CODE" != running ] || stop "$dialog_pid"
}

wine reg delete 'HKCU\Software\Quillmark' /f >/dev/null 2>&1

# No key: the box starts checked; Cancel keeps it that way.
open_dialog "Cancel button"
screenshot configure >/dev/null
press "$dialog" Tab space   # from OK, the first control, to Cancel, and press it
close_dialog "Cancel button" 0
[ "$(stored_show_moon)" = absent ] || fail "Cancel button stored ShowMoon $(stored_show_moon)"

# Clearing the box and OK stores 0, creating the key and its parent.
open_dialog "OK"
press "$dialog" alt+m Return
close_dialog "OK" 1
[ "$(stored_show_moon)" = 0x0 ] || fail "OK with the box cleared stored $(stored_show_moon), expected 0x0"

[ "$(stored Style)" = 0x0 ] || fail "OK with the style box clear stored Style $(stored Style), expected 0x0"

# "Twilight and city lights", the fourth control in the tab order: checking
# it and OK stores Style 1 and keeps ShowMoon; clearing it again stores 0.
open_dialog "Style on"
press "$dialog" Tab Tab Tab space Return
close_dialog "Style on" 1
[ "$(stored Style)" = 0x1 ] || fail "OK with the style box checked stored Style $(stored Style), expected 0x1"
[ "$(stored_show_moon)" = 0x0 ] || fail "the style box changed ShowMoon to $(stored_show_moon)"
open_dialog "Style off"
press "$dialog" Tab Tab Tab space Return
close_dialog "Style off" 1
[ "$(stored Style)" = 0x0 ] || fail "OK with the style box cleared again stored Style $(stored Style), expected 0x0"

# Checking it again and Esc changes nothing.
open_dialog "Esc"
press "$dialog" alt+m Escape
close_dialog "Esc" 0
[ "$(stored_show_moon)" = 0x0 ] || fail "Esc changed ShowMoon to $(stored_show_moon)"

# F1: a message box of the same caption over the dialog, which stays.
open_dialog "F1"
press "$dialog" F1
two_shown() { [ "$(count_windows "$title")" -ge 2 ]; }
one_shown() { [ "$(count_windows "$title")" -le 1 ]; }
if wait_until 60 two_shown; then
  message_box=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | grep -vx "$dialog" | head -n 1)
  press "$message_box" Return   # the message box's OK
  wait_until 60 one_shown
  kill -0 "$dialog_pid" 2>/dev/null || fail "the dialog closed with the message box"
  [ "$(count_windows "$title")" = 1 ] || fail "60 s after the message box's OK: $(count_windows "$title") windows \"$title\""
else
  fail "F1 showed no message box within 60 s; visible: $(visible_windows)"
fi
press "$dialog" Escape
close_dialog "F1" 0

# The dialog's owner.
for row in "/c:HWND probe" "-C:HWND probe" "/c probe" "none none"; do
  read -r arguments owner <<<"$row"
  [ "$arguments" = none ] && arguments=""
  wine_start probe_pid "$probe" owner "$(windows_path "$scr")" "$arguments" "$owner"
  wait_exit "$probe_pid" 120
  [ "$EXIT_CODE" = 0 ] || fail "owner for \"$arguments\": the probe's checks failed (exit $EXIT_CODE)"
done
grep -a '^FAIL' "$SESSION_DIR/wine.log" >&2

finish
