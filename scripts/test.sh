#!/usr/bin/env bash
# Builds and runs the whole test suite against a private MariaDB server that it starts
# on 127.0.0.1 and stops at the end. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

server=$PWD/build/test-db
port=${VELMORA_TEST_PORT:-3406}
scripts/dbserver.sh start "$server" "$port"
trap 'scripts/dbserver.sh stop "$server" "$port"' EXIT

export VELMORA_TEST_PORT=$port QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure "$@"
