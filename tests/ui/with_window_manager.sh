#!/usr/bin/env bash
# Runs a test program on a virtual X display under a window manager (openbox), which frames
# windows with a title bar and passes close requests on as a desktop does:
#   with_window_manager.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
[ "${KERBOLO_UNDER_WM:-}" = 1 ] || exec env KERBOLO_UNDER_WM=1 \
    xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"

openbox --sm-disable &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
# The window manager is up once it names itself on the root window.
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
