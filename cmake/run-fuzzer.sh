#!/usr/bin/env bash
# run-fuzzer.sh FUZZER CORPUS SECONDS [SEED COMMAND...]
# Runs one libFuzzer target for a bounded time on a fresh corpus; fails on any finding.
set -euo pipefail
fuzzer=$1 corpus=$2 seconds=$3
shift 3
rm -rf "$corpus"
mkdir -p "$corpus"
if [ $# -gt 0 ]; then
  "$@" "$corpus"
fi
artifacts="$corpus.artifacts"
mkdir -p "$artifacts"
exec "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
     -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus"
