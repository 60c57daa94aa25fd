#!/usr/bin/env bash
# wallpaper_wine.sh [BIN] [SIZE] [MINUTES] - what "terralume.scr /w" costs
# under Wine on Xvfb: the service runs on a virtual desktop of SIZE (default
# 1920x1080) for MINUTES (default 11: the first update and two regular ones),
# and every 15 s the figures are read:
#
#   working set   the service's working set and its peak, as Windows reports
#                 them (GetProcessMemoryInfo, read by wallpaper_probe), and
#                 the Unix process's resident set (VmRSS) beside them;
#   processor     the processor time the service's process has used, all
#                 its threads (from /proc: Wine's GetProcessTimes of another
#                 process is not reliable), and its threads' voluntary
#                 context switches (its wake-ups);
#   updates       the moments the Wallpaper value changed.
#
# For scale, the resident set of a Wine program that only waits (the probe
# that keeps the desktop open) is printed too: Wine's own share.
#
# Then a summary: the working set between updates (samples at least 20 s
# after an update began), the processor time of each update, and the
# processor share and wake-ups between updates. BIN is the Windows build's
# bin folder (default build/windows/bin). Run it on a quiet machine; it
# leaves nothing behind.
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/windows/bin}
size=${2:-1920x1080}
minutes=${3:-11}
bin=$(cd "$bin" && pwd) || exit 2
[ -f "$bin/terralume.scr" ] && [ -f "$bin/wallpaper_probe.exe" ] ||
  { echo "no terralume.scr and wallpaper_probe.exe in $bin" >&2; exit 2; }
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "SIZE is WIDTHxHEIGHT, not $size" >&2; exit 2; }
[[ $minutes =~ ^[0-9]+$ ]] || { echo "MINUTES is a whole number, not $minutes" >&2; exit 2; }

if [ -z "${TERRALUME_BENCH_INNER:-}" ]; then
  prefix=$(mktemp -d /tmp/terralume-bench.XXXXXX)
  trap 'rm -rf "$prefix"' EXIT
  TERRALUME_BENCH_INNER=1 WINEPREFIX=$prefix/wine \
    xvfb-run -a -s "-screen 0 ${size}x24" bash "$0" "$bin" "$size" "$minutes"
  exit $?
fi

. "$here/../tests/platform/win32/wine_session.sh"
scr=$bin/terralume.scr
probe=$bin/wallpaper_probe.exe
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d bench /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v bench /d "$size" /f >/dev/null 2>&1
wine_start keeper "$probe" idle
wait_window "bench - Wine desktop" 90 >/dev/null

wallpaper() {
  wine reg query 'HKCU\Control Panel\Desktop' /v Wallpaper 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Wallpaper  *REG_SZ  *//p'
}
# The processor time of a process, all its threads, in milliseconds.
ticks_per_second=$(getconf CLK_TCK)
cpu_ms() {
  awk -v hz="$ticks_per_second" '{sub(/^.*\) /, ""); print int(($12 + $13) * 1000 / hz)}' /proc/"$1"/stat 2>/dev/null
}
# The voluntary context switches of all the process's threads.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {s += $2} END {print s + 0}'
}

wine reg delete 'HKCU\Control Panel\Desktop' /v Wallpaper /f >/dev/null 2>&1
floor=$(awk '/^VmRSS/ {print $2}' /proc/"$keeper"/status 2>/dev/null)
start=$(date +%s)
wine_start service "$scr" /w
wine "$probe" service present >/dev/null || { echo "the service did not start" >&2; exit 1; }
samples=$SESSION_DIR/samples
last=""
echo "   s  working_set_kb  peak_kb  vmrss_kb  cpu_ms  switches  update"
end=$((start + minutes * 60))
while [ "$(date +%s)" -lt "$end" ]; do
  now=$(($(date +%s) - start))
  current=$(wallpaper)
  changed=-
  if [ "$current" != "$last" ]; then
    changed=new
    last=$current
  fi
  read -r _ ws _ peak < <(wine "$probe" usage | tr -d '\r')
  cpu=$(cpu_ms "$service")
  rss=$(awk '/^VmRSS/ {print $2}' /proc/"$service"/status 2>/dev/null)
  sw=$(switches "$service")
  printf '%4d  %14s  %7s  %8s  %6s  %8s  %s\n' "$now" "$ws" "$peak" "$rss" "$cpu" "$sw" "$changed" |
    tee -a "$samples"
  sleep 15
done
wine "$probe" service close >/dev/null
wait_exit "$service" 30
echo "desktop ${size}; a Wine program that only waits: resident set ${floor} kB"

# Updates begin at the samples marked "new" (give or take 15 s); a sample
# is between updates when it is at least 20 s after the last one began and
# the next sample shows no new update.
awk '
  { t[NR] = $1; ws[NR] = $2; peak[NR] = $3; rss[NR] = $4; cpu[NR] = $5; sw[NR] = $6; upd[NR] = ($7 == "new") }
  END {
    lastUpdate = -1e9; n = 0
    for (i = 1; i <= NR; i++) {
      if (upd[i]) lastUpdate = t[i]
      quiet[i] = (t[i] - lastUpdate >= 20) && !(i < NR && upd[i + 1])
      if (quiet[i]) { n++; if (ws[i] > maxWs) maxWs = ws[i]; if (rss[i] > maxRss) maxRss = rss[i] }
      if (peak[i] > maxPeak) maxPeak = peak[i]
    }
    printf "working set between updates: at most %.1f MB (%d samples); Unix resident set at most %.1f MB\n",
           maxWs / 1024, n, maxRss / 1024
    printf "peak working set (during an update): %.1f MB\n", maxPeak / 1024
    idleCpu = 0; idleTime = 0; idleSw = 0
    for (i = 2; i <= NR; i++) {
      if (quiet[i - 1] && quiet[i]) {
        idleCpu += cpu[i] - cpu[i - 1]; idleTime += t[i] - t[i - 1]; idleSw += sw[i] - sw[i - 1]
      } else if (upd[i] || upd[i - 1]) {
        printf "processor time from %d s to %d s (an update): %d ms\n", t[i - 1], t[i], cpu[i] - cpu[i - 1]
      }
    }
    if (idleTime > 0)
      printf "between updates: %d ms of processor time in %d s (%.3f%% of one core), %.1f wake-ups a minute\n",
             idleCpu, idleTime, 100 * idleCpu / (idleTime * 1000), 60 * idleSw / idleTime
  }' "$samples"
stop "$keeper"
exit 0
