#!/usr/bin/env bash
# Renders both pages and the progress window in both languages, the Chinese file dialog, the
# focus on a button and the About box to docs/screenshots/.
set -euo pipefail
bin=$(realpath "$1")
cd "$(dirname "$0")/.."
QT_QPA_PLATFORM=offscreen "$bin/kerbolo-screenshots" docs/screenshots
