#!/usr/bin/env bash
# Installs what building, testing and the demo need (Debian packages), then configures
# and builds (into build/ unless told otherwise). Safe to run again: it installs only what
# is missing.
# The first run on a new machine takes a few minutes (packages, then the build).
set -euo pipefail
cd "$(dirname "$0")/.."

# mariadb-server-core has the server binaries the scripts start themselves, without the
# system service that mariadb-server would enable (a second server on port 3306).
# fonts-liberation2: Liberation Sans, closest to the Tahoma the windows were designed in.
# poppler-utils: the tests read the season report's PDF back as text and as a picture.
# openssl: the version-check tests make a certificate for their https server.
# desktop-file-utils: a test validates the installed desktop entry.
# libsodium-dev: the update's signature check (Ed25519).
packages=(build-essential cmake pkg-config qt6-base-dev
          libmariadb-dev mariadb-server-core mariadb-client libsimpleini-dev libicu-dev
          libcurl4-openssl-dev libxlsxwriter-dev libgtest-dev libsodium-dev
          python3 openssl desktop-file-utils xvfb xauth fonts-dejavu-core fonts-liberation2 locales poppler-utils)
# libreoffice-calc-nogui: the tests read exported workbooks back with LibreOffice; only
# the test script asks for it (VELMORA_TEST_PACKAGES=1), the program does not need it.
# galera-4 and iproute2: the tests' database cluster (scripts/galera.sh).
if [ "${VELMORA_TEST_PACKAGES:-0}" = 1 ]; then
    packages+=(libreoffice-calc-nogui galera-4 iproute2)
fi
source scripts/packages.sh
install_packages "$PWD/build/apt.log" "${packages[@]}"
# The plant's users work under the Czech locale; the demo runs in it.
ensure_czech_locale

# The build folder (default build/) and extra CMake settings may be given:
#   setup.sh build-sanitize -DVELMORA_SANITIZE=ON
folder=${1:-build}
shift || true
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$folder" -j"$(nproc)"
