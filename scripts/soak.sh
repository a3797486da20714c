#!/usr/bin/env bash
# Soak of the season's sequence with four workstations at once (see bench/soak_sequence.cpp),
# on the benchmarks' private server. Arguments: [OPERATIONS] [--unsafe].
set -euo pipefail
cd "$(dirname "$0")/.."
VELMORA_BENCH_PROGRAM=velmora_soak exec scripts/bench.sh "$@"
