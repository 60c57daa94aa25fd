#!/usr/bin/env bash
# install_test.sh CMAKE BUILD_DIR SOURCE_DIR - `cmake --install --prefix` into
# a folder of the test's own: exactly the files a user gets, each valid of its
# kind (the settings description XML, the desktop entry, the man page), and
# the program working from there and from PATH.
set -uo pipefail

cmake=$1
build=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
. "$(dirname "$0")/../lib/checks.sh"
check() {  # check WHAT COMMAND...
    local what=$1
    shift
    if "$@" >"$work/out" 2>&1; then pass "$what"; else fail "$what"; cat "$work/out"; fi
}
for tool in xmllint desktop-file-validate man lexgrog systemd-analyze; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (.ci/deps test installs it)"; exit 1; }
done

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAILED: cmake --install"
    exit 1
fi

# Every file and link, and nothing else.
expected="l bin/terralume -> ../libexec/xscreensaver/terralume
f etc/xdg/autostart/terralume-wallpaper.desktop 644
f lib/systemd/user/terralume-wallpaper.service 644
f libexec/xscreensaver/terralume 755
f share/applications/terralume.desktop 644
f share/doc/terralume/changelog.Debian.gz 644
f share/doc/terralume/copyright 644
f share/icons/hicolor/48x48/apps/terralume.png 644
f share/man/man6/terralume.6.gz 644
f share/plasma/wallpapers/org.terralume.wallpaper/contents/config/main.xml 644
f share/plasma/wallpapers/org.terralume.wallpaper/contents/ui/config.qml 644
f share/plasma/wallpapers/org.terralume.wallpaper/contents/ui/main.qml 644
f share/plasma/wallpapers/org.terralume.wallpaper/metadata.json 644
f share/xscreensaver/config/terralume.xml 644"
actual=$(cd "$prefix" && find . ! -type d -printf '%y %P %m %l\n' |
         awk '$1 == "l" { print "l", $2, "->", $4; next } { print $1, $2, $3 }' | LC_ALL=C sort -k2,2)
if [ "$actual" = "$expected" ]; then pass "the installed files"
else fail "the installed files"; diff <(echo "$expected") <(echo "$actual"); fi

check "the program runs from the link in bin" \
    bash -c "[ \"\$('$prefix/bin/terralume' --version)\" = 'terralume 3.3' ]"
check "terralume info and render are on PATH with bin" \
    env PATH="$prefix/bin:$PATH" bash -c \
    "terralume info --time 2006-06-21T12:00:00Z | grep -q '^Julian date: *2453908.000000' &&
     terralume render --size 65x33 -o '$work/r.png' && [ -s '$work/r.png' ]"
check "the settings description is well-formed XML" \
    xmllint --noout "$prefix/share/xscreensaver/config/terralume.xml"
check "the settings description is the one in the tree" \
    cmp "$prefix/share/xscreensaver/config/terralume.xml" "$source/platform/linux/terralume.xml"
check "the desktop entry is valid" \
    desktop-file-validate "$prefix/share/applications/terralume.desktop"
check "the desktop entry starts the window" \
    grep -qx 'Exec=terralume --window' "$prefix/share/applications/terralume.desktop"
# The wallpaper's service: the unit verified by systemd (its ExecStart the
# installed program, its man page found), the autostart entry valid and
# running the program's autostart check.
unit=$prefix/lib/systemd/user/terralume-wallpaper.service
mkdir -m 700 "$work/run"
check "the wallpaper's unit passes systemd-analyze verify" \
    env MANPATH="$prefix/share/man" XDG_RUNTIME_DIR="$work/run" systemd-analyze --user verify "$unit"
check "the unit starts the installed program's wallpaper, with the graphical session" \
    bash -c "grep -qx 'ExecStart=$prefix/bin/terralume wallpaper' '$unit' &&
             grep -qx 'WantedBy=graphical-session.target' '$unit' && grep -qx 'Restart=on-failure' '$unit'"
check "the autostart entry is valid" \
    desktop-file-validate "$prefix/etc/xdg/autostart/terralume-wallpaper.desktop"
check "the autostart entry runs the wallpaper's autostart check" \
    grep -qx 'Exec=terralume wallpaper --autostart' "$prefix/etc/xdg/autostart/terralume-wallpaper.desktop"

# A PNG signature and an IHDR of 48 by 48 pixels.
header=$(od -An -tx1 -N24 "$prefix/share/icons/hicolor/48x48/apps/terralume.png" | tr -d ' \n')
if [ "$header" = 89504e470d0a1a0a0000000d494844520000003000000030 ]; then pass "the icon is a 48-pixel PNG"
else fail "the icon is a 48-pixel PNG ($header)"; fi

# The man page: formats without a warning, and says what it must.
zcat "$prefix/share/man/man6/terralume.6.gz" >"$work/terralume.6"
check "the man page is the one in the tree" cmp "$work/terralume.6" "$source/packaging/terralume.6"
MANWIDTH=80 man --warnings -l "$work/terralume.6" >"$work/man.txt" 2>"$work/man.err"
if [ -s "$work/man.txt" ] && [ ! -s "$work/man.err" ]; then pass "the man page formats without warnings"
else fail "the man page formats without warnings"; cat "$work/man.err"; fi
# man's own reader of the NAME line (mandb's index, apropos and whatis).
if lexgrog "$work/terralume.6" >"$work/lexgrog.out" 2>&1 &&
   grep -qF '"terralume - the Earth lit by the Sun now' "$work/lexgrog.out"; then
    pass "lexgrog reads the man page's NAME"
else
    fail "lexgrog reads the man page's NAME"; cat "$work/lexgrog.out"
fi
# Each file of FILES (a .I line of that section's source) starts a line of
# its own as the paragraph's tag, not run into the paragraph before.
run_in=
while IFS= read -r path; do
    grep -qxF -- "       $path" <(sed -n '/^FILES$/,/^[A-Z]/p' "$work/man.txt") || run_in="$run_in '$path'"
done < <(sed -n '/^\.SH FILES$/,/^\.SH [A-Z]/s/^\.I //p' "$work/terralume.6" |
         sed -e 's/\\%//g' -e 's/\\-/-/g' -e 's/\\f[RPIB]//g')
if [ -z "$run_in" ]; then pass "each file of FILES is a tag of its own"
else fail "files of FILES run into the paragraph before:$run_in"; fi
tr -s ' \n' '  ' <"$work/man.txt" >"$work/man.line"  # phrases wrapped over lines
missing=
for text in 'NASA' 'Blue Marble' 'Natural Earth' 'public domain' '[intl]' 'terralume.conf' \
            'programs:' '/usr/share/xscreensaver/config/terralume.xml' \
            'terralume wallpaper --enable' 'terralume-wallpaper.service' '/etc/xdg/autostart' \
            'Monday 1/05/2026'; do
    grep -qF -- "$text" "$work/man.line" || missing="$missing '$text'"
done
if [ -z "$missing" ]; then pass "the man page gives its data, licences, files, the programs: line and the date"
else fail "the man page does not mention$missing"; fi

check "the copyright file gives the three data sources as public domain" \
    bash -c "grep -q 'Blue Marble' '$prefix/share/doc/terralume/copyright' &&
             grep -q 'Natural Earth' '$prefix/share/doc/terralume/copyright' &&
             grep -q 'tz database' '$prefix/share/doc/terralume/copyright' &&
             [ \$(grep -c '^License: public-domain' '$prefix/share/doc/terralume/copyright') = 3 ]"

report
