#!/usr/bin/env bash
# Installs the Debian packages Vellumry builds, runs and tests with; skips what is present.
# Usage: scripts/install-deps.sh [--with-browser]   (--with-browser adds chromium for end-to-end tests)
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    libgtkmm-3.0-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libpugixml-dev libgumbo-dev
    libgmime-3.0-dev libjson-glib-dev libwmf-dev fonts-urw-base35 libsqlite3-dev libicu-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool xdg-utils dbus-x11 shared-mime-info
    curl python3 python3-pyftpdlib fonts-dejavu-core locales adwaita-icon-theme librsvg2-bin
)
if [[ "${1:-}" == "--with-browser" ]]; then
    packages+=(chromium chromium-driver)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 2; }
    sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
