# wine_session.sh - sourced by the Windows host tests: a Wine prefix of the
# test's own on the X server that xvfb-run started, programs in the
# background, windows found by title, mouse and keys, screenshots and pixels.
#
# The caller sets WINEPREFIX (a folder in the build tree, made on first use)
# and runs under `xvfb-run -a`. Everything started here is ended when the
# test script exits, and the session's folder in /tmp goes with it.
set -u

: "${DISPLAY:?run the test under xvfb-run -a}"
: "${WINEPREFIX:?set WINEPREFIX to a folder for this test}"
export WINEPREFIX
export WINEDEBUG=-all

# imagemagick's own names: `convert` may be a stand-in on these machines.
IM_IMPORT=$(command -v import-im6.q16 || command -v import)
IM_CONVERT=$(command -v convert-im6.q16 || command -v convert)

SESSION_PIDS=()
# In /tmp itself, not $TMPDIR: Wine's server socket goes in here, and a
# socket's path has room for about 100 bytes.
SESSION_DIR=$(mktemp -d /tmp/terralume-wine.XXXXXX)
SESSION_FAILURES=0
# Debian's Wine makes its server's folder (wine-XXXXXX, holding the socket)
# in TMPDIR and writes its name into the prefix's file "wineserver"; it is
# never removed. Inside the session's folder it goes when the session does.
export TMPDIR=$SESSION_DIR

session_end() {
  local pid
  for pid in "${SESSION_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -f "$WINEPREFIX/wineserver"
  rm -rf "$SESSION_DIR"
}
trap session_end EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

fail() {
  echo "FAIL: $*" >&2
  SESSION_FAILURES=$((SESSION_FAILURES + 1))
}

# Whether the session's Wine server still runs: its working folder is its
# socket's folder, inside the session's.
session_server_state() {
  local dir
  for dir in /proc/[0-9]*; do
    [ "$(cat "$dir/comm" 2>/dev/null)" = wineserver64 ] || [ "$(cat "$dir/comm" 2>/dev/null)" = wineserver ] || continue
    case $(readlink "$dir/cwd" 2>/dev/null) in
      "$SESSION_DIR"/*) echo "running (pid ${dir#/proc/})"; return ;;
    esac
  done
  echo "not running"
}

# Ends the test: 0 when nothing failed.
finish() {
  if [ "$SESSION_FAILURES" -ne 0 ]; then
    if [ -s "$SESSION_DIR/wine.log" ]; then
      echo "what the programs printed (last 20 lines):" >&2
      tr -d '\r' <"$SESSION_DIR/wine.log" | tail -n 20 >&2
    fi
    echo "the session's Wine server: $(session_server_state)" >&2
    echo "$SESSION_FAILURES check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# The session's one Wine server, started before any program and kept until
# the session ends (-p): every program of the session connects to a server
# that is up. Programs started on their own would each start a server when
# none runs, or reach one that is shutting down after the last program
# ended, and under load either can fail the program before it runs.
wine_server() {
  mkdir -p "$WINEPREFIX"
  # The name of an earlier session's server folder, which is gone.
  rm -f "$WINEPREFIX/wineserver"
  wineserver -p || { echo "FAIL: wineserver -p did not start" >&2; exit 1; }
}

# wine_template DIR: makes the build tree's template prefix DIR, once, under
# a lock (the tests start side by side). There is no window manager on the X
# server, so Wine is told to manage its windows itself: otherwise it waits
# two seconds for a window manager's answer whenever a full-screen window is
# hidden. The server that made the prefix is ended, so the registry is on
# disk before the prefix is marked ready.
wine_template() {
  local template=$1
  (
    flock 9
    [ -f "$template/.terralume-ready" ] && exit 0
    rm -rf "$template"
    mkdir -p "$template"
    export WINEPREFIX=$template
    wineserver -p || exit 1
    wine wineboot -i >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -k >/dev/null 2>&1 || true
    timeout 120 wineserver -w || true
    rm -f "$template/wineserver"
    touch "$template/.terralume-ready"
  ) 9>"$template.lock"
}

# The test's prefix, made once per test folder, then the session's server.
# Making a prefix takes most of a minute on a busy machine and 700 MB, nearly
# all of it Wine's own programs and libraries under drive_c/windows, which no
# test writes. So each test's prefix is a copy of the build tree's template
# with drive_c/windows hard linked: the registry files are copies (Wine
# replaces them by renaming anyway), and so is everything else.
wine_prefix() {
  if [ ! -f "$WINEPREFIX/.terralume-ready" ]; then
    local template entry
    template=$(dirname "$WINEPREFIX")/wineprefix-template
    wine_template "$template" || { echo "FAIL: the template Wine prefix $template could not be made" >&2; exit 1; }
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX/drive_c"
    for entry in "$template"/* "$template"/.[!.]*; do
      [ -e "$entry" ] || [ -L "$entry" ] || continue
      case ${entry##*/} in drive_c | .terralume-ready) continue ;; esac
      cp -a "$entry" "$WINEPREFIX/"
    done
    for entry in "$template"/drive_c/* "$template"/drive_c/.[!.]*; do
      [ -e "$entry" ] || [ -L "$entry" ] || continue
      if [ "${entry##*/}" = windows ]; then cp -al "$entry" "$WINEPREFIX/drive_c/"
      else cp -a "$entry" "$WINEPREFIX/drive_c/"; fi
    done
    touch "$WINEPREFIX/.terralume-ready"
  fi
  wine_server
}

# wine_start VAR PROGRAM ARGS... - starts a Windows program in the background;
# VAR gets its process id (its exit code comes from wait_exit).
wine_start() {
  local var=$1
  shift
  local line="$*"
  echo "== $(date +%T) wine ${line:0:200}" >>"$SESSION_DIR/wine.log"
  wine "$@" >>"$SESSION_DIR/wine.log" 2>&1 &
  SESSION_PIDS+=("$!")
  printf -v "$var" '%s' "$!"
}

# wait_exit PID SECONDS - waits for a program started by wine_start and sets
# EXIT_CODE to its exit code (0-255, so -1 is 255), or to "running" when it
# did not end in time. Not in a $(...): the program is this shell's child.
#
# The loop forks nothing (builtins only, and a read that times out on a FIFO
# nobody writes as its pause). A loop that forks a process every few
# milliseconds may, once the program has ended, be given the program's pid
# again for one of them: the shell then forgets the ended program's status
# and `wait` says 127.
mkfifo "$SESSION_DIR/pause"
exec {SESSION_PAUSE}<>"$SESSION_DIR/pause"
wait_exit() {
  local pid=$1 deadline
  deadline=$((${EPOCHREALTIME/./} + $2 * 1000000))
  while kill -0 "$pid" 2>/dev/null; do
    if [ "${EPOCHREALTIME/./}" -gt "$deadline" ]; then
      EXIT_CODE=running
      return
    fi
    read -r -t 0.02 -u "$SESSION_PAUSE" _ || true
  done
  EXIT_CODE=0
  wait "$pid" || EXIT_CODE=$?
}

# visible_windows - the titles of the visible X windows, for a failure's
# line: what was there instead.
visible_windows() {
  local id names=()
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    names+=("\"$(xdotool getwindowname "$id" 2>/dev/null)\"")
  done
  [ ${#names[@]} -gt 0 ] && echo "${names[*]}" || echo "none"
}

# wait_window TITLE SECONDS - the X window whose title is exactly TITLE,
# once it shows; prints its id. When none came in time it prints nothing,
# and says on standard error which windows were visible instead.
wait_window() {
  local deadline id
  deadline=$(($(date +%s) + $2))
  while [ "$(date +%s)" -le "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return
    fi
    sleep 0.05
  done
  echo "no window \"$1\" within $2 s; visible: $(visible_windows)" >&2
}

# wait_until SECONDS COMMAND... - polls COMMAND until it succeeds; status 1
# when it did not within SECONDS. The caller's checks then say what there was.
wait_until() {
  local deadline=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -le "$deadline" ] || return 1
    sleep 0.1
  done
}

# count_windows TITLE - how many visible X windows have exactly that title.
count_windows() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l
}

# program_state PID - "still running", or "it ended with status N", for a
# failure's line about a program started by wine_start.
program_state() {
  if kill -0 "$1" 2>/dev/null; then
    echo "still running"
  else
    local code=0
    wait "$1" || code=$?
    echo "it ended with status $code"
  fi
}

# window_geometry ID - prints "X Y WIDTH HEIGHT" of an X window.
window_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF}
    END {print x, y, w, h}'
}

screen_size() {
  xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}'
}

# screenshot NAME - the whole screen as $SESSION_DIR/NAME.png; prints the path.
# With TERRALUME_SHOTS set to a folder, a copy is kept there. On an 8-bit
# screen Wine's windows have a colormap of their own, which no window manager
# installs here: each window is then read through its own colormap.
screenshot() {
  local file="$SESSION_DIR/$1.png" through=()
  [ "$(xwininfo -root | awk '/Depth:/ {print $NF}')" -gt 8 ] || through=(-descend)
  "$IM_IMPORT" -window root "${through[@]}" "$file"
  if [ -n "${TERRALUME_SHOTS:-}" ]; then
    mkdir -p "$TERRALUME_SHOTS" && cp "$file" "$TERRALUME_SHOTS/"
  fi
  echo "$file"
}

# map_drawn FILE - whether a screenshot shows the full-screen saver with its
# map: the black window hides the white root, and a fiftieth of the screen or
# more is not black (on an 8-bit screen much of the night side shows black).
map_drawn() {
  [ "$("$IM_CONVERT" "$1" -fill white +opaque black -format '%[fx:mean > 0.02]' info:)" = 1 ] &&
    [ "$("$IM_CONVERT" "$1" -fill black +opaque white -format '%[fx:mean < 0.2]' info:)" = 1 ]
}

# shows_map NAME - a new screenshot NAME shows the map (map_drawn).
shows_map() {
  map_drawn "$(screenshot "$1")"
}

# map_box FILE - where a screenshot is not black ("WxH+X+Y"): the map and
# its status line, which move together at every relayout.
map_box() {
  "$IM_CONVERT" "$1" -format '%@' info: 2>/dev/null
}

# frame_shot NAME STARTED - a screenshot of one frame of the full-screen
# saver started at STARTED (UTC seconds), and the times that bound it:
# SHOT, the file; SHOT_TIME, just after it was taken; SHOT_FROM, just before
# the last screenshot that showed anything else (no map yet, or the map at
# another place), or STARTED. The frame was drawn between the two, however
# late the saver's timer came: the screenshots go on until two in a row show
# the map at the same place. Status 1 when none did within 90 s; then
# SHOT_SEEN says what the last screenshot showed.
frame_shot() {
  local name=$1 before after file box previous=unset previous_before=$2 deadline
  SHOT_FROM=$2
  deadline=$(($(date +%s) + 90))
  while [ "$(date +%s)" -le "$deadline" ]; do
    before=$EPOCHREALTIME
    file=$(screenshot "$name")
    after=$EPOCHREALTIME
    box="no map"
    map_drawn "$file" && box=$(map_box "$file")
    if [ "$box" != "$previous" ]; then
      SHOT_FROM=$previous_before
    elif [ "$box" != "no map" ]; then
      SHOT=$file SHOT_TIME=$after
      return 0
    fi
    previous=$box previous_before=$before
    sleep 0.2
  done
  SHOT_SEEN="$box; visible windows: $(visible_windows)"
  return 1
}

# run_check OUT CHECK ARGS... - runs the screenshot checker, its lines in OUT.
run_check() {
  local out=$1
  shift
  wine "$@" >"$out" 2>&1
}

# pixel FILE X Y - prints the pixel's "R G B", 0-255 each.
pixel() {
  "$IM_CONVERT" "$1" -crop "1x1+$2+$3" -depth 8 txt:- |
    sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

# expect_pixel FILE X Y "R G B" WHAT - a failure unless the pixel is exactly that.
expect_pixel() {
  local got
  got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$5: pixel ($2,$3) is ($got), expected ($4)"
}

# expect_not_pixel FILE X Y "R G B" WHAT - a failure when the pixel is that colour.
expect_not_pixel() {
  local got
  got=$(pixel "$1" "$2" "$3")
  [ "$got" != "$4" ] || fail "$5: pixel ($2,$3) is ($got)"
}

# The pointer, and moves relative to it.
pointer_at() {
  xdotool mousemove "$1" "$2"
}
pointer_by() {
  xdotool mousemove_relative -- "$1" "$2"
}

# window_title ID - an X window's title, or "?".
window_title() {
  xdotool getwindowname "$1" 2>/dev/null || echo "?"
}

# press WINDOW KEYS... - keys for an X window once it has the input focus:
# keys sent before then go to whichever window has it. With no window
# manager Wine gives the focus to the window it activates, itself; xdotool's
# keys sent to a window without it (key --window) are not taken, nor does
# Wine take a focus set from outside (windowfocus) for an activation. So
# this waits for the focus; when it has not come after 20 s, a click on the
# window's caption activates it, as a user would, and the wait goes on to
# 90 s in all. Each of these is said, with the window that had the focus.
press() {
  local window=$1 start focus waited clicked=no
  shift
  start=$(date +%s)
  while focus=$(xdotool getwindowfocus 2>/dev/null); [ "$focus" != "$window" ]; do
    waited=$(($(date +%s) - start))
    if [ "$waited" -ge 90 ]; then
      fail "window $window (\"$(window_title "$window")\") never had the focus for: $*; it stayed with window ${focus:-none} (\"$(window_title "$focus")\")"
      return
    fi
    if [ "$clicked" = no ] && [ "$waited" -ge 20 ]; then
      echo "note: after 20 s window $window (\"$(window_title "$window")\") had not the focus, window ${focus:-none} (\"$(window_title "$focus")\") had; a click on its caption" >&2
      read -r cx cy cw _ < <(window_geometry "$window")
      xdotool mousemove $((cx + cw / 2)) $((cy + 6)) click 1
      clicked=yes
    fi
    sleep 0.05
  done
  xdotool key "$@"
}

# stop PID - ends a program that outlived its check, so it cannot upset the
# checks after it.
stop() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# A Windows path for a Unix one (Wine's Z: drive is the Unix root).
windows_path() {
  printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"
}

wine_prefix
