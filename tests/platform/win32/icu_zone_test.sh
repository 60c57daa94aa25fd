#!/usr/bin/env bash
# icu_zone_test.sh WINE_RUN LOGIC_TESTS ICU_DIR - the zone and city tests
# under Wine with ICU as the system's icu.dll (ICU_DIR holds icu.dll and its
# data file), put in the prefix's system32 where Windows keeps it. The user's
# zone is America/New_York, which Wine gives Windows as "Eastern Standard
# Time" and ICU maps back to the tz database's name; the test program checks
# that ICU answered. (Wine gives Europe/Berlin as "Central Europe Standard
# Time", the same clock, which ICU names Europe/Budapest.)
set -euo pipefail
wine_run=$1 program=$2 icu_dir=$3

# The prefix, made by a first run.
"$wine_run" cmd.exe /c exit >/dev/null 2>&1 || true
system32="$WINEPREFIX/drive_c/windows/system32"
if [ ! -d "$system32" ]; then
  echo "FAIL: no system32 in $WINEPREFIX after making the prefix" >&2
  exit 1
fi
cp "$icu_dir/icu.dll" "$icu_dir/icudt72l.dat" "$system32/"

TZ=America/New_York TERRALUME_EXPECT_ICU=America/New_York \
  "$wine_run" "$program" --gtest_filter='ZoneTime*:Cities*'
