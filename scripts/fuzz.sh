#!/usr/bin/env bash
# Builds the fuzz targets (clang 19, libFuzzer, ASan, UBSan) into build-fuzz/ and runs each for
# SECONDS (default 60), one after the other, from a copy of its seed corpus. A crash input is
# written to build-fuzz/findings/TARGET/; add it to fuzz/corpus/TARGET/ once it is fixed.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(open_character add_item transfer rebuild_unchanged later_record save_document item_tree)
"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-19 \
  -DSATCHELRY_FUZZ=ON -DSATCHELRY_BENCH=OFF >/dev/null
for t in "${targets[@]}"; do
  cmake --build "$build" --parallel "$(nproc)" --target "fuzz_$t" >/dev/null
  work="$build/work/$t"
  findings="$build/findings/$t"
  mkdir -p "$work" "$findings"
  cp -n "$here/fuzz/corpus/$t/"* "$work/" 2>/dev/null || true
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" 2>"$build/$t.log" || true
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" | grep -o '[0-9]*$' || echo 0)"
  echo "$t: $execs executions in ${seconds}s, $(ls "$findings" | wc -l) findings"
done
