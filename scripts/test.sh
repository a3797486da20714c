#!/usr/bin/env bash
# Builds and runs the whole test suite against a private MariaDB server that it starts
# on 127.0.0.1 and stops at the end: once as built for use, once built with Address- and
# UndefinedBehaviorSanitizer (build-sanitize/). Extra arguments go to ctest.
# VELMORA_SANITIZE=0 skips the sanitizer run; VELMORA_WERROR=1 (set by CI) makes every
# compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=-DVELMORA_WERROR=$([ "${VELMORA_WERROR:-0}" = 1 ] && echo ON || echo OFF)
export VELMORA_TEST_PACKAGES=1 # and LibreOffice, which reads the exported workbooks back
scripts/setup.sh build "$werror"

server=$PWD/build/test-db
port=${VELMORA_TEST_PORT:-3406}
scripts/dbserver.sh start "$server" "$port"
trap 'scripts/dbserver.sh stop "$server" "$port"' EXIT

export VELMORA_TEST_PORT=$port QT_QPA_PLATFORM=offscreen
# The plant's locale: decimal commas, Czech dates. A test that needs another sets it itself.
export LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8
# Two at a time: every test has a database (and, for outages, a server) of its own.
ctest --test-dir build --output-on-failure -j2 "$@"

if [ "${VELMORA_SANITIZE:-1}" != 0 ]; then
    echo "The same suite, built with the sanitizers:"
    scripts/setup.sh build-sanitize -DVELMORA_SANITIZE=ON "$werror"
    # Leaks are errors; the caches Qt and the font library keep until the process ends
    # are suppressed. Tests that measure time or only take pictures are left to the plain
    # run: the sanitizers slow everything down several times.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp
    export UBSAN_OPTIONS=print_stacktrace=1
    ctest --test-dir build-sanitize --output-on-failure -j2 \
        -E 'Picture|StalledServer|BoundedInTime|NarrowsOnceAfterTyping' "$@"
fi
