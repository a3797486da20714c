#!/usr/bin/env bash
# Installs the build in BUILD into a temporary folder and checks what a workstation gets:
# the program, a desktop entry the desktop accepts, and its icon.
#   check-install.sh BUILD
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /opt/velmora >/dev/null
for file in bin/velmora share/applications/velmora.desktop \
            share/icons/hicolor/scalable/apps/velmora.svg; do
    [ -e "$root/opt/velmora/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
[ -x "$root/opt/velmora/bin/velmora" ] || { echo "the program is not executable" >&2; exit 1; }
desktop-file-validate "$root/opt/velmora/share/applications/velmora.desktop"
grep -q '^Path=/' "$root/opt/velmora/share/applications/velmora.desktop"
echo "installed and valid"
