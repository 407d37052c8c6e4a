// A 255-item save, and a position accepted in a 255-item character, beside a plain atomic
// write of the same number of bytes.

#include <benchmark/benchmark.h>

#include "editing/positionedit.h"
#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

Bytes FullCharacter() {
  std::vector<Bytes> records;
  for (int i = 0; i < 255; ++i) {
    records.push_back(test::MakeRecord({.filler = static_cast<std::uint8_t>(i)}));
  }
  return test::MakeCharacter(765, 255, records, Bytes(40, 0));
}

void BM_Save255Rows(benchmark::State& state) {
  test::TempDir dir;
  SystemFileService files;
  const std::string path = dir.Path("full.d2s");
  const Bytes image = FullCharacter();
  test::WriteFile(path, image);
  const ItemTable opened = OpenCharacter(files, path).value();
  for (auto _ : state) {
    ItemTable table = opened;
    if (!SaveCharacter(files, table)) state.SkipWithError("save failed");
    state.PauseTiming();
    test::WriteFile(path, image);  // each save starts from the same file
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image.size() + 6));
}
BENCHMARK(BM_Save255Rows);

void BM_AcceptPosition255Rows(benchmark::State& state) {
  test::TempDir dir;
  SystemFileService files;
  const std::string path = dir.Path("move.d2s");
  const Bytes image = FullCharacter();
  test::WriteFile(path, image);
  ItemTable table = OpenCharacter(files, path).value();
  unsigned column = 0;
  for (auto _ : state) {
    column = (column + 1) % 6;
    if (!AcceptPosition(files, table, 254, {1, column}, kKeptLocation, Container::kStash)) {
      state.SkipWithError("accept failed");
    }
  }
}
BENCHMARK(BM_AcceptPosition255Rows);

void BM_PlainWriteSameBytes(benchmark::State& state) {
  test::TempDir dir;
  SystemFileService files;
  const std::string path = dir.Path("plain.d2s");
  Bytes image = FullCharacter();
  image.resize(image.size() + 6);
  test::WriteFile(path, image);
  for (auto _ : state) {
    if (!files.ReplaceAtomically(path, image)) state.SkipWithError("write failed");
    state.PauseTiming();
    test::WriteFile(path, image);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_PlainWriteSameBytes);

}  // namespace
}  // namespace satchelry

BENCHMARK_MAIN();
