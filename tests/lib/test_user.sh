# test_user.sh - sourced by the tests that run a program that refuses root
# (sway, the XScreenSaver daemon): a user of the test's own, made with
# useradd, its processes, and its removal.
#
#   test_user_make NAME     makes the user (sets user, home, made_user);
#                           false when useradd fails
#   user_pids [COMM]        the pids of the user's processes (named COMM)
#   test_user_remove LIMIT  ends every process of the user (waiting at most
#                           LIMIT seconds for them to go: userdel refuses a
#                           user that still has one), then the user
#   test_user_environment FOLDER
#                           user_env: a clean environment for the user, with
#                           the sanitisers' options passed on (a suppression
#                           file copied into FOLDER, where the user reads it)
# Needs checks.sh (until_true) sourced first.
user=
home=
made_user=no
user_env=()

test_user_make() {
    user=$1
    useradd -m "$user" || return 1
    made_user=yes
    home=$(getent passwd "$user" | cut -d: -f6)
}

user_pids() {
    local uid dir
    uid=$(id -u "$user" 2>/dev/null) || return 0
    for dir in /proc/[0-9]*; do
        [ "$(stat -c %u "$dir" 2>/dev/null)" = "$uid" ] || continue
        [ -z "${1:-}" ] || [ "$(cat "$dir/comm" 2>/dev/null)" = "$1" ] || continue
        echo "${dir#/proc/}"
    done
}

test_user_killed_all() {
    local pid
    for pid in $(user_pids); do kill -KILL "$pid" 2>/dev/null; done
    [ -z "$(user_pids)" ]
}

test_user_remove() {
    [ -n "$user" ] || return 0
    until_true "$1" test_user_killed_all
    if [ "$made_user" = yes ] && ! userdel -r "$user" 2>/tmp/terralume-userdel.$$; then
        echo "note: the test user $user is left behind: $(cat /tmp/terralume-userdel.$$)"
    fi
    rm -f /tmp/terralume-userdel.$$
    made_user=no
}

test_user_environment() {
    local folder=$1 name lsan
    user_env=(HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/sh PATH=/usr/local/bin:/usr/bin:/bin
              LANG=C.UTF-8)
    for name in ASAN_OPTIONS UBSAN_OPTIONS; do
        [ -n "${!name:-}" ] && user_env+=("$name=${!name}")
    done
    if [ -n "${LSAN_OPTIONS:-}" ]; then
        lsan=$LSAN_OPTIONS
        if [[ $lsan =~ (^|:)suppressions=([^:]*) ]] && [ -r "${BASH_REMATCH[2]}" ]; then
            cp "${BASH_REMATCH[2]}" "$folder/lsan.supp" && chmod 644 "$folder/lsan.supp"
            lsan=${lsan//${BASH_REMATCH[2]}/$folder/lsan.supp}
        fi
        user_env+=("LSAN_OPTIONS=$lsan")
    fi
}
