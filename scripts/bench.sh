#!/usr/bin/env bash
# Runs the benchmarks (Release) and prints each operation's time beside its baseline's, with
# the ratio. Run it on an otherwise idle machine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$here/build-bench}"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target rebuild_bench satchelry-cli >/dev/null
# (The pairs, whose counters the CSV form cannot carry beside the others, run on their own below.)
csv="$("$build/bench/rebuild_bench" --benchmark_filter=-Pairs --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | grep '_median"')"
time_of() {  # the median real time of a benchmark, in microseconds
  echo "$csv" | awk -F, -v name="\"$1_median\"" '
    $1 == name { t = $3; u = $5; gsub(/"/, "", u)
                 if (u == "ns") t /= 1000; else if (u == "ms") t *= 1000; else if (u == "s") t *= 1e6
                 printf "%.1f", t }'
}
printf '%-28s %12s %-24s %12s %7s\n' operation "time (us)" baseline "time (us)" ratio
while read -r operation baseline label; do
  a="$(time_of "$operation")"
  b="$(time_of "$baseline")"
  printf '%-28s %12s %-24s %12s %7s\n' "${label//_/ }" "$a" "${baseline#BM_}" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
done <<'PAIRS'
BM_Open/0 BM_PlainRead/0 open,_0_items
BM_Open/16 BM_PlainRead/16 open,_16_items
BM_Open/255 BM_PlainRead/255 open,_255_items
BM_OpenLater100 BM_PlainReadLater100 open_1.10,_100_items
BM_Open105Of100 BM_PlainRead105Of100 open_105,_100_items
BM_Save255Rows BM_PlainWriteSameBytes save,_255_items
BM_AcceptPosition255Rows BM_PlainWriteSameBytes accept,_255_items
BM_AcceptPositionWithHistory255Rows BM_AcceptPosition255Rows accept_with_history
BM_Transfer/1024 BM_PlainCopy/1024 transfer_1_KiB
BM_Transfer/1048576 BM_PlainCopy/1048576 transfer_1_MiB
BM_Transfer/33554432 BM_PlainCopy/33554432 transfer_32_MiB
BM_Transfer/33554432 BM_DurableCopy/33554432 transfer_32_MiB
BM_TransferWithHistory/33554432 BM_DurableCopy/33554432 transfer_32_MiB_with_history
BM_OpenLibrary7500 BM_ReadPack7500 library_of_7,500_files
BM_ConvertTrees7500 BM_ReadPack7500 convert_7,500_trees
PAIRS

# The 32 MiB transfer against a durable copy, ten times in turn: each pair is run back to back,
# so that both meet the same disk and page cache; the least and the median of the ten ratios.
ratios=()
for _ in $(seq 10); do
  pair="$("$build/bench/rebuild_bench" --benchmark_filter='BM_(Transfer|DurableCopy)/33554432$' \
    --benchmark_format=csv 2>/dev/null | grep '^"BM_')"
  t="$(echo "$pair" | awk -F, '$1 ~ /Transfer/ { print $3 }')"
  d="$(echo "$pair" | awk -F, '$1 ~ /DurableCopy/ { print $3 }')"
  ratios+=("$(awk -v a="$t" -v b="$d" 'BEGIN { printf "%.3f", a / b }')")
done
sorted="$(printf '%s\n' "${ratios[@]}" | sort -n)"
printf '%-28s %s\n' "transfer 32 MiB / durable" \
  "least $(echo "$sorted" | head -n 1), median $(echo "$sorted" | sed -n '5p;6p' | awk '{ s += $1 } END { printf "%.3f", s / 2 }') of 10 pairs"

# A move in a save of 100 items of 96 and of 99 with the history, against the same move
# without it plus one sync of a folder: five runs of 300 pairs, each run's ratio of medians.
for version in 96 99; do
  ratios=()
  for _ in $(seq 5); do
    ratios+=("$("$build/bench/rebuild_bench" --benchmark_filter="BM_MoveLater100HistoryPairs/$version/" \
      --benchmark_format=json 2>/dev/null | awk -F': ' '/"ratio"/ { gsub(/,/, "", $2); printf "%.3f", $2 }')")
  done
  sorted="$(printf '%s\n' "${ratios[@]}" | sort -n)"
  printf '%-28s %s\n' "move $version, history/(move+sync)" \
    "median $(echo "$sorted" | sed -n '3p') of 5 runs ($(echo $sorted))"
done

# Start-up: `satchelry-cli list` of the game's records beside `cat` of the same save, each run
# 300 times; the time of one run, in microseconds.
save="$here/fuzz/corpus/open_character/game-records.d2s"
per_run() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq 300); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(( (end - start) / 300000 ))
}
a="$(per_run "$build/src/cli/satchelry-cli" list "$save")"
b="$(per_run cat "$save")"
printf '%-28s %12s %-24s %12s %7s\n' "list, 7 items" "$a" "cat" "$b" \
  "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
echo "on $(nproc) cores of $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
