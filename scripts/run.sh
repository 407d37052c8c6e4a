#!/usr/bin/env bash
# Starts the editor: installs what is missing, builds, runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
exec "${BUILD_DIR:-$here/build}/src/app/satchelry"
