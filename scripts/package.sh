#!/usr/bin/env bash
# Builds a Release .deb of Satchelry into build-package/ and prints its path.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${PACKAGE_BUILD_DIR:-$here/build-package}"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSATCHELRY_BENCH=OFF -DSATCHELRY_TESTS=OFF "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target satchelry satchelry-cli icons
# Only what the install rules name goes in: the programs and the desktop files.
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/satchelry_*.deb
