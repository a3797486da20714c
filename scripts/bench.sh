#!/usr/bin/env bash
# Builds and runs the benchmarks against a private MariaDB server (started and stopped here).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
server=$PWD/build/bench-db
port=${VELMORA_BENCH_PORT:-3408}
scripts/dbserver.sh start "$server" "$port"
trap 'scripts/dbserver.sh stop "$server" "$port"' EXIT
build/bench/velmora_bench "$port" "$@"
