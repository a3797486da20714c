#!/usr/bin/env bash
# Starts or stops a private MariaDB server on loopback, for the demo and the tests.
#   dbserver.sh start DIR PORT   creates DIR/data on first use, starts the server, waits until ready
#   dbserver.sh stop DIR PORT
# The server's root user has no password and listens on 127.0.0.1 only. It reads and writes
# files only in DIR/files (secure-file-priv) and takes none from a client (local-infile
# off): a server run as root must give no local user a way to write a file as root.
# VELMORA_DB_OPTIONS: further server options (the tests' own small servers use it).
set -euo pipefail
action=$1 dir=$(realpath -m "$2") port=$3
read -r -a extra <<<"${VELMORA_DB_OPTIONS:-}"
admin=(mariadb-admin --no-defaults --connect-timeout=2 -uroot --protocol=tcp -h127.0.0.1 -P"$port")

case "$action" in
start)
    # Temporary files of its own (beside, not inside, the data folder, where a folder
    # would read as a database), so nothing else on the machine cleans up under it, and
    # two servers made at once do not take each other's temporary tables.
    mkdir -p "$dir/tmp" "$dir/files"
    chmod 700 "$dir/files"
    if [ ! -d "$dir/data/mysql" ]; then
        if ! mariadb-install-db --no-defaults --user=root --datadir="$dir/data" \
            --tmpdir="$dir/tmp" \
            --auth-root-authentication-method=normal --skip-test-db ${extra[@]+"${extra[@]}"} \
            >"$dir/install.log" 2>&1; then
            grep -i -m 5 error "$dir/install.log" >&2 || tail -n 20 "$dir/install.log" >&2
            echo "The database could not be made; see $dir/install.log" >&2
            exit 1
        fi
    fi
    if "${admin[@]}" ping >/dev/null 2>&1; then
        exit 0
    fi
    mariadbd --no-defaults --user=root --datadir="$dir/data" --bind-address=127.0.0.1 \
        --port="$port" --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" \
        --log-error="$dir/error.log" --skip-name-resolve --tmpdir="$dir/tmp" \
        --innodb-buffer-pool-size=512M --innodb-flush-log-at-trx-commit=2 \
        --character-set-server=cp1250 --collation-server=cp1250_czech_cs \
        --secure-file-priv="$dir/files" --local-infile=0 \
        ${extra[@]+"${extra[@]}"} >/dev/null 2>&1 &
    for _ in $(seq 1 100); do
        if "${admin[@]}" ping >/dev/null 2>&1; then
            exit 0
        fi
        sleep 0.2
    done
    echo "The database server did not start; see $dir/error.log" >&2
    exit 1
    ;;
stop)
    "${admin[@]}" shutdown >/dev/null 2>&1 || true
    # Down means the port is free again for a new start.
    for _ in $(seq 1 100); do
        [ -e "$dir/mysqld.pid" ] || exit 0
        sleep 0.1
    done
    ;;
*)
    echo "usage: $0 start|stop DIR PORT" >&2
    exit 2
    ;;
esac
