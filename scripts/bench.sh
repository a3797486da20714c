#!/usr/bin/env bash
# Builds and runs the benchmarks against a private MariaDB server (started and stopped here).
# VELMORA_BENCH_PROGRAM names another program of bench/ to run the same way (the soak).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DVELMORA_BENCH=ON
server=$PWD/build/bench-db
port=${VELMORA_BENCH_PORT:-3408}
scripts/dbserver.sh start "$server" "$port"
trap 'scripts/dbserver.sh stop "$server" "$port"' EXIT
build/bench/"${VELMORA_BENCH_PROGRAM:-velmora_bench}" "$port" "$@"
