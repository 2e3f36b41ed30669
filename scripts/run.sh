#!/usr/bin/env bash
# Starts the window program from the folder that holds the help documents. Without a display it
# starts a virtual one (Xvfb) first and says so.
set -euo pipefail
bin=$(realpath "$1")
cd "$bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=:${KERBOLO_XVFB_DISPLAY:-77}
    echo "No display found: starting the window on the virtual X display $display (Xvfb)."
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null' EXIT
    export DISPLAY=$display
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X${display#:}" ] && break
        sleep 0.1
    done
fi
./Kerbolo
