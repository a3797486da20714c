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

# Qt's own VNC server listens on every network interface without a password: the demo's
# remote view is an X server of its own with a VNC server on loopback (--vnc) instead.
case "${QT_QPA_PLATFORM:-}" in
vnc*)
    echo "Qt's VNC server would listen on every network interface without a password." >&2
    echo "Use: scripts/demo.sh --vnc (a VNC server on 127.0.0.1:5900; from elsewhere through" >&2
    echo "an SSH tunnel: ssh -L 5900:127.0.0.1:5900 this-machine)." >&2
    exit 2
    ;;
esac
vnc=""
if [ "${1:-}" = "--vnc" ]; then
    vnc=1
    shift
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
if [ -n "$vnc" ]; then
    source "$root/scripts/packages.sh"
    install_packages "$run/apt.log" xvfb x11vnc qt6-qpa-plugins
    # Xvfb picks a free display itself and says which.
    exec {displays}<> <(:)
    Xvfb -displayfd "$displays" -screen 0 1400x800x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
    xvfb=$!
    read -r -t 10 number <&"$displays"
    display=:$number
    x11vnc -display "$display" -localhost -rfbport "${DEMO_VNC_PORT:-5900}" -forever -shared \
        -quiet -o "$run/x11vnc.log" &
    x11vnc=$!
    trap 'kill "$x11vnc" "$xvfb" 2>/dev/null || true' EXIT
    echo "Point a VNC viewer at 127.0.0.1:${DEMO_VNC_PORT:-5900} (from another machine through" \
         "an SSH tunnel: ssh -L 5900:127.0.0.1:5900 this-machine)."
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$root/build/src/velmora" "$@"
elif [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    "$root/build/src/velmora" "$@"
else
    picture=$run/velmora.png
    QT_QPA_PLATFORM="offscreen:configfile=$root/scripts/offscreen-screen.json" \
        "$root/build/src/velmora" --screenshot "$picture" "$@"
    echo "No display here: a picture of the main window is in $picture."
    echo "To use the program itself without a desktop: scripts/demo.sh --vnc, and point a VNC"
    echo "viewer at 127.0.0.1:5900 (from another machine through an SSH tunnel)."
fi
echo "The demo server keeps running; stop it with: scripts/demo.sh --stop"
