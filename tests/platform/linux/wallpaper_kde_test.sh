#!/usr/bin/env bash
# wallpaper_kde_test.sh TERRALUME - `terralume wallpaper` on the real KDE
# Plasma: plasmashell on an Xorg of the dummy driver with two outputs of
# 1920x1080 side by side, on a session bus of the test's own, as a user of
# the test's own (Xorg and useradd need root: otherwise skipped).
#   - --once asks Plasma's scripting (org.kde.PlasmaShell.evaluateScript)
#     for the screens and sets each one's picture with it: Plasma's own
#     configuration names each screen's file, and a screenshot of each
#     monitor is that picture, a whole map of its own;
#   - a second update writes new files (Plasma caches a picture by its
#     name): Plasma takes the new names and the screens show the new maps;
#   - the lock screen, with --lock-screen and with LockScreen=1 in
#     terralume.conf: kscreenlockerrc's Image names the first screen's new
#     picture at each update, as the real kreadconfig5 reads it, and the
#     file's other settings and its mode stay; the real lock screen's
#     greeter (kscreenlocker_greet --testing) shows that picture while the
#     desktop shows another;
#   - Terralume's own wallpaper plugin: listed by kpackagetool5 once
#     installed with it, chosen for both screens by a script; the update
#     leaves it in place, and it shows each screen's picture, and the next
#     update's.
#
# Every wait is for the event itself (Xorg or Plasma answering, the screen
# showing a picture) with a limit only a fault reaches on a busy machine.
set -uo pipefail

terralume=$1
[ "$(id -u)" = 0 ] || { echo "skipped: Xorg and the test user need root"; exit 77; }
for tool in Xorg xrandr xhost plasmashell kreadconfig5 kpackagetool5 dbus-run-session gdbus; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (.ci/deps test installs it)"; exit 1; }
done
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
    { echo "FAILED: the dummy driver is missing (xserver-xorg-video-dummy)"; exit 1; }
import=$(command -v import-im6.q16 || command -v import)
convert=$(command -v convert-im6.q16 || command -v convert)
compare=$(command -v compare-im6.q16 || command -v compare)
lib=$(dirname "$(realpath "$0")")/../../lib
. "$lib/checks.sh"
. "$lib/xorg_dummy.sh"
. "$lib/test_user.sh"
. "$lib/session_bus.sh"
Limit=60

# In /tmp itself, where the test user can reach it whatever TMPDIR says.
work=$(mktemp -d /tmp/terralume-kde.XXXXXX)
chmod 755 "$work"
cleanup() {
    test_user_remove $Limit
    xorg_dummy_stop
    rm -rf "$work"
}
trap cleanup EXIT
# A test stopped from outside (a timeout) still cleans up.
trap 'exit 143' TERM INT HUP

xorg_dummy_start "$work" $Limit || exit 1
xorg_dummy_outputs
test_user_make "tlwpk$$" || { echo "skipped: useradd failed"; exit 77; }
xhost "+si:localuser:$user" >/dev/null
runtime=$work/run
mkdir -m 700 "$runtime"
chown "$user" "$runtime"
# The program and the checks where the user can read them: the build tree
# may lie under /root.
cp "$terralume" "$work/terralume"
cp "$lib/checks.sh" "$work/checks.sh"
cp -r "$(dirname "$(realpath "$0")")/../../../packaging/plasma/org.terralume.wallpaper" "$work/package"
chmod -R a+rX "$work/package"
chmod 755 "$work/terralume"
chmod 644 "$work/checks.sh"
out=$work/out
mkdir "$out"
chown "$user" "$out"
test_user_environment "$work"
user_env+=(XDG_RUNTIME_DIR="$runtime" DISPLAY="$display")

cat >"$work/session.sh" <<'EOF'
set -uo pipefail
terralume=$1
. "$2"
import=$3
convert=$4
compare=$5
out=$6
Limit=$7
package=$8
cache=$HOME/.cache/terralume/wallpaper
script() {
    gdbus call --session --dest org.kde.plasmashell --object-path /PlasmaShell \
        --method org.kde.PlasmaShell.evaluateScript "$1" 2>&1
}
# Plasma without a GPU: Qt Quick's software renderer.
QT_QUICK_BACKEND=software QT_QPA_PLATFORM=xcb plasmashell >"$out/plasma.log" 2>&1 &
plasma=$!
# Plasma is ready once it has a desktop on each of the two screens.
ready() {
    saw=$(script 'print(screenCount + " screens, " + desktops().length + " desktops")')
    [ "$saw" = "('2 screens, 2 desktops',)" ]
}
if ! check_within $Limit "plasmashell answers with a desktop on each of two screens" ready; then
    tail -n 30 "$out/plasma.log"
    kill "$plasma"
    report
    exit
fi

# newest NAME: the newest picture of screen NAME in the cache.
newest() { ls "$cache/$1".*.png 2>/dev/null | awk -F. '{ print $(NF - 1), $0 }' | sort -n | tail -1 | cut -d' ' -f2-; }
# Plasma's own record of each screen's picture: "0 file:///...", a line each.
images() {
    script 'var all = desktops(); var text = "";
            for (var i = 0; i < all.length; ++i) {
                all[i].currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
                text += all[i].screen + " " + all[i].readConfig("Image") + ";";
            }
            print(text)'
}
# shows X PICTURE: the monitor at X is that picture, above the panel's
# height (the primary screen's panel is along its bottom).
shows() {
    "$import" -window root "$out/shot.png" 2>/dev/null || { saw="no screenshot"; return 1; }
    "$convert" "$out/shot.png" -crop "1920x960+$1+0" +repage "$out/part.png"
    "$convert" "$2" -crop 1920x960+0+0 +repage "$out/want.png"
    difference=$("$compare" -metric RMSE "$out/part.png" "$out/want.png" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
    saw="a difference of $difference"
    awk -v d="$difference" 'BEGIN { exit !(d + 0 < 0.02) }'
}

# update WHAT OPTIONS...: one --once, its pictures and Plasma's record of them.
update() {
    local what=$1 status
    shift
    XDG_CURRENT_DESKTOP=KDE "$terralume" wallpaper --once "$@" >"$out/once.out" 2>&1
    status=$?
    if [ "$status" = 0 ] && [ ! -s "$out/once.out" ]; then pass "$what: --once ends with status 0 and says nothing"
    else fail "$what: --once ends with status 0 and says nothing (status $status)"; cat "$out/once.out"; fi
    left=$(newest screen0)
    right=$(newest screen1)
    sizes="$("$convert" "$left" -format '%wx%h' info: 2>/dev/null) $("$convert" "$right" -format '%wx%h' info: 2>/dev/null)"
    if [ "$sizes" = "1920x1080 1920x1080" ]; then pass "$what: a picture of 1920x1080 for each screen"
    else fail "$what: a picture of 1920x1080 for each screen (${sizes})"; fi
    record=$(images)
    if [ "$record" = "('0 file://$left;1 file://$right;',)" ] || [ "$record" = "('1 file://$right;0 file://$left;',)" ]; then
        pass "$what: Plasma's configuration names each screen's own picture"
    else
        fail "$what: Plasma's configuration names each screen's own picture ($record)"
    fi
    check_within $Limit "$what: the left monitor shows its picture" shows 0 "$left"
    check_within $Limit "$what: the right monitor shows its picture" shows 1920 "$right"
}

update "the first update" --no-moon
first_left=$left first_right=$right
# The whole map: the Antarctic's ice along the bottom of the right monitor
# (no panel there), the Arctic's near its top, the night's lights between.
ice=$("$convert" "$out/shot.png" -crop 1920x20+1920+1060 -resize 1x1! -format '%[fx:int(255*mean)]' info:)
colours=$("$convert" "$out/shot.png" -crop 1920x1080+1920+0 +repage -format '%k' info:)
if [ "$ice" -gt 180 ] && [ "$colours" -gt 5000 ]; then pass "the right monitor shows a whole map to the Antarctic"
else fail "the right monitor shows a whole map to the Antarctic (ice $ice, $colours colours)"; fi

# --status: KDE and why, Plasma's screens, the last update (of a --once,
# whose process has ended).
XDG_CURRENT_DESKTOP=KDE "$terralume" wallpaper --status >"$out/status" 2>&1
if grep -qx "setter: kde, because XDG_CURRENT_DESKTOP is KDE" "$out/status" &&
   grep -qx "monitors: screen0 1920x1080 at 0,0; screen1 1920x1080 at 1920,0" "$out/status" &&
   grep -qx "service: not running; not enabled" "$out/status" &&
   grep -qE "^last update: .*, set \(process [0-9]+, not running now\)$" "$out/status" &&
   grep -qx "last failure: none" "$out/status"; then
    pass "--status names KDE and why, Plasma's screens and the last update"
else
    fail "--status names KDE and why, Plasma's screens and the last update"
    cat "$out/status"
fi

# The next update's pictures have new names, which Plasma takes.
sleep 0.01
update "a second update" --style classic
if [ "$left" != "$first_left" ] && [ "$right" != "$first_right" ]; then pass "the second update's files have new names"
else fail "the second update's files have new names ($first_left $left)"; fi

# The lock screen, asked for by --lock-screen and then by terralume.conf:
# kscreenlockerrc's Image names the first screen's newest picture, as the
# real kreadconfig5 reads it, and the file's other settings stay.
lockrc=$HOME/.config/kscreenlockerrc
printf '[Daemon]\nTimeout=7\n\n[Greeter][Wallpaper][org.kde.image][General]\nFillMode=2\nImage=file:///old.png\n' >"$lockrc"
chmod 600 "$lockrc"
lock_image() {
    kreadconfig5 --file kscreenlockerrc --group Greeter --group Wallpaper --group org.kde.image --group General \
        --key Image
}
for how in "--lock-screen" "LockScreen=1"; do
    sleep 0.01
    if [ "$how" = --lock-screen ]; then
        update "$how" --lock-screen
    else
        mkdir -p "$HOME/.config/terralume"
        echo "LockScreen=1" >"$HOME/.config/terralume/terralume.conf"
        update "$how"
    fi
    image=$(lock_image)
    if [ "$image" = "file://$left" ]; then pass "$how: kscreenlockerrc's Image is the first screen's new picture"
    else fail "$how: kscreenlockerrc's Image is the first screen's new picture ($image, $left)"; fi
    kept="$(kreadconfig5 --file kscreenlockerrc --group Daemon --key Timeout) $(kreadconfig5 --file kscreenlockerrc \
        --group Greeter --group Wallpaper --group org.kde.image --group General --key FillMode) $(stat -c %a "$lockrc")"
    if [ "$kept" = "7 2 600" ]; then pass "$how: kscreenlockerrc's other settings and mode stay"
    else fail "$how: kscreenlockerrc's other settings and mode stay ($kept)"; fi
    [ "$image" != "${before_image:-}" ] || fail "$how: the lock screen's picture has a new name ($image)"
    before_image=$image
done

# The real lock screen's greeter, in its testing mode (it locks nothing),
# reads kscreenlockerrc: the Earth behind its prompt. Its corners are
# compared, clear of the prompt in the middle.
greeter=/usr/lib/x86_64-linux-gnu/libexec/kscreenlocker_greet
[ -x "$greeter" ] || greeter=$(ls /usr/lib/*/libexec/kscreenlocker_greet /usr/libexec/kscreenlocker_greet 2>/dev/null | head -1)
corner() {
    "$import" -window root "$out/lock.png" 2>/dev/null || { saw="no screenshot"; return 1; }
    "$convert" "$out/lock.png" -crop 400x200+1520+0 +repage "$out/part.png"
    "$convert" "$right" -crop 400x200+1520+0 +repage "$out/want.png"
    difference=$("$compare" -metric RMSE "$out/part.png" "$out/want.png" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
    saw="a difference of $difference"
    awk -v d="$difference" 'BEGIN { exit !(d + 0 < 0.05) }'
}
if [ -n "$greeter" ]; then
    # The desktop itself shows another picture meanwhile (and the lock
    # screen's stays: the setting is taken away).
    lock_picture=$left
    rm "$HOME/.config/terralume/terralume.conf"
    update "the desktop in the classic style" --style classic
    QT_QUICK_BACKEND=software "$greeter" --testing >"$out/greeter.log" 2>&1 &
    greeter_pid=$!
    right=$lock_picture
    check_within $Limit "the lock screen's greeter shows the Earth of its picture" corner || tail -n 20 "$out/greeter.log"
    kill "$greeter_pid"
else
    fail "kscreenlocker_greet is installed with Plasma"
fi

# Terralume's own wallpaper plugin: installed and listed by the real
# kpackagetool5, chosen for both screens by a script; the service's
# pictures then reach the screens through it, the setter leaving the
# plugin in place, and an update shows without anything set.
kpackagetool5 --type Plasma/Wallpaper --install "$package" >"$out/kpackage.log" 2>&1
if kpackagetool5 --type Plasma/Wallpaper --list 2>/dev/null | grep -qx "org.terralume.wallpaper"; then
    pass "kpackagetool5 lists the plugin org.terralume.wallpaper"
else
    fail "kpackagetool5 lists the plugin org.terralume.wallpaper"
    cat "$out/kpackage.log"
fi
plugins() { script 'var all = desktops(); var t = ""; for (var i = 0; i < all.length; ++i) t += all[i].wallpaperPlugin + ";"; print(t)'; }
script 'var all = desktops(); for (var i = 0; i < all.length; ++i) all[i].wallpaperPlugin = "org.terralume.wallpaper";' >/dev/null
sleep 0.01
record_before=$(images)
XDG_CURRENT_DESKTOP=KDE "$terralume" wallpaper --once --no-moon >"$out/once.out" 2>&1
status=$?
left=$(newest screen0)
right=$(newest screen1)
if [ "$status" = 0 ] && [ ! -s "$out/once.out" ] && [ "$(images)" = "$record_before" ]; then
    pass "with the plugin chosen, --once ends with status 0 and sets nothing through the script"
else
    fail "with the plugin chosen, --once ends with status 0 and sets nothing through the script (status $status)"
    cat "$out/once.out"
fi
check_within $Limit "the plugin shows the left screen's picture" shows 0 "$left"
check_within $Limit "the plugin shows the right screen's picture" shows 1920 "$right"
if [ "$(plugins)" = "('org.terralume.wallpaper;org.terralume.wallpaper;',)" ]; then
    pass "with the plugin chosen, the update leaves it in place on both screens"
else
    fail "with the plugin chosen, the update leaves it in place on both screens ($(plugins))"
fi
if cmp -s "$cache/current-at-0-0.png" "$left" && cmp -s "$cache/current-at-1920-0.png" "$right"; then
    pass "current-at-X-Y.png names each screen's newest picture, by its place"
else
    fail "current-at-X-Y.png names each screen's newest picture, by its place"
fi
sleep 0.01
started=$SECONDS
XDG_CURRENT_DESKTOP=KDE "$terralume" wallpaper --once --style classic >/dev/null 2>&1
left=$(newest screen0)
right=$(newest screen1)
if check_within $Limit "the plugin shows an update on the left screen" shows 0 "$left" &&
   check_within $Limit "the plugin shows an update on the right screen" shows 1920 "$right"; then
    echo "note: the plugin showed the update $((SECONDS - started)) s after --once started"
fi
kill "$plasma"
wait "$plasma" 2>/dev/null
report
EOF

runuser -u "$user" -- env -i -C "$home" "${user_env[@]}" dbus-run-session -- \
    bash "$work/session.sh" "$work/terralume" "$work/checks.sh" "$import" "$convert" "$compare" "$out" $Limit "$work/package" \
    >"$work/session.log" 2>&1
count_session_checks "$work/session.log" $? "the Plasma session"
report
