#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, runs the whole suite, then builds and
# runs the core tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/deps.sh"

"$here/scripts/build.sh"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

sanitized="$build-sanitize"
cmake -S "$here" -B "$sanitized" -DCMAKE_BUILD_TYPE=Debug -DSATCHELRY_SANITIZE=ON \
  -DSATCHELRY_BENCH=OFF
cmake --build "$sanitized" --parallel "$(nproc)" --target core_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$sanitized" --output-on-failure --parallel "$(nproc)" -R '^core\.'
