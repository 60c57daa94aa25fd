#!/usr/bin/env bash
# docs/screenshots.sh - remakes the README's pictures with the real
# programs, from the builds of both presets:
#   terralume-realistic.png  `terralume render --style realistic --fill`, the
#                        whole map in the realistic style at a fixed time
#   terralume-linux.png  `terralume render`, one frame at a fixed time
#   terralume-wine.png   terralume.scr /s under Wine on Xvfb, the screen a few
#                        seconds after it starts (the clock now)
# Needs xvfb-run, wine and imagemagick (.ci/deps test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
size=720x405
export TZ=${TZ:-Europe/Berlin} LC_TIME=C

build/native/bin/terralume render --style realistic --fill --size 720x360 \
    --time 2026-09-22T21:00:00Z -o docs/terralume-realistic.png
build/native/bin/terralume render --size "$size" --time 2026-06-21T16:30:00Z --seed 15 \
    -o docs/terralume-linux.png

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/shot.sh" <<'SHOT'
set -eu
export WINEDEBUG=-all
wine wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w || true
wine "$1" /s >/dev/null 2>&1 &
saver=$!
sleep 6
"$(command -v import-im6.q16 || command -v import)" -window root "$2"
kill "$saver" 2>/dev/null || true
wineserver -k || true
SHOT
WINEPREFIX=$work/prefix xvfb-run -a -s "-screen 0 ${size}x24" \
    bash "$work/shot.sh" build/windows/bin/terralume.scr "$work/wine.png"
"$(command -v convert-im6.q16 || command -v convert)" "$work/wine.png" -strip docs/terralume-wine.png
ls -l docs/terralume-realistic.png docs/terralume-linux.png docs/terralume-wine.png
