#!/usr/bin/env bash
# same_frame_test.sh TERRALUME FRAME_FILE - one frame on both homes: the
# realistic whole map that the Linux program renders (TERRALUME, the native
# build's, to a PNG) and the one the Windows backend draws under Wine
# (frame_file) agree within the difference of their JPEG decoders. Frames of
# the pictures' own size, and stretched and turned with the twilight lines.
# Exits 77 (skipped) when the Linux program has not been built.
native=$1
frame=$2
[ -x "$native" ] || { echo "no Linux program at $native: build the native preset first"; exit 77; }
. "$(dirname "$0")/wine_session.sh"

# frame NAME UNIX SIZE CENTRE LINES - both renders and their comparison.
frame() {
  local name=$1 unix=$2 size=$3 centre=$4 lines=$5 utc linux windows stats
  local width=${size%x*} height=${size#*x}
  utc=$(date -u -d "@$unix" +%Y-%m-%dT%H:%M:%SZ)
  linux="$SESSION_DIR/$name-linux.png"
  windows="$SESSION_DIR/$name-windows.ppm"
  local extra=()
  [ "$lines" = 1 ] && extra=(--twilight-lines)
  XDG_CONFIG_HOME=/nonexistent/config TZ=UTC "$native" render --style realistic --fill --no-moon \
    --time "$utc" --size "$size" --centre "$centre" "${extra[@]}" -o "$linux" ||
    { fail "$name: the Linux render failed"; return; }
  wine_start frame_pid "$frame" "$unix" "$width" "$height" "$centre" "$lines" "$(windows_path "$windows")"
  wait_exit "$frame_pid" 120
  [ "$EXIT_CODE" = 0 ] || { fail "$name: frame_file exit $EXIT_CODE"; return; }
  # The mean difference per channel (0..255), and the share of pixels with
  # a channel more than 12 levels off.
  stats=$("$IM_CONVERT" "$linux" "$windows" -compose difference -composite -depth 8 \
            -format '%[fx:mean*255] %[fx:maxima*255]' info: 2>/dev/null)
  far=$("$IM_CONVERT" "$linux" "$windows" -compose difference -composite -separate \
          -evaluate-sequence max -threshold 4.7% -format '%[fx:mean]' info: 2>/dev/null)
  read -r mean largest <<<"$stats"
  echo "$name: mean difference $mean levels, largest $largest, share more than 12 off $far"
  awk -v m="$mean" -v f="$far" 'BEGIN { exit !(m < 1.0 && f < 0.002) }' ||
    fail "$name: the two homes differ by more than their decoders do"
}

frame own-size 1150891230 2048x1024 0 0
frame stretched 1166724000 1000x600 -120.5 1
finish
