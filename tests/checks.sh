# checks.sh - sourced by the shell tests: each check prints one "ok: ..." or
# "FAILED: ..." line and is counted; `report` ends the test with status 0
# only when nothing failed.
passed=0
failed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAILED: $1"; failed=$((failed + 1)); }

# until_true SECONDS COMMAND...: polls COMMAND every 0.2 s until it holds;
# false when it never did in time.
until_true() {
    local limit=$1
    shift
    for _ in $(seq $((limit * 5))); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

report() {
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
}
