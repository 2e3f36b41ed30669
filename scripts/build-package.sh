#!/usr/bin/env bash
# Builds the Debian package from a release build under /usr:
#   build-package.sh BUILD_DIR [OUT_DIR]
# The .deb is left in BUILD_DIR (and copied into OUT_DIR when given); its path is printed on the
# last line.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$1
# Debian's hardening flags (fortified functions, stack protector, full RELRO), as Debian's own
# packages are built.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERBOLO_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build"
rm -f "$build"/kerbolo_*.deb
(cd "$build" && cpack -G DEB)
package=$(ls "$build"/kerbolo_*.deb)
if [ $# -ge 2 ]; then
    cp "$package" "$2/"
    package=$2/$(basename "$package")
fi
echo "$package"
