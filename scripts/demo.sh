#!/usr/bin/env bash
# Runs the program on a local demo database:
#   installs and builds (setup.sh), starts a private MariaDB server on 127.0.0.1,
#   creates the demo database `tarkon` (DEMO_LOTS lots per season, default 300; made anew
#   when DEMO_LOTS differs from the existing demo), writes the shared settings file
#   ..\tarkon05.ini beside the working directory and starts the program under the Czech
#   locale. Without a display it saves a picture of the main window instead.
#   The demo server keeps running afterwards; stop it with: scripts/demo.sh --stop
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
run=$root/.run/demo
port=${DEMO_PORT:-3407}

if [ "${1:-}" = "--stop" ]; then
    scripts/dbserver.sh stop "$run/db" "$port"
    echo "The demo server is stopped."
    exit 0
fi

scripts/setup.sh
scripts/dbserver.sh start "$run/db" "$port"
client=(mariadb --no-defaults -uroot --protocol=tcp -h127.0.0.1 -P"$port")
lots=${DEMO_LOTS:-}
made=$(cat "$run/demo-lots" 2>/dev/null || true)
if "${client[@]}" -e "use tarkon" 2>/dev/null && { [ -z "$lots" ] || [ "$lots" = "$made" ]; }; then
    echo "Using the demo database tarkon of ${made:-an earlier run} lots per season" \
         "(DEMO_LOTS=N makes it anew with N lots)."
else
    lots=${lots:-300}
    echo "Creating the demo database tarkon with $lots lots per season..."
    "${client[@]}" -e "DROP DATABASE IF EXISTS tarkon; CREATE DATABASE tarkon DEFAULT CHARACTER SET cp1250"
    "${client[@]}" tarkon <sql/schema.sql
    python3 sql/demodata.py --lots "$lots" | "${client[@]}" tarkon
    echo "$lots" >"$run/demo-lots"
fi
# The change log's table (safe to run again on a database that has it).
"${client[@]}" tarkon <sql/audit.sql

mkdir -p "$run/work"
printf '[LogON]\r\nIP=127.0.0.1\r\nSQLport=%s\r\nUser=root\r\nPassword=\r\nDatabase=tarkon\r\nCisloPC=DU\r\n' \
    "$port" >"$run/tarkon05.ini"
cd "$run/work"
# The plant's users see Czech number and date formats.
export LANG=${DEMO_LANG:-cs_CZ.UTF-8} LC_ALL=${DEMO_LANG:-cs_CZ.UTF-8}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    "$root/build/src/velmora" "$@"
else
    picture=$run/velmora.png
    QT_QPA_PLATFORM="offscreen:configfile=$root/scripts/offscreen-screen.json" \
        "$root/build/src/velmora" --screenshot "$picture" "$@"
    echo "No display here: a picture of the main window is in $picture."
    echo "To use the program itself without a desktop, let it serve its own screen over VNC:"
    echo "  QT_QPA_PLATFORM=vnc:size=1400x800 scripts/demo.sh"
    echo "and point a VNC viewer at this machine's port 5900 (e.g. vncviewer localhost:5900)."
fi
echo "The demo server keeps running; stop it with: scripts/demo.sh --stop"
