#!/usr/bin/env bash
# clouds_wine_test.sh WINE_RUN LOGIC_TESTS SERVER JPEG - the cloud map's
# tests of the Windows home (WinHTTP, the Windows Imaging Component) under
# Wine, against a local HTTP server this script starts and ends.
set -u
wine_run=$1 tests=$2 server=$3 jpeg=$4
work=$(mktemp -d /tmp/terralume-clouds-wine.XXXXXX) || exit 1
python3 "$server" "$work/files" "$work/port" "$jpeg" &
server_pid=$!
trap 'kill $server_pid 2>/dev/null; wait $server_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 600); do  # 60 s
  [ -s "$work/port" ] && break
  sleep 0.1
done
[ -s "$work/port" ] || { echo "FAIL: the local cloud server did not say its port within 60 s"; exit 1; }
# Wine hands the variable on to the Windows program.
export TERRALUME_CLOUD_SERVER=$(cat "$work/port")
"$wine_run" "$tests" --gtest_filter='Cloud*'
