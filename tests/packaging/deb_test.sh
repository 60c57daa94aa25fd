#!/usr/bin/env bash
# deb_test.sh CPACK BUILD_DIR SOURCE_DIR - the .deb as CPack makes it from the
# build: its metadata, its files, and what installing it does, checked without
# touching the machine's own packages:
#   - dpkg-deb -I and -c: the fields apt shows and the files with their modes;
#   - apt-get install --simulate: apt resolves its Depends on this machine;
#   - dpkg --root into an empty root of the test's own (as root; otherwise
#     dpkg-deb -x): terralume.xml lands in usr/share/xscreensaver/config/,
#     where xscreensaver-settings reads settings pages, and the hack in
#     usr/libexec/xscreensaver/ runs.
set -uo pipefail

cpack=$1
build=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../lib/checks.sh"
command -v dpkg-deb >/dev/null || { echo "skipped: no dpkg-deb"; exit 77; }
command -v dpkg-shlibdeps >/dev/null ||
    { echo "FAILED: dpkg-shlibdeps is missing (dpkg-dev; .ci/deps deb installs it)"; exit 1; }

if ! (cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log"
    echo "FAILED: cpack -G DEB"
    exit 1
fi
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAILED: no .deb made"; exit 1; }
if [ "$(basename "$deb")" = terralume_3.3-1_amd64.deb ]; then pass "the package is terralume_3.3-1_amd64.deb"
else fail "the package is terralume_3.3-1_amd64.deb (it is $(basename "$deb"))"; fi

# The control fields: FIELD and a pattern its value must match (grep -E).
field_rules=(
    "Package|^terralume$"
    "Version|^3\.3-1$"
    "Architecture|^amd64$"
    "Section|^x11$"
    "Priority|^optional$"
    "Maintainer|^Quillmark <[^ ]+@[^ ]+>$"
    "Recommends|(^|, )xscreensaver(,|$)"
    "Depends|(^|, )libc6 \(>= "
    "Depends|(^|, )libstdc\+\+6 \(>= "
    "Depends|(^|, )libx11-6(,| |$)"
    "Depends|(^|, )libxext6(,| |$)"
    "Depends|(^|, )libfreetype6 \(>= "
    "Depends|(^|, )libfontconfig1 \(>= "
    "Depends|(^|, )zlib1g \(>= "
    "Depends|(^|, )libdeflate0 \(>= "
    "Depends|(^|, )libjpeg62-turbo \(>= "
    "Depends|(^|, )libpng16-16 \(>= "
    "Depends|(^|, )libcurl4 \(>= "
    "Depends|(^|, )fonts-dejavu-core(,|$)"
    "Depends|(^|, )libglib2\.0-0 \(>= "
    "Depends|(^|, )libxrandr2 \(>= "
    "Depends|(^|, )libwayland-client0 \(>= "
    "Suggests|(^|, )swaybg(,|$)"
    "Description|^day-and-night Earth screen saver"
    "Description|Blue Marble"
    "Description|Natural Earth"
    "Description|realistic"
    "Description|XScreenSaver hack"
    "Description|desktop window"
    "Description|'terralume wallpaper --enable'"
    "Description|'terralume render'"
    "Description|'terralume info'"
    "Homepage|^https://"
)
for rule in "${field_rules[@]}"; do
    name=${rule%%|*}
    pattern=${rule#*|}
    value=$(dpkg-deb -f "$deb" "$name" 2>/dev/null | tr '\n' ' ' | sed 's/ *$//')
    if printf '%s' "$value" | grep -Eq -- "$pattern"; then pass "$name matches $pattern"
    else fail "$name matches $pattern (it is '$value')"; fi
done

# The files: type and mode, path, link target.
expected="-rw-r--r-- ./etc/xdg/autostart/terralume-wallpaper.desktop
lrwxrwxrwx ./usr/bin/terralume -> ../libexec/xscreensaver/terralume
-rw-r--r-- ./usr/lib/systemd/user/terralume-wallpaper.service
-rwxr-xr-x ./usr/libexec/xscreensaver/terralume
-rw-r--r-- ./usr/share/applications/terralume.desktop
-rw-r--r-- ./usr/share/doc/terralume/changelog.Debian.gz
-rw-r--r-- ./usr/share/doc/terralume/copyright
-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/terralume.png
-rw-r--r-- ./usr/share/man/man6/terralume.6.gz
-rw-r--r-- ./usr/share/plasma/wallpapers/org.terralume.wallpaper/contents/config/main.xml
-rw-r--r-- ./usr/share/plasma/wallpapers/org.terralume.wallpaper/contents/ui/config.qml
-rw-r--r-- ./usr/share/plasma/wallpapers/org.terralume.wallpaper/contents/ui/main.qml
-rw-r--r-- ./usr/share/plasma/wallpapers/org.terralume.wallpaper/metadata.json
-rw-r--r-- ./usr/share/xscreensaver/config/terralume.xml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { line = $1 " " $6; if ($7 == "->") line = line " -> " $8; print line }' |
         LC_ALL=C sort -k2,2)
if [ "$actual" = "$expected" ]; then pass "the package's files"
else fail "the package's files"; diff <(echo "$expected") <(echo "$actual"); fi
owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
if [ "$owners" = root/root ]; then pass "every file belongs to root"
else fail "every file belongs to root ($owners)"; fi

# The autostart entry in /etc is a conffile; the unit runs /usr/bin's program.
mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
if [ "$(cat "$work/control/conffiles" 2>/dev/null)" = /etc/xdg/autostart/terralume-wallpaper.desktop ]; then
    pass "the autostart entry is a conffile"
else
    fail "the autostart entry is a conffile ($(cat "$work/control/conffiles" 2>/dev/null))"
fi
if dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/terralume-wallpaper.service |
   grep -qx 'ExecStart=/usr/bin/terralume wallpaper'; then
    pass "the unit starts /usr/bin/terralume wallpaper"
else
    fail "the unit starts /usr/bin/terralume wallpaper"
fi

# apt accepts it: every dependency resolves here (a simulation changes nothing).
if command -v apt-get >/dev/null; then
    if apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 &&
       grep -q '^Inst terralume ' "$work/apt.log"; then
        pass "apt-get would install it, its Depends resolved"
    else
        fail "apt-get would install it, its Depends resolved"
        cat "$work/apt.log"
    fi
fi

# Installed into a root of its own.
root=$work/root
if [ "$(id -u)" = 0 ]; then
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
    touch "$root/var/lib/dpkg/status"
    # Depends name the machine's libraries, which this empty root lacks.
    if dpkg --root="$root" --force-depends --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 &&
       dpkg-query --root="$root" -W -f='${Status}' terralume | grep -q 'install ok installed'; then
        pass "dpkg --root installs it"
    else
        fail "dpkg --root installs it"
        cat "$work/dpkg.log"
    fi
else
    dpkg-deb -x "$deb" "$root"
fi
if cmp -s "$root/usr/share/xscreensaver/config/terralume.xml" "$source/platform/linux/terralume.xml"; then
    pass "terralume.xml is in usr/share/xscreensaver/config/"
else
    fail "terralume.xml is in usr/share/xscreensaver/config/"
fi
# Not a pipe into grep -q: with pipefail, readelf still writing as grep ends
# would fail the pipe and pass an unstripped program.
if grep -q '\.symtab\|\.debug_' < <(readelf -S "$root/usr/libexec/xscreensaver/terralume"); then
    fail "the program is stripped"
else
    pass "the program is stripped"
fi
if [ "$("$root/usr/bin/terralume" --version 2>&1)" = "terralume 3.3" ] &&
   "$root/usr/libexec/xscreensaver/terralume" info --time 2006-06-21T12:00:00Z >/dev/null; then
    pass "the installed hack runs, also through usr/bin/terralume"
else
    fail "the installed hack runs, also through usr/bin/terralume"
fi

report
