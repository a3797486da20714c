#!/usr/bin/env bash
# Runs the program on a local demo database:
#   installs and builds (setup.sh), starts a private MariaDB server on 127.0.0.1,
#   creates the demo database `tarkon` (once; DEMO_LOTS lots per season, default 300),
#   writes the shared settings file ..\tarkon05.ini beside the working directory and
#   starts the program. Without a display it saves a picture of the main window instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh

run=$root/.run/demo
port=${DEMO_PORT:-3407}
scripts/dbserver.sh start "$run/db" "$port"
client=(mariadb --no-defaults -uroot --protocol=tcp -h127.0.0.1 -P"$port")
if ! "${client[@]}" -e "use tarkon" 2>/dev/null; then
    echo "Creating the demo database tarkon..."
    "${client[@]}" -e "CREATE DATABASE tarkon DEFAULT CHARACTER SET cp1250"
    "${client[@]}" tarkon <sql/schema.sql
    python3 sql/demodata.py --lots "${DEMO_LOTS:-300}" | "${client[@]}" tarkon
fi

mkdir -p "$run/work"
printf '[LogON]\r\nIP=127.0.0.1\r\nSQLport=%s\r\nUser=root\r\nPassword=\r\nDatabase=tarkon\r\nCisloPC=DU\r\n' \
    "$port" >"$run/tarkon05.ini"
cd "$run/work"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$root/build/src/velmora" "$@"
else
    picture=$run/velmora.png
    QT_QPA_PLATFORM=offscreen "$root/build/src/velmora" --screenshot "$picture" "$@"
    echo "No display here: a picture of the main window is in $picture."
    echo "To use the program itself, run this script in a desktop session, or under"
    echo "  xvfb-run -s '-screen 0 1400x800x24' with a VNC viewer attached."
fi
echo "The demo server keeps running; stop it with: scripts/dbserver.sh stop $run/db $port"
