#!/usr/bin/env bash
# Tries the Windows build (scripts/windows.sh) under Wine against a private MariaDB server
# on 127.0.0.1, as a workstation would use it:
#   - the Windows tests (the core's, and a workstation's day through the real windows:
#     start, a saved figure with its change-log row, CSV and Excel exports), whose
#     workbook LibreOffice then reads back here;
#   - the program itself, on Windows' own platform (a screen of Xvfb), started on a
#     plant's shared settings with a login that has table grants only: its history row,
#     the register, and a picture of the main window (build/pictures, beside the Linux
#     ones);
#   - the setup program, installed silently (also into a folder given as the update
#     gives it, and uninstalled), the installed program's own check, and the installed
#     program started on the plant's settings.
#   windows-check.sh [build folder]    (default build-windows/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/${1:-build-windows}
version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
port=${VELMORA_WINDOWS_TEST_PORT:-3436}
server=$build/test-db
scripts/dbserver.sh start "$server" "$port"
trap 'scripts/dbserver.sh stop "$server" "$port"' EXIT

# A Wine prefix of the build's own, never shown on a display (one mode per prefix).
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
# A program that waits for an answer no one gives (a message box) must not hold the run.
run() { timeout --kill-after=10 "$@"; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix $WINEPREFIX"
    run 300 "$wine" wineboot --init >/dev/null 2>&1
    /usr/lib/wine/wineserver64 -w
fi
# The plant's users work under the Czech locale.
export LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8
fail() {
    echo "Windows check failed: $*" >&2
    exit 1
}

echo "The Windows tests under Wine:"
exports=$build/windows-exports
rm -rf "$exports"
mkdir -p "$exports"
# A Windows path: the tests work in a folder on another drive.
VELMORA_TEST_PORT=$port VELMORA_WINDOWS_EXPORTS="Z:${exports//\//\\}" \
    ctest --test-dir "$build" --output-on-failure --timeout 300
# The workbook the Windows program wrote, read by LibreOffice (values as stored, not as
# shown, with a decimal point): the saved figure and the lots.
LC_ALL=C.UTF-8 LANG=C.UTF-8 run 300 soffice --headless \
    --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,false,true,false' \
    --outdir "$exports/read" "$exports/register.xlsx" >/dev/null 2>&1 ||
    fail "LibreOffice could not read the workbook"
read_back=$(cat "$exports/read/register.csv")
grep -q ';25-100-00001;.*;15000;' <<<"$read_back" || fail "workbook lacks the saved figure: $read_back"
grep -q ';25-100-00002;.*;1234\.5;' <<<"$read_back" || fail "workbook lacks 1234.5: $read_back"

echo "The Windows program under Wine, on a plant's settings:"
client=(mariadb --no-defaults -uroot --protocol=tcp -h127.0.0.1 -P"$port")
"${client[@]}" -e "DROP DATABASE IF EXISTS tarkon; CREATE DATABASE tarkon DEFAULT CHARACTER SET cp1250"
"${client[@]}" tarkon <sql/schema.sql
python3 sql/demodata.py --lots 40 --seasons 2025,2026 | "${client[@]}" tarkon
"${client[@]}" tarkon <sql/audit.sql
"${client[@]}" tarkon <sql/season_lock.sql
# The plant's login: grants on the program's tables, not root.
grants="DROP USER IF EXISTS 'stanice'@'%'; CREATE USER 'stanice'@'%' IDENTIFIED BY 'zkouska-Windows';"
for table in pp_vu pp prihpre sklpalety sklmista historiem pp_vu_zmeny poradi_sezony; do
    grants+=" GRANT SELECT, INSERT, UPDATE, DELETE ON tarkon.$table TO 'stanice'@'%';"
done
"${client[@]}" tarkon -e "$grants"
plant=$build/plant
rm -rf "$plant"
mkdir -p "$plant/work"
printf '[LogON]\r\nIP=127.0.0.1\r\nSQLport=%s\r\nUser=stanice\r\nPassword=zkouska-Windows\r\nDatabase=tarkon\r\nCisloPC=W7\r\n' \
    "$port" >"$plant/tarkon05.ini"
# Beside the Linux pictures.
mkdir -p "$root/build/pictures"
picture=$root/build/pictures/windows-main-window.png
rm -f "$picture"
# On Windows' own platform, on a screen of Xvfb, as a workstation shows it: a prefix of its
# own, since a Wine prefix first started without a display never shows windows later.
(cd "$plant/work" && WINEPREFIX=$build/wine-display run 300 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$wine" "$build/bin/velmora.exe" --screenshot "Z:${picture//\//\\}" 2>/dev/null) ||
    fail "the program did not start"
[ -s "$picture" ] || fail "no picture of the main window"
started=$("${client[@]}" -N tarkon -e "select concat_ws('|', pc, computeruser, computername, mverze) from historiem")
address=$("${client[@]}" -N tarkon -e "select ipadr from historiem")
[[ $address =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the workstation's address: '$address'"
# The names Windows gives (Wine sets USERNAME and COMPUTERNAME itself, as Windows does).
names=$(run 60 "$wine" cmd /c 'echo %USERNAME%^|%COMPUTERNAME%' | tr -d '\r')
[ "$started" = "W7|$names|$version" ] || fail "history row: $started, Windows: $names"

echo "The setup program under Wine:"
setup=$build/velmora-setup-$version.exe
[ -f "$setup" ] || fail "no setup program $setup"
# It asks for no elevation: the program's update runs it as the plant's user.
grep -aq 'level="asInvoker"' "$setup" || fail "the setup program asks for administrator rights"
run 300 "$wine" "$setup" /S || fail "the setup program failed"
installed=$WINEPREFIX/drive_c/Tarkon/Velmora
for file in velmora.exe velmora_reports.dll Qt6Widgets.dll libmariadb.dll libcurl.dll \
            platforms/qwindows.dll styles/qwindowsvistastyle.dll uninstall.exe; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done
said=$(run 120 "$wine" 'C:\Tarkon\Velmora\velmora.exe' --check-installation 2>&1) ||
    fail "the installed program's check: $said"
[[ $said == *"installation complete"* ]] || fail "the installed program's check: $said"
# Installed as a workstation has it, with the plant's settings beside its folder
# (C:\Tarkon\tarkon05.ini), started from its folder: it shows the register.
display=$build/wine-display
WINEPREFIX=$display run 300 xvfb-run -a "$wine" "$setup" /S 2>/dev/null ||
    fail "the setup program failed on a display"
cp "$plant/tarkon05.ini" "$display/drive_c/Tarkon/tarkon05.ini"
shown=$root/build/pictures/windows-installed-program.png
rm -f "$shown"
(cd "$display/drive_c/Tarkon/Velmora" && WINEPREFIX=$display run 300 xvfb-run -a \
    -s "-screen 0 1280x1024x24" "$wine" velmora.exe --screenshot "Z:${shown//\//\\}" 2>/dev/null) ||
    fail "the installed program did not start"
[ -s "$shown" ] || fail "no picture of the installed program"
[ "$("${client[@]}" -N tarkon -e "select count(*) from historiem")" = 2 ] ||
    fail "the installed program wrote no history row"
# As the version check starts it: into the program's folder, given as /DIR="folder\"
# (from a batch file, whose command line reaches the setup as it is written).
printf '@"%s" /S /DIR="C:\\Tarkon\\Jinde\\"\r\n' "Z:${setup//\//\\}" >"$build/update.cmd"
run 300 "$wine" cmd /c "Z:${build//\//\\}\\update.cmd"
[ -f "$WINEPREFIX/drive_c/Tarkon/Jinde/velmora.exe" ] || fail "the update's folder /DIR= was not used"
# The uninstaller takes what the setup put there and leaves the plant's own files.
echo "[LogON]" >"$WINEPREFIX/drive_c/Tarkon/Jinde/velmora.ini"
run 120 "$wine" 'C:\Tarkon\Jinde\uninstall.exe' /S '_?=C:\Tarkon\Jinde' ||
    fail "the uninstaller failed"
[ ! -f "$WINEPREFIX/drive_c/Tarkon/Jinde/velmora.exe" ] || fail "the uninstaller left the program"
[ -f "$WINEPREFIX/drive_c/Tarkon/Jinde/velmora.ini" ] || fail "the uninstaller took the plant's file"
echo "Windows build checked: tests, program, installer ($setup)"
