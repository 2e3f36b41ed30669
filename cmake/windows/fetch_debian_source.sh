#!/usr/bin/env bash
# Unpacks Debian's source package PACKAGE, its patches applied, as the folder DEST, through
# `apt-get source` (which needs a deb-src entry: scripts/install-deps.sh adds one). The fetch
# works in DEST.download, so an interrupted one leaves no DEST that looks complete.
#   fetch_debian_source.sh PACKAGE DEST
set -euo pipefail
package=$1 dest=$2
work=$dest.download
rm -rf "$work" "$dest"
mkdir -p "$work"
cd "$work"
if ! apt-get source "$package" >apt-source.log 2>&1 </dev/null; then
    cat apt-source.log >&2
    echo "apt-get source $package failed: it needs a deb-src entry (scripts/install-deps.sh" \
         "as root adds one), dpkg-dev and the network to the Debian mirror" >&2
    exit 1
fi
shopt -s nullglob
unpacked=(*/)
if [ ${#unpacked[@]} -ne 1 ]; then
    echo "apt-get source $package unpacked ${#unpacked[@]} folders, not one" >&2
    exit 1
fi
mv "${unpacked[0]}" "$dest"
cd /
rm -rf "$work"
