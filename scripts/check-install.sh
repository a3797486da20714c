#!/usr/bin/env bash
# Installs the build in BUILD into a temporary folder and checks what a workstation gets:
# the program, its report module, a desktop entry the desktop accepts, and its icon; and
# that the program, installed or as built, finds its module, and a copy without it says so.
#   check-install.sh BUILD [MODULE_OF_ANOTHER_BUILD]
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /opt/velmora >/dev/null
for file in bin/velmora lib/velmora/libvelmora_reports.so share/applications/velmora.desktop \
            share/icons/hicolor/scalable/apps/velmora.svg; do
    [ -e "$root/opt/velmora/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
[ -x "$root/opt/velmora/bin/velmora" ] || { echo "the program is not executable" >&2; exit 1; }
desktop-file-validate "$root/opt/velmora/share/applications/velmora.desktop"
grep -q '^Path=/' "$root/opt/velmora/share/applications/velmora.desktop"
# The check needs no display.
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
for program in "$root/opt/velmora/bin/velmora" "$build/src/velmora"; do
    said=$("$program" --check-installation) || { echo "$program lacks its module" >&2; exit 1; }
    # The module called, and called back into the program.
    [[ $said =~ ^installation\ complete\ \(.*2025\)$ ]] || { echo "$program: $said" >&2; exit 1; }
done
# A lone copy of the program, then with a file that is no module, then with a module of
# another build: each time the check fails (status 1) and says why.
mkdir "$root/alone"
cp "$build/src/velmora" "$root/alone/"
expect_refusal() {
    local said status=0
    said=$("$root/alone/velmora" --check-installation 2>&1) || status=$?
    [ "$status" = 1 ] || { echo "$1: status $status: $said" >&2; exit 1; }
    grep -q "$2" <<<"$said" || { echo "$1: unclear: $said" >&2; exit 1; }
}
expect_refusal "no module" "nenašel svůj modul libvelmora_reports.so"
echo "no library" >"$root/alone/libvelmora_reports.so"
expect_refusal "no library" "nelze načíst"
if [ -n "${2:-}" ]; then
    cp "$2" "$root/alone/libvelmora_reports.so"
    expect_refusal "another build" "patří k jinému sestavení"
fi
echo "installed and valid"
