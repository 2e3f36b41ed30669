#!/usr/bin/env bash
# Starts the window program from the folder that holds the help documents. Without a display it
# starts a virtual one (Xvfb) first, on a display number Xvfb finds free, and says which.
set -euo pipefail
bin=$(realpath "$1")
cd "$bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    number_file=$(mktemp)
    # -displayfd: Xvfb picks a free number and writes it there once it is ready.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null; rm -f "$number_file"' EXIT
    for _ in $(seq 100); do
        [ -s "$number_file" ] && break
        kill -0 $xvfb 2>/dev/null || break
        sleep 0.1
    done
    number=$(tr -dc 0-9 <"$number_file")
    if [ -z "$number" ]; then
        echo "No display found, and the virtual X display (Xvfb) did not start." >&2
        exit 1
    fi
    export DISPLAY=:$number
    echo "No display found: starting the window on the virtual X display $DISPLAY (Xvfb)."
fi
./Kerbolo
