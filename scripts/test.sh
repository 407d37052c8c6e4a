#!/usr/bin/env bash
# Runs every test: installs what is missing, builds with warnings as errors, runs the whole
# suite, runs the core tests again under a long TMPDIR, builds and runs them once more under
# AddressSanitizer and UndefinedBehaviorSanitizer (and the standard library's bounds checks),
# builds a Release with
# clang and runs its core tests, replays the fuzz targets' corpora and runs each target for
# SATCHELRY_FUZZ_SECONDS (default 30), then builds the .deb and checks it installed into a
# temporary root.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/deps.sh"

"$here/scripts/build.sh" -DSATCHELRY_WERROR=ON -DSATCHELRY_FORMAT_CHECK=ON
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
# The core tests once more under a temporary folder of a long name: no test may depend on a
# short one (a socket's address, a header's length).
longtmp="$(mktemp -d)"
long="$longtmp/$(printf 'long-temporary-folder-%.0s' 1 2 3 4 5 6 7)"
mkdir -p "$long"
TMPDIR="$long" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -R '^core\.'
rm -rf "$longtmp"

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
  fuzz_transfer fuzz_rebuild_unchanged fuzz_later_record fuzz_save_document fuzz_item_tree \
  fuzz_mod_tables fuzz_stash_file
ctest --test-dir "$fuzz" --output-on-failure -R '^fuzz\.'
# Each target explores from a scratch copy of its seeds; a crash or a failed check stops the
# test command, and the input that caused it is kept in build-fuzz-replay/findings/.
seconds="${SATCHELRY_FUZZ_SECONDS:-30}"
for t in open_character add_item transfer rebuild_unchanged later_record save_document \
  item_tree mod_tables stash_file; do
  work="$fuzz/work/$t"
  findings="$fuzz/findings/$t"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp "$here/fuzz/corpus/$t/"* "$work/"
  if ! "$fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" >"$fuzz/$t.log" 2>&1; then
    tail -n 40 "$fuzz/$t.log"
    echo "fuzz_$t failed: see $findings" >&2
    exit 1
  fi
  echo "fuzz_$t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$fuzz/$t.log" | grep -o '[0-9]*$') runs in ${seconds}s, no failure"
done

deb="$(PACKAGE_BUILD_DIR="$build-package" "$here/scripts/package.sh" | tail -n 1)"
bash "$here/tests/package/check.sh" "$deb"
