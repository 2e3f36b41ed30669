#!/usr/bin/env bash
# Renders both pages and the progress window in both languages, the Chinese file dialog, the
# focus on a button and the About box to docs/screenshots/; with a second folder, the Windows
# window's pictures too (docs/screenshots/windows-*.png), from its kerbolo-screenshots.exe under
# Wine on a virtual display with a window manager.
#   screenshots.sh LINUX_BIN [WINDOWS_BIN]
set -euo pipefail
bin=$(realpath "$1")
windows_bin=${2:+$(realpath "$2")}
cd "$(dirname "$0")/.."
QT_QPA_PLATFORM=offscreen "$bin/kerbolo-screenshots" docs/screenshots
[ -n "$windows_bin" ] || exit 0

work=$(mktemp -d)
prefix=$windows_bin/../screenshots-wineprefix
cleanup() {
    WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
    [ -n "${window_manager:-}" ] && kill "$window_manager" 2>/dev/null || true
    [ -n "${display_server:-}" ] && kill "$display_server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A display of its own: the first free number from 90.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
display_server=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=:$display
openbox >/dev/null 2>&1 &
window_manager=$!
sleep 1
# Wine's own X11 driver (not the tests' null one), the Chinese fonts linked; output to files: a
# Wine service inherits the pipes it is started with.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d LC_ALL=C.UTF-8
mkdir -p "$prefix"
/usr/lib/wine/wine64 wineboot </dev/null >"$work/boot.txt" 2>&1
tests/windows/wine_prefix.sh fonts "$prefix"
tests/windows/wine_prefix.sh drives "$prefix"
/usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
# Z: is the Unix root.
/usr/lib/wine/wine64 "$windows_bin/screenshots/Kerbolo.exe" "Z:${work//\//\\}" \
    </dev/null >"$work/out.txt" 2>&1 || {
    cat "$work/out.txt" >&2
    exit 1
}
cat "$work/out.txt"
python3 scripts/bmp_to_png.py "$work"/windows-*.bmp
cp "$work"/windows-*.png docs/screenshots/
