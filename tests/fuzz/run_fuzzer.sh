#!/usr/bin/env bash
# run_fuzzer.sh FUZZER SEEDS WORK SECONDS RSS_MB - one bounded libFuzzer run.
#
# The seed corpus (tests/fuzz/corpus/NAME) is read, never written; what the
# run finds goes to WORK/corpus, and a crashing input to WORK/ with its name
# printed. Prints the number of inputs run. Fails on any crash, leak,
# sanitizer report, timeout or memory limit.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4 rss=$5
mkdir -p "$work/corpus"
log="$work/last-run.log"
status=0
# -timeout: an input still running after a minute hangs (the slowest takes
# well under a second; a busy machine must not make one a finding).
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb="$rss" -timeout=60 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "$(basename "$fuzzer"): ${runs:-?} inputs in ${seconds}s, exit $status"
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  exit 1
fi
