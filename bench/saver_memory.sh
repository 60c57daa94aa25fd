#!/usr/bin/env bash
# saver_memory.sh [TERRALUME] [STYLE] [RELAYOUTS] - the resident memory of
# the Linux saver, measured for real: an Xvfb screen of 3840x2160 at 24 bits,
# the saver full screen in its root window (as XScreenSaver runs it) in style
# STYLE (default realistic), and after each of RELAYOUTS relayouts (default
# 3; the first comes two seconds after the start, then one a minute) the
# process's VmRSS and VmHWM from /proc. Needs xvfb-run.
set -euo pipefail
program=$(realpath "${1:-"$(dirname "$0")/../build/native/bin/terralume"}")
style=${2:-realistic}
relayouts=${3:-3}
home=$(mktemp -d /tmp/terralume-memory.XXXXXX)
trap 'rm -rf "$home"' EXIT
cat >"$home/measure.sh" <<INNER
#!/usr/bin/env bash
"$program" --root --style "$style" &
pid=\$!
sleep 4
for ((k = 1; k <= $relayouts; k++)); do
  if [ "\$k" -gt 1 ]; then
    now=\$(date +%s)
    sleep \$((60 - now % 60 + 3))  # just after the next minute's relayout
  fi
  printf 'after relayout %d: %s, %s\n' "\$k" \\
    "\$(awk '/^VmRSS/ {printf "VmRSS %.1f MB", \$2 / 1024}' /proc/\$pid/status)" \\
    "\$(awk '/^VmHWM/ {printf "VmHWM %.1f MB", \$2 / 1024}' /proc/\$pid/status)"
done
kill -TERM \$pid
wait \$pid
INNER
HOME=$home XDG_CONFIG_HOME=$home/config TZ=UTC xvfb-run -a -s "-screen 0 3840x2160x24" bash "$home/measure.sh"
