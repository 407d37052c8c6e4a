#!/usr/bin/env bash
# Makes docs/mainwindow.png: the main window under Xvfb with a small synthetic character open.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
SATCHELRY_SCREENSHOT_DEPS=1 "$here/scripts/deps.sh"
"$here/scripts/build.sh"
mkdir -p "$here/docs"
xvfb-run -a -s "-screen 0 800x600x24" \
  "${BUILD_DIR:-$here/build}/tests/satchelry_screenshot" "$here/docs/mainwindow.png"
echo "wrote docs/mainwindow.png"
