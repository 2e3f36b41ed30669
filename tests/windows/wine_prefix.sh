#!/usr/bin/env bash
# The Wine the Windows tests run under, in a prefix of the build's own.
#   wine_prefix.sh start PREFIX LOCALES: a persistent wineserver and a booted prefix, so that no
#     Wine service is started by a test (one would hold ctest's output pipe open forever); and
#     the locales the runs use (glibc's, compiled into LOCALES; Wine reads them by name).
#   wine_prefix.sh stop PREFIX: ends that wineserver and every process of the prefix.
set -euo pipefail
command=$1 prefix=$2
# No menu entries or file associations written into the desktop (winemenubuilder).
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
wine=/usr/lib/wine/wine64
case $command in
start)
    locales=$3
    mkdir -p "$prefix" "$locales"
    for locale in zh_CN de_DE; do
        [ -d "$locales/$locale.UTF-8" ] && continue
        localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8" >/dev/null 2>&1 || true
        [ -d "$locales/$locale.UTF-8" ] ||
            { echo "localedef could not compile $locale.UTF-8" >&2; exit 1; }
    done
    "$wineserver" -p </dev/null >/dev/null 2>&1
    LC_ALL=C.UTF-8 "$wine" wineboot </dev/null >/dev/null 2>&1
    ;;
stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
