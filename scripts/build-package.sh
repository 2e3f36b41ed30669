#!/usr/bin/env bash
# Builds the Debian package from a release build under /usr:
#   build-package.sh BUILD_DIR [OUT_DIR]
# The .deb is left in BUILD_DIR (and copied into OUT_DIR when given); its path is printed on the
# last line.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$1
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERBOLO_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build"
rm -f "$build"/kerbolo_*.deb
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/kerbolo_*.deb)
if [ $# -ge 2 ]; then
    cp "$package" "$2/"
    package=$2/$(basename "$package")
fi
echo "$package"
