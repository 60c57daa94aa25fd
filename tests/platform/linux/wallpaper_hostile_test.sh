#!/usr/bin/env bash
# wallpaper_hostile_test.sh TERRALUME - `terralume wallpaper` with a
# --setter command (no desktop needed) against what a hostile or broken
# machine gives it:
#   - messages: a relative HOME is said to be ignored;
#   - planted links: pictures' names in the cache that are links to a file
#     elsewhere; that file is never written, and the picture handed over is
#     a file of its own; a cache folder that others may write in, or (as
#     root) another user's, is refused in one line;
#   - children's signal state: a setter runs with nothing blocked or
#     ignored of HUP, INT, TERM and PIPE, in a process group of its own;
#   - stops: SIGTERM while a setter and its children run ends the service
#     and that group well before the setter's one-minute limit;
#   - bounds: a setter that writes without end leaves a few KB in the log;
#   - the lock: a link planted at the lock's path is said, and a second
#     service still finds the first;
#   - the X server killed and started again: the service keeps as many
#     sockets as before.
#
# Every wait is for the event itself (a file written, a process there or
# gone) with a limit only a fault reaches on a busy machine: Limit seconds.
set -uo pipefail

terralume=$1
lib=$(dirname "$(realpath "$0")")/../../lib
. "$lib/checks.sh"
Limit=60

work=$(mktemp -d /tmp/terralume-hostile.XXXXXX)
service=
xvfb=
cleanup() {
    [ -n "$service" ] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    pkill -KILL -f '^sleep 987.654$' 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

mkdir -p -m 700 "$work/home" "$work/run"
run_env=(HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin LANG=C.UTF-8)
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!name:-}" ] && run_env+=("$name=${!name}")
done
run() { env -i "${run_env[@]}" "$@"; }
cache=$work/home/.cache/terralume/wallpaper
lines() { wc -l <"$1" | tr -d ' '; }

# A setter that records what it was given and how it runs.
cat >"$work/record.sh" <<'SH'
#!/bin/sh
log=$(dirname "$0")/record.log
{
    echo "path $1"
    [ -f "$1" ] && [ ! -L "$1" ] && echo "plain yes"
    # Read by the shell itself: a shell blocks every signal while it forks.
    while read -r key value; do
        case $key in SigBlk:|SigIgn:) echo "${key%:} $value" ;; esac
    done </proc/$$/status
    echo "pgid $(ps -o pgid= -p $$ | tr -d ' ') pid $$"
} >>"$log"
SH
chmod 755 "$work/record.sh"

# --- Planted links -------------------------------------------------------
mkdir -p -m 700 "$cache"
echo "not a picture" >"$work/elsewhere"
chmod 640 "$work/elsewhere"
# Links under every name an update of the next two minutes can take.
perl -e 'my ($dir, $target, $from) = @ARGV;
         symlink($target, "$dir/desktop." . ($from + $_) . ".png") for 0 .. 120000;' \
    "$cache" "$work/elsewhere" "$(date +%s%3N)"
run "$terralume" wallpaper --once --style classic --setter "$work/record.sh {}" >"$work/out" 2>&1
status=$?
given=$(awk '/^path / { print $2 }' "$work/record.log" | tail -1)
if [ "$status" = 0 ] && [ "$(cat "$work/elsewhere")" = "not a picture" ]; then
    pass "a link planted under a picture's name: the file it points at is left alone"
else
    fail "a link planted under a picture's name: status $status, the file elsewhere now $(file -b "$work/elsewhere")"
    cat "$work/out"
fi
if grep -q "plain yes" "$work/record.log" && [ -f "$given" ] && [ ! -L "$given" ]; then
    pass "the picture handed to the setter is a file of its own, and stays"
else
    fail "the picture handed to the setter is a file of its own, and stays ($given: $(stat -c %F "$given" 2>&1))"
fi
rm -rf "$cache"
mkdir -p -m 700 "$cache"

# A cache folder others may write in, or another user's: one line, status 1.
refused() {
    local what=$1
    run "$terralume" wallpaper --once --style classic --setter "$work/record.sh {}" >"$work/out" 2>&1
    local status=$?
    if [ "$status" = 1 ] && [ "$(lines "$work/out")" = 1 ] && grep -qF "$cache" "$work/out"; then
        pass "a cache folder $what is refused in one line"
    else
        fail "a cache folder $what is refused in one line (status $status: $(head -c 300 "$work/out"))"
    fi
}
chmod 777 "$cache"
refused "that others may write in"
chmod 700 "$cache"
if [ "$(id -u)" = 0 ]; then
    chown nobody "$cache"
    refused "of another user's"
    chown root "$cache"
fi

# A relative HOME is ignored, and the line that says no folder is found says
# so (as a user the password database does not know, whose home it cannot
# give: root only).
if [ "$(id -u)" = 0 ]; then
    mkdir -m 755 "$work/bin"
    cp "$terralume" "$work/bin/terralume"
    chmod 755 "$work" "$work/bin/terralume"
    setpriv --reuid 54321 --regid 54321 --clear-groups \
        env -i PATH=/usr/bin:/bin HOME=relative/home ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
        "$work/bin/terralume" wallpaper --once --setter 'true {}' >"$work/out" 2>&1
    status=$?
    if [ "$status" = 1 ] && [ "$(lines "$work/out")" = 1 ] &&
       grep -q "HOME (relative/home) is relative, so ignored" "$work/out"; then
        pass "a relative HOME is said to be ignored"
    else
        fail "a relative HOME is said to be ignored (status $status: $(head -c 300 "$work/out"))"
    fi
    chmod 700 "$work"
fi

# --- Children's signal state and stops ------------------------------------
: >"$work/record.log"
(exec env -i "${run_env[@]}" "$terralume" wallpaper --style classic --setter "$work/record.sh {}") \
    >"$work/service.log" 2>&1 &
service=$!
recorded() { saw="$(lines "$work/record.log") lines recorded"; grep -q '^pgid' "$work/record.log"; }
if check_within $Limit "the service runs its setter" recorded; then
    blocked=$(awk '/^SigBlk/ { print $2 }' "$work/record.log" | head -1)
    ignored=$(awk '/^SigIgn/ { print $2 }' "$work/record.log" | head -1)
    # HUP, INT, PIPE and TERM: bits 0, 1, 12 and 14.
    for row in "blocked $blocked" "ignored $ignored"; do
        read -r what mask <<<"$row"
        if (( (16#$mask & 0x5003) == 0 )); then pass "a setter runs with none of HUP, INT, PIPE, TERM $what"
        else fail "a setter runs with none of HUP, INT, PIPE, TERM $what ($mask)"; fi
    done
    read -r _ pgid _ pid < <(grep '^pgid' "$work/record.log" | head -1)
    if [ "$pgid" = "$pid" ]; then pass "a setter runs in a process group of its own"
    else fail "a setter runs in a process group of its own (group $pgid, pid $pid)"; fi
fi
kill -TERM "$service"
until_true $Limit exited "$service" || fail "the service ends on SIGTERM: not within $Limit s"
wait "$service"
service=

# SIGTERM while the setter and a child of its own wait: both end with the
# service, long before the setter's minute is up.
(exec env -i "${run_env[@]}" "$terralume" wallpaper --style classic \
    --setter 'sh -c "sleep 987.654 & sleep 987.654" {}') >"$work/service.log" 2>&1 &
service=$!
sleeps() { pgrep -fc '^sleep 987.654$'; }
sleeping() { saw="$(sleeps) sleeps"; [ "$(sleeps)" = 2 ]; }
if check_within $Limit "the setter and its child run" sleeping; then
    kill -TERM "$service"
    start=$SECONDS
    until_true $Limit exited "$service"
    took=$((SECONDS - start))
    wait "$service"
    status=$?
    # The setter's own limit is a minute: an end that waited for it took that.
    if [ "$status" = 0 ] && [ "$took" -lt 30 ]; then pass "SIGTERM ends the service with its setter running, status 0"
    else fail "SIGTERM ends the service with its setter running (status $status after $took s)"; fi
    gone() { saw="$(sleeps) sleeps left"; [ "$(sleeps)" = 0 ]; }
    check_within $Limit "the setter's process group ends with the service" gone
else
    kill -KILL "$service"
    wait "$service"
fi
service=

# --- Bounds ----------------------------------------------------------------
run "$terralume" wallpaper --once --style classic --setter "sh -c 'yes | head -c 20000000' {}" \
    >"$work/out" 2>"$work/err"
status=$?
bytes=$(( $(wc -c <"$work/out") + $(wc -c <"$work/err") ))
if [ "$status" = 0 ] && [ "$bytes" -le 8192 ] && grep -q "more bytes of its output dropped" "$work/err"; then
    pass "a setter's 20 MB of output leave a few KB in the log"
else
    fail "a setter's 20 MB of output leave a few KB in the log (status $status, $bytes bytes)"
fi

# --- The lock ----------------------------------------------------------------
rm -f "$work/run/terralume-wallpaper.lock"
ln -s "$work/nowhere" "$work/run/terralume-wallpaper.lock"
(exec env -i "${run_env[@]}" "$terralume" wallpaper --style classic --setter 'true {}') \
    >"$work/service.log" 2>&1 &
service=$!
said_lock() { saw="$(head -c 200 "$work/service.log")"; grep -q "lock is in the cache folder" "$work/service.log"; }
check_within $Limit "a link at the lock's path is said, and the lock taken in the cache" said_lock
# A second that ran beside the first would not return: the limit ends it.
timeout $Limit env -i "${run_env[@]}" "$terralume" wallpaper --style classic --setter 'true {}' >"$work/out" 2>&1
status=$?
if [ "$status" = 0 ] && grep -q "already runs" "$work/out"; then pass "a second service finds the first"
else fail "a second service finds the first (status $status, 124 if it still ran after $Limit s: $(head -c 200 "$work/out"))"; fi
kill -TERM "$service"
until_true $Limit exited "$service"
wait "$service"
service=
rm -f "$work/run/terralume-wallpaper.lock"

# --- The X server restarted ----------------------------------------------
command -v Xvfb >/dev/null || { echo "FAILED: Xvfb is missing (.ci/deps test installs it)"; report; exit 1; }
number=470
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
start_x() {
    Xvfb ":$number" -screen 0 640x480x24 -noreset -nolisten tcp >>"$work/xvfb.log" 2>&1 &
    xvfb=$!
    answers() { saw="Xvfb $(exited "$xvfb" && echo ended || echo running)"; xdpyinfo -display ":$number" >/dev/null 2>&1; }
    until_true $Limit answers
}
sockets() { find "/proc/$1/fd" -lname 'socket:*' 2>/dev/null | wc -l; }
updates() { grep -c '^path' "$work/record.log"; }
if start_x; then
    : >"$work/record.log"
    (exec env -i "${run_env[@]}" DISPLAY=":$number" "$terralume" wallpaper --style classic \
        --setter "$work/record.sh {}") >"$work/service.log" 2>&1 &
    service=$!
    more_than() { saw="$(updates) updates"; [ "$(updates)" -gt "$1" ]; }
    check_within $Limit "the service draws on the X display" more_than 0
    before=$(sockets "$service")
    for round in 1 2 3 4; do
        seen=$(updates)
        kill "$xvfb"
        wait "$xvfb" 2>/dev/null
        start_x || { fail "Xvfb starts again (round $round)"; break; }
        # A second after the loss, then longer: the service draws once it
        # has found the display again.
        until_true $((2 * Limit)) more_than "$seen" ||
            fail "the service finds the X display again (round $round): not within $((2 * Limit)) s ($saw)"
    done
    after=$(sockets "$service")
    if [ "$after" -le "$before" ]; then pass "the X server restarted four times: $after sockets, as before"
    else fail "the X server restarted four times: $after sockets, $before before"; fi
    kill -TERM "$service"
    until_true $Limit exited "$service"
    wait "$service"
    service=
else
    fail "Xvfb starts"
fi

report
