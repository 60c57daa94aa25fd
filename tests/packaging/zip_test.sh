#!/usr/bin/env bash
# zip_test.sh CPACK BUILD_DIR WINDRES SCR_RESOURCES_TEST - the zip as CPack
# makes it from the Windows build: one folder with terralume.scr and
# README.txt and nothing else; the README says how to install, what the
# setting is and where the data comes from, in CRLF lines for Notepad; the
# packed (stripped) .scr keeps its resources.
set -uo pipefail

cpack=$1
build=$2
windres=$3
resources_test=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../lib/checks.sh"

if ! (cd "$build" && "$cpack" -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log"
    echo "FAILED: cpack -G ZIP"
    exit 1
fi
zip=$work/out/terralume-3.3-windows-x64.zip
[ -f "$zip" ] || { ls "$work/out"; echo "FAILED: no terralume-3.3-windows-x64.zip"; exit 1; }

mkdir "$work/x"
(cd "$work/x" && "$(dirname "$cpack")/cmake" -E tar xf "$zip") || { echo "FAILED: the zip does not unpack"; exit 1; }
files=$(cd "$work/x" && find . -type f | LC_ALL=C sort)
expected="./terralume-3.3-windows-x64/README.txt
./terralume-3.3-windows-x64/terralume.scr"
if [ "$files" = "$expected" ]; then pass "the zip holds terralume.scr and README.txt in one folder"
else fail "the zip holds terralume.scr and README.txt in one folder"; echo "$files"; fi

readme=$work/x/terralume-3.3-windows-x64/README.txt
lines=$(wc -l <"$readme")
crlf=$(grep -c $'\r$' "$readme")
if [ "$lines" -gt 10 ] && [ "$crlf" = "$lines" ]; then pass "README.txt has CRLF line ends"
else fail "README.txt has CRLF line ends ($crlf of $lines)"; fi
missing=
for text in 'Terralume Screen Saver 3.3' 'right-click' 'Install' 'System32' 'Show moon' \
            'Software\Quillmark\Screen Saver.Terralume' 'ShowMoon' 'NASA' 'Blue Marble' \
            'Natural Earth' 'public domain'; do
    grep -qiF -- "$text" "$readme" || missing="$missing '$text'"
done
if [ -z "$missing" ]; then pass "README.txt says how to install, the setting and the data's licences"
else fail "README.txt does not mention$missing"; fi

scr=$work/x/terralume-3.3-windows-x64/terralume.scr
if [ "$(head -c 2 "$scr")" = MZ ] && [ "$(stat -c %s "$scr")" -lt "$(stat -c %s "$build/bin/terralume.scr")" ]; then
    pass "the packed terralume.scr is a stripped Windows program"
else
    fail "the packed terralume.scr is a stripped Windows program"
fi
if bash "$resources_test" "$windres" "$scr" >"$work/resources.log"; then
    pass "the packed terralume.scr keeps its resources"
else
    fail "the packed terralume.scr keeps its resources"
    cat "$work/resources.log"
fi

report
