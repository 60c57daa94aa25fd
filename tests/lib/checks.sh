# checks.sh - sourced by the shell tests: each check prints one "ok: ..." or
# "FAILED: ..." line and is counted; `report` ends the test with status 0
# only when nothing failed.
passed=0
failed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAILED: $1"; failed=$((failed + 1)); }

# What a condition polled by until_true saw on its last look, for the
# message of a wait that reached its limit ("40% of the window magenta").
saw=

# until_true SECONDS COMMAND...: runs COMMAND every 0.2 s until it holds;
# false once SECONDS have passed on the clock without it. COMMAND runs once
# more after the limit, so however long each look takes on a busy machine
# the last one comes after it.
until_true() {
    local deadline=$((SECONDS + $1)) late
    shift
    for (( ; ; )); do
        late=$((SECONDS >= deadline))
        "$@" && return 0
        [ "$late" = 1 ] && return 1
        sleep 0.2
    done
}

# check_within SECONDS WHAT COMMAND...: one check, passed when COMMAND holds
# within SECONDS; failed otherwise, with the limit and what COMMAND saw.
check_within() {
    local limit=$1 what=$2
    shift 2
    saw=
    if until_true "$limit" "$@"; then
        pass "$what"
        return 0
    fi
    fail "$what: not within $limit s${saw:+ (last seen: $saw)}"
    return 1
}

# exited PID: the process has ended (a zombie of ours counts as ended).
exited() {
    local state
    state=$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null)
    saw="process $1 still there, in state $state"
    [ -z "$state" ] || [ "$state" = Z ]
}

report() {
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
}
