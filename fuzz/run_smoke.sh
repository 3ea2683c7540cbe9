#!/usr/bin/env bash
# run_smoke.sh TARGET SCRATCH SEEDS SECONDS: a short libFuzzer run that fails on any finding.
set -euo pipefail
target=$1 scratch=$2 seeds=$3 seconds=$4
rm -rf "$scratch"
mkdir -p "$scratch/corpus" "$scratch/artifacts"
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/artifacts/" "$scratch/corpus" "$seeds"
