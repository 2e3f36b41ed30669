#!/usr/bin/env bash
# Renders both pages in both languages and the About box to docs/screenshots/.
set -euo pipefail
bin=$(realpath "$1")
cd "$(dirname "$0")/.."
QT_QPA_PLATFORM=offscreen "$bin/kerbolo-screenshots" docs/screenshots
