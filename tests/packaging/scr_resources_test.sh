#!/usr/bin/env bash
# scr_resources_test.sh WINDRES SCR - the resources Explorer and the Screen
# Saver settings read from terralume.scr itself, decompiled by windres: the
# version block (product "Terralume Screen Saver", version 3.3), icon 100 with
# its three sizes, string 1, the name in the list of screen savers, and the
# realistic style's JPEG pictures, and the application manifest that
# declares per-monitor DPI awareness (v2); and the file stays under 8 MB.
set -uo pipefail

windres=$1
scr=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$windres" -J coff -O rc -i "$scr" -o "$work/scr.rc" 2>"$work/err"; then
    cat "$work/err"
    echo "FAILED: windres cannot read the resources of $scr"
    exit 1
fi
passed=0
failed=0

# What the decompiled resources must hold: a description and a pattern
# (grep -E) for one line of them.
rules=(
    "the version block|^1 VERSIONINFO"
    "file version 3.3|^ *FILEVERSION 3, 3, 0, 0"
    "product version 3.3|^ *PRODUCTVERSION 3, 3, 0, 0"
    "the product name|VALUE \"ProductName\", \"Terralume Screen Saver\""
    "the product version text|VALUE \"ProductVersion\", \"3\.3\""
    "the file description|VALUE \"FileDescription\", \"Terralume Screen Saver\""
    "the original file name|VALUE \"OriginalFilename\", \"terralume\.scr\""
    "the data's licences|VALUE \"LegalCopyright\", \".*Blue Marble.*Natural Earth.*public domain"
    "icon group 100|^100 14 /\\* RT_GROUP_ICON \\*/"
    "icon 100 has three sizes|Has 3 elements"
    "string 1, the saver's name|^ *1, \"Terralume\"$"
    "the day picture at 2048|^\"DAY2048\" \"JPEG\""
    "the night picture at 2048|^\"NIGHT2048\" \"JPEG\""
    "the day picture at 4096|^\"DAY4096\" \"JPEG\""
    "the night picture at 4096|^\"NIGHT4096\" \"JPEG\""
    "the true-colour Moon|^\"MOON\" \"JPEG\""
    "the application manifest, resource 1|^1 24 /\\* RT_MANIFEST \\*/"
    "per-monitor DPI awareness v2|<dpiAwareness xmlns=\"\"http://schemas\\.microsoft\\.com/SMI/2016/WindowsSettings\"\">PerMonitorV2, PerMonitor</dpiAwareness>"
    "per-monitor DPI awareness before Windows 10|<dpiAware xmlns=\"\"http://schemas\\.microsoft\\.com/SMI/2005/WindowsSettings\"\">true/pm</dpiAware>"
)
for rule in "${rules[@]}"; do
    what=${rule%%|*}
    pattern=${rule#*|}
    if grep -Eq -- "$pattern" "$work/scr.rc"; then
        echo "ok: $what"
        passed=$((passed + 1))
    else
        echo "FAILED: $what (no line matches $pattern)"
        failed=$((failed + 1))
    fi
done
limit=8000000
size=$(stat -c %s "$scr")
if [ "$size" -lt "$limit" ]; then
    echo "ok: $size bytes, under $limit"
    passed=$((passed + 1))
else
    echo "FAILED: $scr is $size bytes, not under $limit"
    failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
