#!/usr/bin/env bash
# docs/screenshots.sh - remakes the README's three pictures with the real
# programs, from the builds of both presets:
#   terralume-linux.png      `terralume render --style realistic`, one frame
#                            at a fixed time: the realistic style
#   terralume-wine.png       terralume.scr /s under Wine on Xvfb, the screen a
#                            few seconds after it starts (the clock now): the
#                            classic style
#   terralume-wallpaper.png  `terralume wallpaper --once` on an X11 desktop of
#                            two monitors, 1920x1080 and 1280x1024 side by
#                            side (Xorg's dummy driver), each monitor's part of
#                            the root window framed as a screen
# Needs xvfb-run, wine, imagemagick and Xorg's dummy driver (.ci/deps test
# installs them); Xorg runs as root, so the script does.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "docs/screenshots.sh: run it as root (Xorg's dummy driver)" >&2; exit 1; }
size=720x405
export TZ=${TZ:-Europe/Berlin} LC_TIME=C
terralume=$PWD/build/native/bin/terralume
convert=$(command -v convert-im6.q16 || command -v convert)
import=$(command -v import-im6.q16 || command -v import)

work=$(mktemp -d)
xorg=
trap '[ -n "$xorg" ] && kill "$xorg" 2>/dev/null; rm -rf "$work"' EXIT

# The realistic style, as render draws it (no settings file of the user's).
env XDG_CONFIG_HOME="$work/config" "$terralume" render --size "$size" --style realistic \
    --time 2026-06-21T16:30:00Z --seed 15 -o docs/terralume-linux.png

# The classic style: the Windows saver under Wine.
cat >"$work/shot.sh" <<'SHOT'
set -eu
export WINEDEBUG=-all
wine wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w || true
wine "$1" /s >/dev/null 2>&1 &
saver=$!
sleep 6
"$3" -window root "$2"
kill "$saver" 2>/dev/null || true
wineserver -k || true
SHOT
WINEPREFIX=$work/prefix xvfb-run -a -s "-screen 0 ${size}x24" \
    bash "$work/shot.sh" build/windows/bin/terralume.scr "$work/wine.png" "$import"
"$convert" "$work/wine.png" -strip docs/terralume-wine.png

# The wallpaper on two monitors: Xorg of the dummy driver (the tests' own
# helper), the monitors set with RandR, one update by the X11 setter.
. tests/lib/checks.sh
. tests/lib/xorg_dummy.sh
xorg_dummy_start "$work" 60 2>/dev/null  # its probes of the lock file are noise
xrandr --fb 3200x1080 --output DUMMY0 --mode 1920x1080
xrandr --setmonitor L 1920/508x1080/286+0+0 DUMMY0
xrandr --setmonitor R 1280/338x1024/270+1920+0 none
env XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    "$terralume" wallpaper --once --setter x11
"$import" -window root "$work/desktop.png"
xorg_dummy_stop
# Each monitor framed as a screen, side by side on their bottom edges.
"$convert" \
    \( "$work/desktop.png" -crop 1920x1080+0+0 +repage -bordercolor '#2b2b2b' -border 24 \) \
    \( -size 32x1 xc:none \) \( "$work/desktop.png" -crop 1280x1024+1920+0 +repage \
       -bordercolor '#2b2b2b' -border 24 \) \
    -background none -gravity south +append \
    -resize 960x -depth 8 -strip docs/terralume-wallpaper.png
ls -l docs/terralume-linux.png docs/terralume-wine.png docs/terralume-wallpaper.png
