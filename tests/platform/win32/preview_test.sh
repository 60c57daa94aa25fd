#!/usr/bin/env bash
# preview_test.sh SCR PROBE - "/p HWND" and "/l HWND" under Wine on Xvfb: the
# probe makes a parent window and starts the saver with its handle; the
# saver's child "Preview" covers exactly the parent's client area, and the
# saver ends with exit 0 when the parent goes (see host_probe.cpp).
. "$(dirname "$0")/wine_session.sh"
scr=$(windows_path "$1")
probe=$2

for letter in p l P; do
  wine_start probe_pid "$probe" preview "$scr" "$letter"
  wait_exit "$probe_pid" 120
  [ "$EXIT_CODE" = 0 ] || fail "/$letter HWND: the probe's checks failed (exit $EXIT_CODE)"
done
grep -a '^FAIL' "$SESSION_DIR/wine.log" >&2

finish
