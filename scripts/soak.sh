#!/usr/bin/env bash
# Soak of the season's sequence with four workstations at once (see bench/soak_sequence.cpp),
# against a private MariaDB server started and stopped here. Extra arguments go to the soak.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
server=$PWD/build/bench-db
port=${VELMORA_BENCH_PORT:-3408}
scripts/dbserver.sh start "$server" "$port"
trap 'scripts/dbserver.sh stop "$server" "$port"' EXIT
build/bench/velmora_soak "$port" "$@"
