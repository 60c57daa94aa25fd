#!/bin/sh
# make_locales.sh DIR NAME... - compiles the locales the tests read into DIR,
# for LOCPATH, from the system's locale sources (Debian's package "locales"),
# so that none of them need be installed on the machine. NAME is
# language_TERRITORY.CHARMAP (de_DE.UTF-8); each goes to the folder the C
# library looks for (de_DE.utf8). A locale whose sources are missing is left
# out: the tests that read it say so and skip it. Writes DIR/made at the end.
set -u
dir=$1
shift
mkdir -p "$dir"
for name in "$@"; do
  (
    input=${name%%.*}
    charmap=${name#*.}
    folder=$input.$(printf '%s' "$charmap" | tr 'A-Z' 'a-z' | tr -d -- '-_')
    rm -rf "$dir/$folder"
    # -c: warnings about the sources (there are some) still give the locale.
    localedef --no-archive -c -i "$input" -f "$charmap" "$dir/$folder" >/dev/null 2>&1
    [ -f "$dir/$folder/LC_TIME" ] || { rm -rf "$dir/$folder"; echo "make_locales.sh: no $name here"; }
  ) &
done
wait
touch "$dir/made"
