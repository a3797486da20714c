#!/usr/bin/env bash
# Starts or stops a local 3-node Galera cluster on loopback, for the tests and the soak:
# each node a private server of scripts/dbserver.sh in DIR/nodeN, nothing of the system's.
#   galera.sh start DIR PORT1 PORT2 PORT3 [GALERA_PORT1 GALERA_PORT2 GALERA_PORT3]
#   galera.sh stop DIR PORT1 PORT2 PORT3
#   galera.sh stop-node DIR N PORT / start-node DIR N PORT (a node leaving and joining again)
# Node N's cluster traffic uses GALERA_PORTn (default 4567, 4577, 4587) and the port after
# it for incremental state transfer, both on 127.0.0.1 only. Node 1 begins the cluster; a node joining gets the
# cluster's data from another by a dump over its own SQL port (a test cluster holds a few
# small databases), or the writes it missed from the other's cache.
# Needs Debian's galera-4 (setup.sh installs it with the test packages).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
provider=/usr/lib/galera/libgalera_smm.so
action=$1 dir=$(realpath -m "$2")
shift 2

node_options() { # N GALERA_PORT CLUSTER_ADDRESSES PORT
    echo "--wsrep-on=ON --wsrep-provider=$provider --wsrep-cluster-name=velmora" \
        "--wsrep-cluster-address=gcomm://$3 --wsrep-node-name=node$1" \
        "--wsrep-node-address=127.0.0.1:$2 --wsrep-sst-method=mysqldump --wsrep-sst-auth=root: --wsrep-sst-receive-address=127.0.0.1:$4 --wsrep-slave-threads=2" \
        "--wsrep-provider-options=base_host=127.0.0.1;base_port=$2;gmcast.listen_addr=tcp://127.0.0.1:$2;ist.recv_addr=127.0.0.1:$(($2 + 1));gcache.size=32M" \
        "--binlog-format=ROW --innodb-autoinc-lock-mode=2" \
        "--innodb-buffer-pool-size=64M --innodb-log-file-size=16M"
}

start_node() { # N PORT GALERA_PORT ADDRESSES [--wsrep-new-cluster]
    mkdir -p "$dir/node$1"
    echo "$3" >"$dir/node$1/galera-port"
    VELMORA_DB_OPTIONS="$(node_options "$1" "$3" "$4" "$2") ${5:-}" \
        "$here/dbserver.sh" start "$dir/node$1" "$2"
}

# The state transfer programs come with Debian's mariadb-server, which would also
# start a system service: they are taken from its package into DIR/sst instead.
sst_programs() {
    if [ ! -x "$dir/sst/usr/bin/wsrep_sst_mysqldump" ]; then
        mkdir -p "$dir/sst"
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        # A machine whose package lists were never read gets them first.
        # The same version as the installed server's programs.
        package="mariadb-server=$(dpkg-query -W -f='${Version}' mariadb-server-core)"
        (cd "$dir/sst" && { apt-get download -q "$package" >/dev/null 2>&1 ||
            { $sudo apt-get update -q >/dev/null 2>&1 &&
                apt-get download -q "$package" >/dev/null 2>&1; }; } &&
            dpkg-deb -x mariadb-server_*.deb .) || {
            echo "The cluster's state transfer programs could not be had (apt-get download mariadb-server)" >&2
            exit 1
        }
    fi
    export PATH="$dir/sst/usr/bin:$PATH"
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
    sst_programs
    # Node 1 begins the cluster; the others join it and are given its data by a dump
    # (mariadb-dump, root from loopback: a test cluster of a few tables).
    start_node 1 "${ports[0]}" "${galera[0]}" "$addresses" --wsrep-new-cluster
    start_node 2 "${ports[1]}" "${galera[1]}" "$addresses"
    start_node 3 "${ports[2]}" "${galera[2]}" "$addresses"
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
    sst_programs
    start_node "$1" "$2" "$(cat "$dir/node$1/galera-port")" "$(cat "$dir/addresses")"
    wait_ready "$2" 3
    ;;
*)
    echo "usage: $0 start|stop DIR PORT1 PORT2 PORT3 | stop-node|start-node DIR N PORT" >&2
    exit 2
    ;;
esac
