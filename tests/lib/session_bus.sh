# session_bus.sh - sourced by the tests that talk to a desktop over D-Bus
# (dconf, xfconfd, Mutter): a private session bus, a HOME and a mode-700
# XDG_RUNTIME_DIR of the test's own, and nothing else of the caller's
# environment but the sanitisers' options.
#
#   private_session FOLDER VAR=VALUE... -- COMMAND...
#       runs COMMAND inside dbus-run-session with HOME=FOLDER/home and
#       XDG_RUNTIME_DIR=FOLDER/run (made when missing), PATH, LANG and the
#       variables given; its status
#   count_session_checks LOG STATUS WHAT
#       the ok/FAILED lines of a session's LOG shown and counted here (with
#       checks.sh's pass and fail), and a failure for a session that ended
#       with STATUS but said no FAILED line
private_session() {
    local folder=$1 name
    shift
    local vars=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do vars+=("$1"); shift; done
    [ "${1:-}" = -- ] && shift
    mkdir -p -m 700 "$folder/home" "$folder/run"
    for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
        [ -n "${!name:-}" ] && vars+=("$name=${!name}")
    done
    env -i HOME="$folder/home" XDG_RUNTIME_DIR="$folder/run" PATH=/usr/bin:/bin LANG=C.UTF-8 "${vars[@]}" \
        dbus-run-session -- "$@"
}

count_session_checks() {
    local log=$1 status=$2 what=$3 line
    grep -E '^(ok|FAILED): ' "$log"
    while read -r line; do
        case $line in ok:*) passed=$((passed + 1)) ;; FAILED:*) failed=$((failed + 1)) ;; esac
    done < <(grep -E '^(ok|FAILED): ' "$log")
    if [ "$status" != 0 ] && ! grep -q '^FAILED' "$log"; then
        fail "$what ran (status $status)"
        cat "$log"
    fi
}
