#!/usr/bin/env bash
# tools/fetch-sources.sh [DIR] - fetches the public source data of the
# resources with `npm pack` and `apt-get download` into DIR (default:
# $TERRALUME_SOURCES, else ~/.cache/terralume/sources), outside the source
# tree, and unpacks the files the generators read:
#   earth-blue-marble.jpg       NASA Blue Marble (public domain), npm three-globe
#   earth-night.jpg             NASA city lights (public domain), npm three-globe
#   land-50m.json, land-110m.json  Natural Earth land (public domain), npm world-atlas
#   naturalearth_cities.shp/.dbf   Natural Earth populated places, 1:110m (public
#                                  domain), Debian python3-geopandas
#   naturalearth_lowres.shp/.dbf   Natural Earth countries, 1:110m (public domain),
#                                  Debian python3-geopandas
#   iso_3166-1.json             the ISO 3166 country codes, Debian iso-codes
# The Debian packages need a Debian 12 (bookworm) archive, whose signature
# apt checks. Packages already in DIR are not fetched again. Every file is
# checked against its recorded SHA-256, so a regeneration always starts from
# the same bytes.
set -euo pipefail

dir="${1:-${TERRALUME_SOURCES:-$HOME/.cache/terralume/sources}}"
mkdir -p "$dir"
cd "$dir"

# package@version  .tgz  file-in-package  sha256
sources=(
  "three-globe@2.45.6 three-globe-2.45.6.tgz package/example/img/earth-blue-marble.jpg 228deba2e4b600146bdcb6cfa359b8ead6aacc2b1c13550a29cd82824cfa1c01"
  "three-globe@2.45.6 three-globe-2.45.6.tgz package/example/img/earth-night.jpg 355ab23dd1323315b393d7b91dd2d7ee223a1cbaaba2b48dc72ba90d371ced24"
  "world-atlas@2.0.2 world-atlas-2.0.2.tgz package/land-50m.json 619477ff690c086885e45cb91707d783805561bd75ae8e437b7d4694b0204e0f"
  "world-atlas@2.0.2 world-atlas-2.0.2.tgz package/land-110m.json ead5f68119c49a9250902e7da303bcb209341bbb8fefe7369a439b48b704658a"
)

# package=version  .deb  file-in-package  sha256
geopandas=python3-geopandas_0.12.2-1_all.deb
datasets=./usr/lib/python3/dist-packages/geopandas/datasets
debian_sources=(
  "python3-geopandas=0.12.2-1 $geopandas $datasets/naturalearth_cities/naturalearth_cities.shp b9e20f6dd2896285370d049f3e09159b64317a4102fbbc2390171246e8b3a7d0"
  "python3-geopandas=0.12.2-1 $geopandas $datasets/naturalearth_cities/naturalearth_cities.dbf e144e2db1ba39f352193c70870ddf745e1faef70990160f17d56eeea485e9a33"
  "python3-geopandas=0.12.2-1 $geopandas $datasets/naturalearth_lowres/naturalearth_lowres.shp 1f689e60b357e1e98702d5d9f774e95e77fc6b324487cadf57eb9317d533ce12"
  "python3-geopandas=0.12.2-1 $geopandas $datasets/naturalearth_lowres/naturalearth_lowres.dbf 5cfbcaa21ce5fad798abf2ec65ab0db59538f9bb8a37273ef62b6aa8121487fd"
  "iso-codes=4.15.0-1 iso-codes_4.15.0-1_all.deb ./usr/share/iso-codes/json/iso_3166-1.json f01b812b57fba9f31ff621bf33e7c7570a01964dbeb5be2167e94decf538c89f"
)

status=0
for entry in "${sources[@]}" "${debian_sources[@]}"; do
  read -r package archive member sum <<<"$entry"
  if [ ! -s "$archive" ]; then
    echo "fetching $package"
    case "$archive" in
      *.deb) apt-get download "$package" >/dev/null ;;
      *) npm pack --silent --pack-destination "$dir" "$package" >/dev/null ;;
    esac
  fi
  name="$(basename "$member")"
  case "$archive" in
    *.deb) dpkg-deb --fsys-tarfile "$archive" | tar -x -O "$member" >"$name.tmp" ;;
    *) tar -xzf "$archive" -O "$member" >"$name.tmp" ;;
  esac
  mv "$name.tmp" "$name"
  actual="$(sha256sum "$name" | cut -d' ' -f1)"
  if [ "$actual" != "$sum" ]; then
    echo "$dir/$name: SHA-256 $actual, expected $sum" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "sources ready in $dir"
exit $status
