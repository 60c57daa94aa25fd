#!/usr/bin/env bash
# command_line_test.sh SCR - terralume.scr's command line under Wine on Xvfb,
# one row per case: the arguments (split into words as the control panel
# writes them), the window that must show ("-" for none; it is then closed
# by a key) and the exit code (-1 shows as 255). "/w" itself, which runs in
# the background, is wallpaper_test.sh's.
. "$(dirname "$0")/wine_session.sh"
scr=$1

saver="Screen Saver"
dialog="Terralume Screen Saver"
# The words are split but never taken as file patterns ("/?").
set -f
# LONGCOMMAND stands for a letter that names no mode followed by 4000 more.
long=$(printf 'q%.0s' $(seq 4000))
while IFS='|' read -r arguments window code; do
  arguments=$(echo $arguments) window=$(echo $window) code=$(echo $code)
  arguments=${arguments//LONGCOMMAND/$long}
  case $window in
    saver) title=$saver close=x ;;
    dialog) title=$dialog close=Escape ;;
    *) title="" ;;
  esac
  # shellcheck disable=SC2086  # the arguments are words on purpose
  wine_start pid "$scr" $arguments
  if [ -n "$title" ]; then
    window=$(wait_window "$title" 90)
    if [ -n "$window" ]; then
      press "$window" "$close"
    else
      fail "\"$arguments\": no window \"$title\" ($(program_state "$pid"))"
    fi
  fi
  wait_exit "$pid" 60
  [ "$EXIT_CODE" = "$code" ] || fail "\"$arguments\": exit $EXIT_CODE, expected $code"
  [ "$EXIT_CODE" != running ] || stop "$pid"
  [ -n "$title" ] || [ "$(count_windows "$saver")$(count_windows "$dialog")" = 00 ] ||
    fail "\"$arguments\": a window showed"
done <<'TABLE'
  /s           | saver  | 0
  /S           | saver  | 0
  s            | saver  | 0
  - / -s       | saver  | 0
  /c           | dialog | 0
  -C           | dialog | 0
  /c:0         | dialog | 0
  /c:99999999  | dialog | 0
               | dialog | 0
  /x           | -      | 255
  -Q           | -      | 255
  /1           | -      | 255
  /p 99999999  | -      | 255
  /p           | -      | 255
  /l 0         | -      | 255
  /a 0         | -      | 0
  /?           | -      | 255
  /é           | -      | 255
  /p x         | -      | 255
  /p 18446744073709551617 | - | 255
  /LONGCOMMAND | -      | 255
  /w now       | -      | 2
  /w once more | -      | 2
TABLE

finish
