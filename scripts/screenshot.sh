#!/usr/bin/env bash
# Makes docs/mainwindow.png, docs/positionpage.png and docs/inventory.png: the main window under Xvfb with small
# synthetic characters open. Pictures of the other windows go to a temporary folder, named at
# the end, for a look by eye.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
SATCHELRY_SCREENSHOT_DEPS=1 "$here/scripts/deps.sh"
"$here/scripts/build.sh"
mkdir -p "$here/docs"
windows="$(mktemp -d)"
xvfb-run -a -s "-screen 0 1024x1000x24" \
  "${BUILD_DIR:-$here/build}/tools/satchelry_screenshot" "$here/docs/mainwindow.png" "$windows"
cp "$windows/position-stash.png" "$here/docs/positionpage.png"
cp "$windows/inventory.png" "$here/docs/inventory.png"
echo "wrote docs/mainwindow.png, docs/positionpage.png and docs/inventory.png; every window is in $windows"
