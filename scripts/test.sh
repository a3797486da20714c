#!/usr/bin/env bash
# Builds and runs the whole test suite against a private MariaDB server that it starts
# on 127.0.0.1 and stops at the end: once as built for use, once built with Address- and
# UndefinedBehaviorSanitizer (build-sanitize/). Extra arguments go to ctest.
# A local three-node database cluster (scripts/galera.sh) runs beside the server for the
# cluster's tests, and the season's soak runs on it: spread over the three nodes, then again
# with one node stopped part-way.
# VELMORA_SANITIZE=0 skips the sanitizer run; VELMORA_WERROR=1 (set by CI) makes every
# compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=-DVELMORA_WERROR=$([ "${VELMORA_WERROR:-0}" = 1 ] && echo ON || echo OFF)
export VELMORA_TEST_PACKAGES=1 # and LibreOffice, which reads the exported workbooks back
scripts/setup.sh build "$werror" -DVELMORA_BENCH=ON

server=$PWD/build/test-db
port=${VELMORA_TEST_PORT:-3406}
scripts/dbserver.sh start "$server" "$port"
cluster=$PWD/build/test-cluster
nodes=("$((port + 10))" "$((port + 11))" "$((port + 12))")
stop_servers() {
    scripts/galera.sh stop "$cluster" "${nodes[@]}"
    scripts/dbserver.sh stop "$server" "$port"
}
trap stop_servers EXIT
# The cluster's own traffic on ports of its own too, so that two runs can share a machine.
scripts/galera.sh start "$cluster" "${nodes[@]}" "$((port + 1101))" "$((port + 1111))" "$((port + 1121))"
VELMORA_TEST_CLUSTER=$(printf '127.0.0.1:%s,' "${nodes[@]}")
export VELMORA_TEST_CLUSTER=${VELMORA_TEST_CLUSTER%,}

export VELMORA_TEST_PORT=$port QT_QPA_PLATFORM=offscreen
# The plant's locale: decimal commas, Czech dates. A test that needs another sets it itself.
export LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8
# Two at a time: every test has a database (and, for outages, a server) of its own.
ctest --test-dir build --output-on-failure -j2 "$@"

echo "The season's soak on the cluster, spread over its nodes, then with node 2 stopped part-way:"
VELMORA_SOAK_SERVERS=$VELMORA_TEST_CLUSTER build/bench/velmora_soak "${nodes[0]}"
VELMORA_SOAK_SERVERS=$VELMORA_TEST_CLUSTER \
    VELMORA_SOAK_STOP_NODE="scripts/galera.sh stop-node $cluster 2 ${nodes[1]}" \
    build/bench/velmora_soak "${nodes[0]}"
scripts/galera.sh start-node "$cluster" 2 "${nodes[1]}"

if [ "${VELMORA_SANITIZE:-1}" != 0 ]; then
    echo "The same suite, built with the sanitizers:"
    scripts/setup.sh build-sanitize -DVELMORA_SANITIZE=ON "$werror"
    # Leaks are errors; the caches Qt and the font library keep until the process ends
    # are suppressed. Tests that measure time, hit a window of a second between two of the
    # program's own time-outs, or only take pictures are left to the plain run: the
    # sanitizers slow everything down several times.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp
    export UBSAN_OPTIONS=print_stacktrace=1
    ctest --test-dir build-sanitize --output-on-failure -j2 \
        -E 'Picture|StalledServer|BoundedInTime|NarrowsOnceAfterTyping|EndedAfterItsCommandSucceeded' "$@"
fi
