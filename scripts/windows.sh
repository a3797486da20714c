#!/usr/bin/env bash
# Builds Velmora for the plant's Windows workstations on Debian, and its installer:
#   scripts/windows.sh [build folder [CMake options...]]   (default build-windows/)
# makes <folder>/velmora-setup-<version>.exe. The libraries the program needs (Qt's base,
# MariaDB Connector/C, libxlsxwriter, libcurl, libsodium, GoogleTest for the tests) are cross-built
# from Debian's own source packages with MinGW-w64, into a prefix under
# $VELMORA_WINDOWS_CACHE (default ~/.cache/velmora-windows) named after their versions:
# the first run takes about 40 minutes on two cores (Qt about 30), a later run reuses the
# prefix and only builds the program. A change of a version below makes a new prefix; a
# change of the way one library is built (its recipe number below) builds that one again.
#   scripts/windows.sh --packages-only       installs the Debian packages it needs only
#   scripts/windows.sh --deps-only           builds or checks the prefix only
# scripts/windows-check.sh then tries the build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD

only=
case "${1:-}" in
--packages-only | --deps-only)
    only=$1
    shift
    ;;
esac
folder=${1:-build-windows}
shift || true

# The sources, as Debian bookworm publishes them.
qt_version=6.4.2+dfsg-10
mariadb_version=1:10.11.18-0+deb12u1
xlsxwriter_version=1.1.4-2
curl_version=7.88.1-10+deb12u15
# Left out of the prefix's name below (a new name would build Qt again): a new version of
# it needs its recipe number raised as well.
sodium_version=1.0.18-1+deb12u1
# Raise a library's number when the way it is built changes.
declare -A recipe=([simpleini]=1 [libmariadb]=2 [libxlsxwriter]=1 [curl]=2 [googletest]=1
                   [qt6-base]=1 [libsodium]=1)

# The host's Qt gives the cross build its tools (moc, rcc); the next to last line is what
# scripts/windows-check.sh needs to try the build; autotools make libsodium's configure,
# which its Debian source does not carry.
packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 nsis
          dpkg-dev cmake ninja-build pkg-config qt6-base-dev libgtest-dev libsimpleini-dev
          mariadb-server-core mariadb-client python3 libreoffice-calc-nogui locales xvfb xauth
          autoconf automake libtool)
source scripts/packages.sh
install_packages "$project/build-windows/apt.log" "${packages[@]}"
ensure_czech_locale # scripts/windows-check.sh tries the program under it
[ "$only" = --packages-only ] && exit 0

gtest_version=$(dpkg-query -W -f='${Version}' libgtest-dev)
simpleini_version=$(dpkg-query -W -f='${Version}' libsimpleini-dev)
cache=${VELMORA_WINDOWS_CACHE:-$HOME/.cache/velmora-windows}
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
key=$(echo "$qt_version $mariadb_version $xlsxwriter_version $curl_version $gtest_version" \
    "$simpleini_version $compiler" | sha256sum | cut -c1-12)
prefix=$cache/prefix-$key
export VELMORA_WINDOWS_PREFIX=$prefix
toolchain=$project/cmake/mingw-w64-x86_64.cmake
# The work folders belong to this prefix; each library's to its recipe number.
work=$cache/build/$key
mkdir -p "$cache/sources" "$work" "$prefix"
log=$cache/build.log
# One build of the libraries at a time (CI's background build, a developer's run).
exec 9>"$cache/lock"
if ! flock -n 9; then
    echo "Waiting for another build of the Windows libraries (lock $cache/lock)..."
    flock 9
fi

# Debian's source packages through an apt configuration of our own: the system's lists
# and package caches stay as they are (CI installs packages meanwhile).
apt_options=(-o Dir::Etc::sourcelist="$cache/sources.list" -o Dir::Etc::sourceparts=-
             -o Dir::State::Lists="$cache/lists" -o Dir::Cache="$cache/apt-cache")
fetch_source() { # package version
    local dsc=$cache/sources/${1}_${2#*:}.dsc
    [ -f "$dsc" ] && return 0
    # The lists are read again whenever a version is not there yet.
    mkdir -p "$cache/lists/partial" "$cache/apt-cache/archives/partial"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    printf 'deb-src [signed-by=%s] http://deb.debian.org/debian bookworm main\n' \
        "$keyring" >"$cache/sources.list"
    printf 'deb-src [signed-by=%s] http://deb.debian.org/debian-security bookworm-security main\n' \
        "$keyring" >>"$cache/sources.list"
    apt-get "${apt_options[@]}" update -q
    (cd "$cache/sources" && apt-get "${apt_options[@]}" source -q --download-only "$1=$2")
    [ -f "$dsc" ]
}

# Runs a library's step once per prefix and recipe: $1 names it, the rest is the command.
# The command runs in a subshell of its own where a failing line stops it (inside an "if"
# or behind "||" it would not).
step() {
    local name=$1
    shift
    local stamp=$prefix/.built-$name-${recipe[$name]}
    [ -f "$stamp" ] && return 0
    echo "Building $name for Windows (details in $log)"
    local started=$SECONDS status=0
    set +e
    (
        set -e
        "$@"
    ) >>"$log" 2>&1
    status=$?
    set -e
    if [ "$status" != 0 ]; then
        tail -n 30 "$log" >&2
        echo "Building $name for Windows failed; see $log" >&2
        exit 1
    fi
    touch "$stamp"
    echo "  $name: $((SECONDS - started)) s"
}

# Configures, builds and installs; a build folder left by a run that was stopped is
# built on from where it was.
cross_cmake() { # source folder, build folder, options...
    local source=$1 build=$2
    shift 2
    cmake -G Ninja -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    cmake --build "$build" -j"$(nproc)"
    cmake --install "$build"
}

# Unpacks a source package once for this prefix (into a temporary name first, so that an
# unpacking that was stopped is never taken for a whole tree).
unpack() { # package version folder
    [ -d "$3" ] && return 0
    rm -rf "$3.unpacking"
    dpkg-source -x "$cache/sources/${1}_${2#*:}.dsc" "$3.unpacking"
    mv "$3.unpacking" "$3"
}

build_qt() {
    fetch_source qt6-base "$qt_version"
    local source=$work/qt6-base-source
    unpack qt6-base "$qt_version" "$source"
    # Only what the program uses: Core, Gui, Widgets, PrintSupport, Test and the windows
    # and offscreen platforms. Direct2D stays on: the DirectWrite font engine and printing
    # need it. Debian's source has no Wacom headers (tablet events). FreeType serves the
    # offscreen platform the tests use.
    cross_cmake "$source" "$work/qt6-base-${recipe[qt6-base]}" \
        -DBUILD_SHARED_LIBS=ON -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_xml=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF \
        -DFEATURE_zstd=OFF -DFEATURE_tabletevent=OFF -DFEATURE_system_zlib=OFF \
        -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_jpeg=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_freetype=ON \
        -DFEATURE_system_freetype=OFF -DFEATURE_fontconfig=OFF -DFEATURE_direct2d=ON \
        -DFEATURE_icu=OFF -DFEATURE_glib=OFF
    rm -rf "$source" "$work/qt6-base-${recipe[qt6-base]}"
}

build_connector() {
    fetch_source mariadb "$mariadb_version"
    local upstream=${mariadb_version#*:}
    upstream=${upstream%%-*}
    local source=$work/mariadb-source
    rm -rf "$source"
    mkdir -p "$source"
    # Only Connector/C, the client library in the server's source.
    tar -xzf "$cache/sources/mariadb_${upstream}.orig.tar.gz" -C "$source" --strip-components=1 \
        "mariadb-${upstream}/libmariadb"
    # TLS through Windows' own schannel; zlib from MinGW's package. The login methods
    # of MySQL 8 and MariaDB are built in: the library loads no plugin file by a name the
    # server gives (the program also points its plugin folder at its own).
    rm -rf "$work/libmariadb"
    cross_cmake "$source/libmariadb" "$work/libmariadb" \
        -DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DCMAKE_DISABLE_FIND_PACKAGE_CURL=ON \
        -DWITH_EXTERNAL_ZLIB=ON \
        -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC \
        -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC -DCLIENT_PLUGIN_DIALOG=OFF \
        -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=OFF -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF \
        -DCLIENT_PLUGIN_PVIO_SHMEM=STATIC \
        -DINSTALL_LIBDIR=lib -DINSTALL_INCLUDEDIR=include/mariadb -DINSTALL_PLUGINDIR=lib/plugin
    # It installs no pkg-config file; the program's build finds it through one.
    mkdir -p "$prefix/lib/pkgconfig"
    cat >"$prefix/lib/pkgconfig/libmariadb.pc" <<EOF
prefix=$prefix
Name: libmariadb
Description: MariaDB Connector/C
Version: $upstream
Cflags: -I\${prefix}/include/mariadb
Libs: -L\${prefix}/lib -llibmariadb
EOF
    rm -rf "$source" "$work/libmariadb"
}

build_xlsxwriter() {
    fetch_source libxlsxwriter "$xlsxwriter_version"
    local source=$work/libxlsxwriter-source
    rm -rf "$source" "$work/libxlsxwriter"
    dpkg-source -x "$cache/sources/libxlsxwriter_${xlsxwriter_version}.dsc" "$source"
    cross_cmake "$source" "$work/libxlsxwriter" -DBUILD_SHARED_LIBS=ON \
        -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF
    rm -rf "$source" "$work/libxlsxwriter"
}

build_curl() {
    fetch_source curl "$curl_version"
    local source=$work/curl-source
    rm -rf "$source" "$work/curl"
    dpkg-source -x "$cache/sources/curl_${curl_version}.dsc" "$source"
    # http(s) only, TLS and its certificate check through schannel and Windows' own
    # certificate store (no bundle file of the build machine's).
    cross_cmake "$source" "$work/curl" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
        -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
        -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON
    rm -rf "$source" "$work/curl"
}

# The update's signature check. A static library: no DLL to ship beside the program
# (velmora_core defines SODIUM_STATIC for its header).
build_sodium() {
    fetch_source libsodium "$sodium_version"
    local source=$work/libsodium-source
    rm -rf "$source"
    dpkg-source -x "$cache/sources/libsodium_${sodium_version}.dsc" "$source"
    (
        cd "$source"
        autoreconf -if
        ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
            --prefix="$prefix" --disable-shared --enable-static --disable-ssp \
            --disable-dependency-tracking
        make -j"$(nproc)"
        make install
    )
    rm -rf "$source"
}

build_gtest() {
    rm -rf "$work/googletest"
    cross_cmake /usr/src/googletest "$work/googletest" -DBUILD_SHARED_LIBS=OFF \
        -Dgtest_disable_pthreads=OFF
    rm -rf "$work/googletest"
}

copy_simpleini() {
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
    cp /usr/include/SimpleIni.h "$prefix/include/"
    cat >"$prefix/lib/pkgconfig/simpleini.pc" <<EOF
prefix=$prefix
Name: simpleini
Description: SimpleIni, header only
Version: ${simpleini_version%%+*}
Cflags: -I\${prefix}/include
EOF
}

step simpleini copy_simpleini
step libmariadb build_connector
step libxlsxwriter build_xlsxwriter
step curl build_curl
step libsodium build_sodium
step googletest build_gtest
step qt6-base build_qt
echo "Windows libraries: $prefix"
[ "$only" = --deps-only ] && exit 0

# The program, from the same CMakeLists.txt.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=
cmake -G Ninja -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$prefix" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "$@" >/dev/null
cmake --build "$folder" -j"$(nproc)"
cmake --build "$folder" --target velmora_installer
ls "$folder"/velmora-setup-*.exe
