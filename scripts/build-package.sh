#!/usr/bin/env bash
# Builds the Debian package in a release build under /usr: build-package.sh BUILD_DIR
# Prints the path of the .deb on the last line.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$1
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERBOLO_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build"
(cd "$build" && cpack -G DEB)
ls -t "$build"/kerbolo_*.deb | head -n 1
