# xorg_dummy.sh - sourced by the tests (and benchmarks) that need RandR
# monitors, which Xvfb cannot define: an Xorg of the dummy driver, as root,
# on a display of the run's own, with two 1920x1080 monitors L (its output
# DUMMY0) and R side by side on a 3840x1080 screen.
#
#   xorg_dummy_start FOLDER LIMIT  starts it (its config and log in FOLDER),
#                                  waiting at most LIMIT seconds for it to
#                                  answer; exports DISPLAY; sets xorg (its
#                                  pid) and display. False, with the log
#                                  printed, when it does not start.
#   xorg_dummy_monitors            the screen 3840x1080 with monitors L, R.
#   xorg_dummy_stop                ends it.
# Needs checks.sh (until_true, exited, saw) sourced first.
xorg=
display=

xorg_dummy_start() {
    local folder=$1 limit=$2 n
    cat >"$folder/xorg.conf" <<'CONF'
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 3840 2160
    EndSubSection
EndSection
CONF
    # The first free display from a number that differs between runs started
    # together. Our Xorg is up once its lock file names it and it answers;
    # one that ends at once found the display taken (by a server started
    # meanwhile), and the next number is tried.
    for n in $(seq $((300 + $$ % 500)) $((900 + $$ % 500))); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        display=:$n
        Xorg "$display" -config "$folder/xorg.conf" -noreset -nolisten tcp -logfile "$folder/xorg.log" \
            >/dev/null 2>&1 &
        xorg=$!
        export DISPLAY=$display
        if ! until_true "$limit" xorg_dummy_settled; then
            cat "$folder/xorg.log"
            echo "FAILED: Xorg with the dummy driver starts: not within $limit s ($saw)"
            return 1
        fi
        xorg_dummy_up && return 0
        wait "$xorg" 2>/dev/null
        xorg=
    done
    cat "$folder/xorg.log"
    echo "FAILED: Xorg with the dummy driver starts: no free display"
    return 1
}

xorg_dummy_up() {
    [ "$(tr -d ' ' <"/tmp/.X${display#:}-lock" 2>/dev/null)" = "$xorg" ] && xrandr --query >/dev/null 2>&1
}

xorg_dummy_settled() {
    saw="Xorg running, no answer on $display"
    xorg_dummy_up || exited "$xorg"
}

xorg_dummy_monitors() {
    xrandr --fb 3840x1080 --output DUMMY0 --mode 1920x1080
    xrandr --setmonitor L 1920/508x1080/286+0+0 DUMMY0
    xrandr --setmonitor R 1920/508x1080/286+1920+0 none
}

xorg_dummy_stop() {
    [ -n "$xorg" ] && kill "$xorg" 2>/dev/null && wait "$xorg" 2>/dev/null
    xorg=
}
