#!/usr/bin/env bash
# Runs every test: installs what is missing, builds with warnings as errors, runs the whole
# suite, builds and runs the core tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, builds a Release with clang and runs its core tests, replays the
# fuzz targets' corpora, then builds the .deb and checks it installed into a temporary root.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/deps.sh"

"$here/scripts/build.sh" -DSATCHELRY_WERROR=ON
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

sanitized="$build-sanitize"
cmake -S "$here" -B "$sanitized" -DCMAKE_BUILD_TYPE=Debug -DSATCHELRY_SANITIZE=ON \
  -DSATCHELRY_BENCH=OFF -DSATCHELRY_WERROR=ON
cmake --build "$sanitized" --parallel "$(nproc)" --target core_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$sanitized" --output-on-failure --parallel "$(nproc)" -R '^core\.'

clang="$build-clang"
cmake -S "$here" -B "$clang" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-19 \
  -DSATCHELRY_WERROR=ON -DSATCHELRY_BENCH=OFF
cmake --build "$clang" --parallel "$(nproc)"
ctest --test-dir "$clang" --output-on-failure --parallel "$(nproc)" -R '^core\.'

# The fuzz targets replay their seed corpora (scripts/fuzz.sh runs them for longer).
fuzz="$build-fuzz-replay"
cmake -S "$here" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-19 \
  -DSATCHELRY_FUZZ=ON -DSATCHELRY_WERROR=ON -DSATCHELRY_BENCH=OFF
cmake --build "$fuzz" --parallel "$(nproc)" --target fuzz_open_character fuzz_add_item \
  fuzz_transfer fuzz_rebuild_unchanged
ctest --test-dir "$fuzz" --output-on-failure -R '^fuzz\.'

deb="$(PACKAGE_BUILD_DIR="$build-package" "$here/scripts/package.sh" | tail -n 1)"
bash "$here/tests/package/check.sh" "$deb"
