#!/usr/bin/env bash
# wallpaper_test.sh SCR PROBE STYLE - the wallpaper ("/w") under Wine on
# Xvfb, on a virtual desktop of 1280x720 inside a larger X screen (Wine has no
# per-monitor wallpapers, so the pictures go through SystemParametersInfo):
#
# - one picture over two monitors of different sizes has each monitor's whole
#   map at its own size, and black between them;
# - "/w once" exits 0, and HKCU\Control Panel\Desktop\Wallpaper names a new
#   24-bit BMP in %LOCALAPPDATA%\Terralume of the desktop's size, which the
#   desktop shows; it is the whole map in STYLE (realistic, or classic on an
#   8-bit screen), lit where the Sun is up, with the Moon as ShowMoon says
#   (wallpaper_probe checks the picture and the screenshot);
# - every update writes a new file and keeps at most two: the third update
#   removes the first, and a temporary file left by an update that never
#   finished goes too;
# - a folder that cannot be written leaves the wallpaper as it is: exit 1 and
#   one line saying why;
# - "/w" runs one service: a second "/w" exits at once with 0; the service
#   updates after a resume from sleep and after the display changes size
#   (then at the new size); it ends with 0, leaving no process, at the end of
#   the session (WM_QUERYENDSESSION, WM_ENDSESSION) and on WM_CLOSE.
# On the 8-bit screen only the pictures are checked.
. "$(dirname "$0")/wine_session.sh"
scr=$1
probe=$2
style=$3
width=1280
height=720
desktop_key='HKCU\Control Panel\Desktop'
settings_key='HKCU\Software\Quillmark\Screen Saver.Terralume'

# Every program of the prefix runs on one virtual desktop of that size; it
# stays while a program runs on it, so the probe idles there throughout.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d terralume /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v terralume /d "${width}x${height}" /f >/dev/null 2>&1
wine_start keeper "$probe" idle
[ -n "$(wait_window "terralume - Wine desktop" 90)" ] ||
  fail "no virtual desktop: $(xwininfo -root -tree | grep -ci wine) Wine windows: $(xwininfo -root -tree | grep -i wine | head -3)"

local_app_data=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
folder="$(winepath -u "$local_app_data" 2>/dev/null)/Terralume"
[ -n "$local_app_data" ] || fail "no LOCALAPPDATA"
rm -rf "$folder"
wine reg delete "$desktop_key" /v Wallpaper /f >/dev/null 2>&1
wine reg delete 'HKCU\Software\Quillmark' /f >/dev/null 2>&1

# The wallpaper's registry value: the picture's Windows path, or nothing.
wallpaper() {
  wine reg query "$desktop_key" /v Wallpaper 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Wallpaper  *REG_SZ  *//p'
}

pictures() {
  find "$folder" -maxdepth 1 -name '*.bmp' 2>/dev/null | wc -l
}

# A fingerprint of what the desktop shows.
desktop_shown() {
  "$IM_CONVERT" "$(screenshot shown)" -crop "${width}x${height}+0+0" ppm:- | md5sum
}

# update NAME MOON - "/w once", then the picture and the desktop checked;
# $picture is its Windows path.
update() {
  local name=$1 moon=$2 from until file shot before="" deadline
  [ "$style" = realistic ] && before=$(desktop_shown)
  from=$(date +%s)
  wine_start once "$scr" /w once
  wait_exit "$once" 120
  until=$(date +%s)
  [ "$EXIT_CODE" = 0 ] || fail "$name: \"/w once\" exited $EXIT_CODE, expected 0"
  [ "$EXIT_CODE" != running ] || stop "$once"
  picture=$(wallpaper)
  file=$(winepath -u "$picture" 2>/dev/null)
  if [ -z "$picture" ] || [ ! -f "$file" ]; then
    fail "$name: the Wallpaper value (${picture:-none}) names no picture"
    return
  fi
  case $file in "$folder"/*) ;; *) fail "$name: the picture $file is not in $folder" ;; esac
  # The desktop draws the new picture in its own time. (On the 8-bit screen
  # Wine shows a picture of more colours as it can, and only the picture is
  # checked.)
  if [ "$style" = realistic ]; then
    deadline=$(($(date +%s) + 20))
    while [ "$(desktop_shown)" = "$before" ] && [ "$(date +%s)" -le "$deadline" ]; do sleep 0.2; done
    sleep 0.5
  fi
  shot=$(screenshot "$name")
  "$IM_CONVERT" "$shot" -depth 8 "$SESSION_DIR/$name.ppm"
  run_check "$SESSION_DIR/$name.txt" "$probe" picture "$(windows_path "$SESSION_DIR/$name.ppm")" \
    "$picture" "$from" "$until" "$style" "$moon" || fail "$name: the picture's checks failed"
  tr -d '\r' <"$SESSION_DIR/$name.txt" | sed "s/^/$name: /"
}

# Two monitors' maps in one picture, each at its own size.
run_check "$SESSION_DIR/compose.txt" "$probe" compose "$style" || fail "the picture over two monitors"
tr -d '\r' <"$SESSION_DIR/compose.txt" | sed "s/^/compose: /"

# With ShowMoon absent the Moon is drawn; with 0 it is not.
update first moon
first=$picture
[ "$(pictures)" = 1 ] || fail "after the first update: $(pictures) pictures"
wine reg add "$settings_key" /v ShowMoon /t REG_DWORD /d 0 /f >/dev/null 2>&1
update second nomoon
second=$picture
[ "$second" != "$first" ] || fail "the second update wrote no new picture"
[ -f "$(winepath -u "$first")" ] || fail "the second update removed the picture before it"
[ "$(pictures)" = 2 ] || fail "after the second update: $(pictures) pictures"
[ "$style" = classic ] && finish

# The third update removes the first, and a stale temporary file.
stale="$folder/desktop.946684800000.bmp.tmp"  # the year 2000's
touch -d '2 hours ago' "$stale"
update third nomoon
third=$picture
[ "$third" != "$second" ] || fail "the third update wrote no new picture"
[ ! -e "$(winepath -u "$first")" ] || fail "the third update kept the oldest picture"
[ -f "$(winepath -u "$second")" ] || fail "the third update removed the picture before it"
[ "$(pictures)" = 2 ] || fail "after the third update: $(pictures) pictures"
[ ! -e "$stale" ] || fail "a temporary file two hours old was kept"

# A folder that cannot be made: a file of its name.
mv "$folder" "$folder.away"
echo "not a folder" >"$folder"
wine "$scr" /w once >/dev/null 2>"$SESSION_DIR/unwritable.err"
code=$?
[ "$code" = 1 ] || fail "with no folder to write to: exit $code, expected 1"
grep -q 'cannot be made' "$SESSION_DIR/unwritable.err" ||
  fail "with no folder to write to: no line said so ($(tr -d '\r' <"$SESSION_DIR/unwritable.err"))"
[ "$(wallpaper)" = "$third" ] || fail "with no folder to write to, the Wallpaper value changed to $(wallpaper)"
rm -f "$folder"
mv "$folder.away" "$folder"

# picture_list - the folder's pictures with their sizes, oldest first.
picture_list() {
  local file
  for file in $(ls -tr "$folder" 2>/dev/null); do
    printf '%s %s; ' "$file" "$(identify -format '%wx%h' "$folder/$file" 2>/dev/null || echo unreadable)"
  done
}

# wait_new_wallpaper OLD WHAT [SIZE] - waits for the Wallpaper value to leave
# OLD and, with SIZE (WxH), to name a picture of that size.
wait_new_wallpaper() {
  local deadline=$(($(date +%s) + 90)) now size
  while :; do
    now=$(wallpaper)
    if [ "$now" != "$1" ]; then
      [ -z "${3:-}" ] && return
      size=$(identify -format '%wx%h' "$(winepath -u "$now" 2>/dev/null)" 2>/dev/null)
      [ "$size" = "$3" ] && return
    fi
    if [ "$(date +%s)" -gt "$deadline" ]; then
      fail "$2: no new wallpaper${3:+ of $3} within 90 s; the value names ${now:-nothing}${size:+ ($size)}; the pictures: $(picture_list)"
      return
    fi
    sleep 0.2
  done
}

# The service: one instance; an update after a resume and after the display
# changes; the end of the session ends it.
wine_start service "$scr" /w
wine "$probe" service present || fail "no service window after /w"
wait_new_wallpaper "$third" "the service's first update"
started=$(wallpaper)
wine_start second_service "$scr" /w
wait_exit "$second_service" 60
[ "$EXIT_CODE" = 0 ] || fail "a second /w: exit $EXIT_CODE, expected 0 at once"
[ "$EXIT_CODE" != running ] || stop "$second_service"
kill -0 "$service" 2>/dev/null || fail "the first service ended when a second /w started"

wine "$probe" service resume || fail "the service did not take the resume"
wait_new_wallpaper "$started" "after a resume"
resumed=$(wallpaper)
wine "$probe" resize 1024 768 || fail "the display's size could not be changed"
# The system may tell of the change more than once, and the first update
# may still see the old size; a picture of the new size must follow.
wait_new_wallpaper "$resumed" "after the display changed to 1024x768" 1024x768
[ "$(pictures)" = 2 ] || fail "while the service runs: $(pictures) pictures"

wine "$probe" service endsession || fail "the end of the session was refused"
wait_exit "$service" 60
[ "$EXIT_CODE" = 0 ] || fail "at the end of the session: exit $EXIT_CODE, expected 0"
[ "$EXIT_CODE" != running ] || stop "$service"
wine "$probe" service absent || fail "the service's window stayed after the session ended"

# WM_CLOSE ends it too.
wine_start service "$scr" /w
wine "$probe" service present || fail "no service window after /w, the second time"
wine "$probe" service close || fail "WM_CLOSE could not be posted"
wait_exit "$service" 60
[ "$EXIT_CODE" = 0 ] || fail "on WM_CLOSE: exit $EXIT_CODE, expected 0"
[ "$EXIT_CODE" != running ] || stop "$service"

stop "$keeper"
finish
