# Sourced by the set-up scripts: installs the Debian packages they need and the Czech
# locale the plant's users work under. Safe to run again: it installs only what is missing.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

# install_packages LOG PACKAGE...: the packages not installed yet, with apt-get's output in
# LOG (its end is shown when the installation fails).
install_packages() {
    local log=$1 package
    shift
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    mkdir -p "$(dirname "$log")"
    echo "Installing ${#missing[@]} Debian packages (a few minutes; details in $log): ${missing[*]}"
    if ! { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q \
        -o DPkg::Lock::Timeout=900 --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "Installing the packages failed; see $log" >&2
        exit 1
    fi
}

ensure_czech_locale() {
    locale -a 2>/dev/null | grep -qi '^cs_CZ\.utf-\?8$' && return 0
    $sudo sed -i 's/^# *\(cs_CZ\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^cs_CZ.UTF-8 UTF-8' /etc/locale.gen ||
        echo 'cs_CZ.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
}
