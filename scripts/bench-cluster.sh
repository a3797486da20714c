#!/usr/bin/env bash
# What a cluster costs per save: times a move on a private single server against one node
# of a private three-node cluster on loopback (bench/bench_cluster_move.cpp). Both are
# started and stopped here. Arguments: [MOVES].
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DVELMORA_BENCH=ON
server=$PWD/build/bench-db
port=${VELMORA_BENCH_PORT:-3408}
cluster=$PWD/build/bench-cluster
nodes=("$((port + 20))" "$((port + 21))" "$((port + 22))")
stop_servers() {
    scripts/galera.sh stop "$cluster" "${nodes[@]}"
    scripts/dbserver.sh stop "$server" "$port"
}
trap stop_servers EXIT
scripts/dbserver.sh start "$server" "$port"
scripts/galera.sh start "$cluster" "${nodes[@]}" 4667 4677 4687
build/bench/velmora_bench_move "$port" "${nodes[0]}" "$@"
