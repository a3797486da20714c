#!/usr/bin/env bash
# Installs the build in BUILD into a temporary folder and checks what a workstation gets:
# the program, its report module, a desktop entry the desktop accepts, and its icon; and
# that the program, installed or as built, finds its module, and a copy without it says so.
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
export QT_QPA_PLATFORM=offscreen
for program in "$root/opt/velmora/bin/velmora" "$build/src/velmora"; do
    "$program" --check-installation >/dev/null || { echo "$program lacks its module" >&2; exit 1; }
done
mkdir "$root/alone"
cp "$build/src/velmora" "$root/alone/"
if said=$("$root/alone/velmora" --check-installation 2>&1); then
    echo "a program without its module passed the check" >&2
    exit 1
fi
grep -q 'libvelmora_reports.so' <<<"$said" || { echo "unclear: $said" >&2; exit 1; }
echo "installed and valid"
