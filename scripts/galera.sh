#!/usr/bin/env bash
# Starts or stops a local 3-node Galera cluster on loopback, for the tests and the soak:
# each node a private server of scripts/dbserver.sh in DIR/nodeN, nothing of the system's.
#   galera.sh start DIR PORT1 PORT2 PORT3 [GALERA_PORT1 GALERA_PORT2 GALERA_PORT3]
#   galera.sh stop DIR PORT1 PORT2 PORT3
#   galera.sh stop-node DIR N PORT / start-node DIR N PORT (a node leaving and joining again)
# Node N's cluster traffic uses GALERA_PORTn (default 4567, 4577, 4587) and the port after
# it for incremental state transfer. The nodes start from one database copied, so no
# state transfer program is needed (wsrep_sst_method=skip).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
provider=/usr/lib/galera/libgalera_smm.so
action=$1 dir=$(realpath -m "$2")
shift 2

node_options() { # N GALERA_PORT CLUSTER_ADDRESSES
    echo "--wsrep-on=ON --wsrep-provider=$provider --wsrep-cluster-name=velmora" \
        "--wsrep-cluster-address=gcomm://$3 --wsrep-node-name=node$1" \
        "--wsrep-node-address=127.0.0.1:$2 --wsrep-sst-method=skip --wsrep-slave-threads=2" \
        "--wsrep-provider-options=base_host=127.0.0.1;base_port=$2;ist.recv_addr=127.0.0.1:$(($2 + 1));gcache.size=32M;pc.wait_prim=no" \
        "--binlog-format=ROW --innodb-autoinc-lock-mode=2" \
        "--innodb-buffer-pool-size=64M --innodb-log-file-size=16M"
}

start_node() { # N PORT GALERA_PORT ADDRESSES [--wsrep-new-cluster]
    echo "$3" >"$dir/node$1/galera-port"
    VELMORA_DB_SERVER_OPTIONS="$(node_options "$1" "$3" "$4") ${5:-}" \
        "$here/dbserver.sh" start "$dir/node$1" "$2"
}

# One database for all nodes: made once, given the cluster's identity by a first start of
# node 1, then copied, so that the nodes join at the same state with no transfer at all.
make_nodes() { # PORT1 GALERA_PORT1 ADDRESSES
    mkdir -p "$dir/node1"
    start_node 1 "$1" "$2" "$3" --wsrep-new-cluster
    "$here/dbserver.sh" stop "$dir/node1" "$1"
    for n in 2 3; do
        mkdir -p "$dir/node$n/tmp"
        cp -a "$dir/node1/data" "$dir/node$n/data"
        sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 0/' "$dir/node$n/data/grastate.dat"
    done
}

wait_ready() { # PORT SIZE
    for _ in $(seq 1 150); do
        state=$(mariadb --no-defaults -uroot --protocol=tcp -h127.0.0.1 -P"$1" -N -B -e \
            "select (select VARIABLE_VALUE from information_schema.GLOBAL_STATUS where VARIABLE_NAME='WSREP_CLUSTER_SIZE'), (select VARIABLE_VALUE from information_schema.GLOBAL_STATUS where VARIABLE_NAME='WSREP_READY')" 2>/dev/null || true)
        [ "$state" = "$2	ON" ] && return 0
        sleep 0.2
    done
    echo "The cluster's node on port $1 did not become ready ($state); see $dir/node*/error.log" >&2
    exit 1
}

case "$action" in
start)
    ports=("$1" "$2" "$3")
    galera=("${4:-4567}" "${5:-4577}" "${6:-4587}")
    addresses="127.0.0.1:${galera[0]},127.0.0.1:${galera[1]},127.0.0.1:${galera[2]}"
    mkdir -p "$dir"
    echo "$addresses" >"$dir/addresses"
    [ -d "$dir/node3/data/mysql" ] || make_nodes "${ports[0]}" "${galera[0]}" "$addresses"
    # All three start at the same state and wait; node 1 then makes them the cluster's
    # primary component together, so that none needs a state transfer.
    for n in 1 2 3; do
        start_node "$n" "${ports[$((n - 1))]}" "${galera[$((n - 1))]}" "$addresses"
    done
    mariadb --no-defaults -uroot --protocol=tcp -h127.0.0.1 -P"${ports[0]}" -e \
        "SET GLOBAL wsrep_provider_options='pc.bootstrap=YES'"
    wait_ready "${ports[0]}" 3
    wait_ready "${ports[1]}" 3
    wait_ready "${ports[2]}" 3
    ;;
stop)
    # The joined nodes first, the one that began the cluster last.
    for n in 3 2 1; do
        port=${!n}
        "$here/dbserver.sh" stop "$dir/node$n" "$port"
    done
    ;;
stop-node)
    "$here/dbserver.sh" stop "$dir/node$1" "$2"
    ;;
start-node)
    start_node "$1" "$2" "$(cat "$dir/node$1/galera-port")" "$(cat "$dir/addresses")"
    ;;
*)
    echo "usage: $0 start|stop DIR PORT1 PORT2 PORT3 | stop-node|start-node DIR N PORT" >&2
    exit 2
    ;;
esac
