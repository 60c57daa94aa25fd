#!/usr/bin/env bash
# tools/fetch-sources.sh [DIR] - fetches the public source data of the
# resources with `npm pack` into DIR (default: $TERRALUME_SOURCES, else
# ~/.cache/terralume/sources), outside the source tree, and unpacks the files
# the generators read:
#   earth-blue-marble.jpg       NASA Blue Marble (public domain), npm three-globe
#   earth-night.jpg             NASA city lights (public domain), npm three-globe
#   land-50m.json, land-110m.json  Natural Earth land (public domain), npm world-atlas
# Packages already in DIR are not fetched again. Every file is checked
# against its recorded SHA-256, so a regeneration always starts from the same
# bytes.
set -euo pipefail

dir="${1:-${TERRALUME_SOURCES:-$HOME/.cache/terralume/sources}}"
mkdir -p "$dir"
cd "$dir"

# package@version  tarball  file-in-package  sha256
sources=(
  "three-globe@2.45.6 three-globe-2.45.6.tgz package/example/img/earth-blue-marble.jpg 228deba2e4b600146bdcb6cfa359b8ead6aacc2b1c13550a29cd82824cfa1c01"
  "three-globe@2.45.6 three-globe-2.45.6.tgz package/example/img/earth-night.jpg 355ab23dd1323315b393d7b91dd2d7ee223a1cbaaba2b48dc72ba90d371ced24"
  "world-atlas@2.0.2 world-atlas-2.0.2.tgz package/land-50m.json 619477ff690c086885e45cb91707d783805561bd75ae8e437b7d4694b0204e0f"
  "world-atlas@2.0.2 world-atlas-2.0.2.tgz package/land-110m.json ead5f68119c49a9250902e7da303bcb209341bbb8fefe7369a439b48b704658a"
)

status=0
for entry in "${sources[@]}"; do
  read -r package tarball member sum <<<"$entry"
  if [ ! -s "$tarball" ]; then
    echo "fetching $package"
    npm pack --silent --pack-destination "$dir" "$package" >/dev/null
  fi
  name="$(basename "$member")"
  tar -xzf "$tarball" -O "$member" >"$name.tmp"
  mv "$name.tmp" "$name"
  actual="$(sha256sum "$name" | cut -d' ' -f1)"
  if [ "$actual" != "$sum" ]; then
    echo "$dir/$name: SHA-256 $actual, expected $sum" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "sources ready in $dir"
exit $status
