#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmark and the Debian package need
# (dpkg-dev and file for the package's library dependencies; the validators for its checks; the
# MinGW-w64 compilers and wine64 for the Windows build and its tests).
# As root it installs what is missing; otherwise it names the packages and fails.
set -euo pipefail

packages=(
    cmake g++ ninja-build make pkg-config
    libgtest-dev
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
    libjpeg62-turbo-dev libxcb1-dev libxxhash-dev xxhash
    xvfb xauth openbox x11-utils fonts-wqy-microhei fonts-liberation
    time coreutils locales
    dpkg-dev file desktop-file-utils appstream man-db shared-mime-info bash-completion lintian
    python3
    exfat-fuse exfatprogs xfsprogs
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
