// Opening characters of 0 to 255 items, and a save of 1.10 to 1.14d of 100, beside a plain read; a
// 255-item save and a position accepted in a 255-item character beside a plain atomic write of the
// same bytes; transfers of 1 KiB to 32 MiB beside a plain read and atomic write; a move with the
// history beside one without it. scripts/bench.sh prints the ratios.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "commands/commands.h"
#include "editing/positionedit.h"
#include "history/history.h"
#include "history/historyfileservice.h"
#include "items/library.h"
#include "model/itemtree.h"
#include "model/opencharacter.h"
#include "model/savedocument.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "rebuild/transfer.h"
#include "support/fixtures.h"
#include "support/latervectors.h"
#include "support/treevectors.h"

namespace satchelry {
namespace {

Bytes FullCharacter() {
  std::vector<Bytes> records;
  for (int i = 0; i < 255; ++i) {
    records.push_back(test::MakeRecord({.filler = static_cast<std::uint8_t>(i)}));
  }
  return test::MakeCharacter(765, 255, records, Bytes(40, 0));
}

Bytes CharacterOf(std::size_t records) {
  std::vector<Bytes> list;
  for (std::size_t i = 0; i < records; ++i) {
    list.push_back(test::MakeRecord({.filler = static_cast<std::uint8_t>(i)}));
  }
  return test::MakeCharacter(765, static_cast<std::uint8_t>(records), list, Bytes(40, 0));
}

// Opening a character of 0, 16 and 255 records, beside one plain read of the same file.
void BM_Open(benchmark::State& state) {
  test::TempDir dir;
  SystemFileService files;
  test::WriteFile(dir.Path("c.d2s"), CharacterOf(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto opened = OpenCharacter(files, dir.Path("c.d2s"));
    if (!opened) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_Open)->Arg(0)->Arg(16)->Arg(255);

void BM_PlainRead(benchmark::State& state) {
  test::TempDir dir;
  SystemFileService files;
  test::WriteFile(dir.Path("c.d2s"), CharacterOf(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto bytes = files.ReadAll(dir.Path("c.d2s"));
    if (!bytes) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PlainRead)->Arg(0)->Arg(16)->Arg(255);

// A save of 1.10 to 1.14d of 100 items the game wrote (amulets, rings, armour, a tome, charms),
// whose records are walked bit by bit, opened beside a plain read of its bytes.
Bytes LaterSaveOf100() {
  const char* kinds[] = {"T4 @1053", "T5 @1242", "T6 @1614", "T7 @1224", "T10 @1451", "T11 @1634"};
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.emplace_back(kinds[i % 6]);
  return test::LaterGameSave(96, 100, names);
}

// Opening a save whose walk must account for every byte, and a plain read of the same bytes.
void OpensWritable(benchmark::State& state, const Bytes& save) {
  test::TempDir dir;
  SystemFileService files;
  test::WriteFile(dir.Path("c.d2s"), save);
  for (auto _ : state) {
    auto opened = OpenCharacter(files, dir.Path("c.d2s"));
    if (!opened || !opened->state.writable) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
}
void ReadsPlainly(benchmark::State& state, const Bytes& save) {
  test::TempDir dir;
  SystemFileService files;
  test::WriteFile(dir.Path("c.d2s"), save);
  for (auto _ : state) {
    auto bytes = files.ReadAll(dir.Path("c.d2s"));
    if (!bytes) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_OpenLater100(benchmark::State& state) { OpensWritable(state, LaterSaveOf100()); }
BENCHMARK(BM_OpenLater100);
void BM_PlainReadLater100(benchmark::State& state) { ReadsPlainly(state, LaterSaveOf100()); }
BENCHMARK(BM_PlainReadLater100);

// A save of 105 of 100 items (the format's records of 105 in turn: a dagger, a potion, runes
// with their stack count, a ring with its chronicle), opened beside a plain read of its bytes.
Bytes Save105Of100() {
  const char* names[] = {"dagger", "potion", "runes", "ring"};
  std::vector<Bytes> records;
  for (int i = 0; i < 100; ++i) records.push_back(test::Record105(names[i % 4]));
  return test::Save105(3, 100, records);
}

void BM_Open105Of100(benchmark::State& state) { OpensWritable(state, Save105Of100()); }
BENCHMARK(BM_Open105Of100);
void BM_PlainRead105Of100(benchmark::State& state) { ReadsPlainly(state, Save105Of100()); }
BENCHMARK(BM_PlainRead105Of100);

// PlugY's shared stash of 150 named pages of 30 items each (4,500 records of 1.10-1.14d: the
// chipped ruby and the unique dagger with a rune in its socket, in turn).
Bytes PlugyStashOf150Pages() {
  const Bytes ruby = test::Hex("4a 4d 10 00 a0 00 65 00 00 7a 36 26 07 02");
  const Bytes dagger = test::Hex(
      "4a 4d 10 08 80 00 65 00 12 4a 76 26 07 12 9c 1f 4c b2 eb 71 02 20 20 44 82 8d 0a 81 85 07 "
      "14 e4 ff 4a 4d 10 00 a0 00 64 18 00 20 27 43 03 02");
  Bytes file = test::Hex("53 53 53 00 30 32 0c 39 5a 00 96 00 00 00");
  for (int page = 0; page < 150; ++page) {
    const Bytes head = test::Hex("53 54 01 00 00 00 50 61 67 65 00 4a 4d 14 00");
    file.insert(file.end(), head.begin(), head.end());
    for (int i = 0; i < 20; ++i) {
      const Bytes& item = i % 2 == 0 ? ruby : dagger;
      file.insert(file.end(), item.begin(), item.end());
    }
  }
  return file;
}

void BM_OpenPlugyStash150Pages(benchmark::State& state) {
  OpensWritable(state, PlugyStashOf150Pages());
}
BENCHMARK(BM_OpenPlugyStash150Pages);
void BM_PlainReadPlugyStash150Pages(benchmark::State& state) {
  ReadsPlainly(state, PlugyStashOf150Pages());
}
BENCHMARK(BM_PlainReadPlugyStash150Pages);

// The save of 100 items of the remaster's version 99 (gems, amulets, charms, quest tokens).
Bytes LaterSaveOf100Of99() {
  const char* kinds[] = {"T12 @1216", "T16 @1177", "T17 @1027", "T18 @1611"};
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.emplace_back(kinds[i % 4]);
  return test::LaterGameSave(99, 100, names);
}

// A whole move command in the process, on a save of 100 items of 96 or 99: open, move the first
// item to and fro between two free places of the Inventory, with the history kept or not.
class LaterMover {
 public:
  LaterMover(std::uint32_t version, bool keepHistory)
      : history_(system_, {.folder = dir_.Path("history")}), files_(system_, history_) {
    history_.SetEnabled(keepHistory);
    test::WriteFile(path_, version == 96 ? LaterSaveOf100() : LaterSaveOf100Of99());
    // Two free places of the Inventory the item takes, in turn.
    const ItemTable opened = OpenCharacter(files_, path_).value();
    for (int c = 0; c < 10 && free_.size() < 2; ++c) {
      for (int r = 0; r < 4 && free_.size() < 2; ++r) {
        if (CheckMoveTo(opened, 0, Container::kInventory, {r, c})) free_.push_back({r, c});
      }
    }
  }
  // One move, or why it failed.
  std::optional<std::string> Move() {
    if (free_.size() < 2) return "no free place";
    auto table = commands::Open(files_, path_);
    if (!table) return table.error().message;
    auto moved = commands::Move(files_, *table, 0, Container::kInventory, free_[++turn_ % 2]);
    if (!moved) return moved.error().message;
    return std::nullopt;
  }

 private:
  test::TempDir dir_;
  SystemFileService system_;
  History history_;
  HistoryFileService files_;
  std::string path_ = dir_.Path("move.d2s");
  std::vector<Cell> free_;
  std::size_t turn_ = 0;
};

void MovesInLater100(benchmark::State& state, bool keepHistory) {
  LaterMover mover(static_cast<std::uint32_t>(state.range(0)), keepHistory);
  for (auto _ : state) {
    if (const auto failed = mover.Move()) state.SkipWithError(failed->c_str());
  }
}
void BM_MoveLater100(benchmark::State& state) { MovesInLater100(state, false); }
BENCHMARK(BM_MoveLater100)->Arg(96)->Arg(99);
void BM_MoveLater100WithHistory(benchmark::State& state) { MovesInLater100(state, true); }
BENCHMARK(BM_MoveLater100WithHistory)->Arg(96)->Arg(99);

// The history's cost measured in pairs: each iteration times a move without the history, one
// sync of a folder, and a move with it, back to back, so that all three meet the same disk.
// `ratio` is the median move with the history over the median move without it plus the sync.
void BM_MoveLater100HistoryPairs(benchmark::State& state) {
  const auto version = static_cast<std::uint32_t>(state.range(0));
  LaterMover without(version, false), with(version, true);
  test::TempDir dir;
  const int folder = ::open(dir.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<double> plain, kept, synced;
  using Clock = std::chrono::steady_clock;
  const auto micros = [](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const auto a = without.Move();
    const auto t1 = Clock::now();
    test::WriteFile(dir.Path("touched"), Bytes{1});
    const bool syncFailed = ::fsync(folder) != 0;
    const auto t2 = Clock::now();
    const auto b = with.Move();
    const auto t3 = Clock::now();
    if (a || b || syncFailed) state.SkipWithError(a ? a->c_str() : b ? b->c_str() : "sync failed");
    plain.push_back(micros(t1 - t0));
    synced.push_back(micros(t2 - t1));
    kept.push_back(micros(t3 - t2));
  }
  ::close(folder);
  const auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double p = median(plain), s = median(synced), k = median(kept);
  state.counters["without_us"] = p;
  state.counters["sync_us"] = s;
  state.counters["with_us"] = k;
  state.counters["ratio"] = p + s > 0 ? k / (p + s) : 0;
}
BENCHMARK(BM_MoveLater100HistoryPairs)->Arg(96)->Arg(99)->Iterations(300);

void BM_PlainReadAndWriteLater100(benchmark::State& state) {
  test::TempDir dir;
  SystemFileService files;
  const std::string path = dir.Path("plain.d2s");
  test::WriteFile(path, state.range(0) == 96 ? LaterSaveOf100() : LaterSaveOf100Of99());
  for (auto _ : state) {
    auto bytes = files.ReadAll(path);
    if (!bytes || !files.ReplaceAtomically(path, *bytes)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_PlainReadAndWriteLater100)->Arg(96)->Arg(99);

// One sync of a folder, what keeping a version costs a write at the least.
void BM_FolderSync(benchmark::State& state) {
  test::TempDir dir;
  const int folder = ::open(dir.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (auto _ : state) {
    test::WriteFile(dir.Path("touched"), Bytes{1});  // something for the sync to carry
    if (::fsync(folder) != 0) state.SkipWithError("sync failed");
  }
  ::close(folder);
}
BENCHMARK(BM_FolderSync);

// A pack of 7,500 item files in 50 folders, made of the record trees of real saves in every
// encoding they convert into: opened as a library, beside listing the folders and reading every
// file's bytes; and each tree read and converted into another version, beside that read.
constexpr int kPackFiles = 7500, kPackFolders = 50;

std::vector<Bytes> PackTrees() {
  std::vector<Bytes> trees;
  for (const test::Vector& v : test::TreeVectors()) {
    for (const auto& [version, hex] : v.forms) trees.push_back(test::Hex(hex));
  }
  return trees;
}

std::string MakePack(test::TempDir& dir) {
  const std::string root = dir.Path("pack");
  const std::vector<Bytes> trees = PackTrees();
  SystemFileService files;
  for (int f = 0; f < kPackFolders; ++f) {
    if (!files.CreateFolders(root + "/folder" + std::to_string(f))) return "";
  }
  for (int i = 0; i < kPackFiles; ++i) {
    test::WriteFile(
        root + "/folder" + std::to_string(i % kPackFolders) + "/item" + std::to_string(i) + ".d2i",
        trees[static_cast<std::size_t>(i) % trees.size()]);
  }
  return root;
}

void BM_OpenLibrary7500(benchmark::State& state) {
  test::TempDir dir;
  const std::string root = MakePack(dir);
  SystemFileService files;
  for (auto _ : state) {
    auto library = OpenItemLibrary(files, root);
    if (!library || library->items.size() != kPackFiles) state.SkipWithError("library failed");
    benchmark::DoNotOptimize(library);
  }
}
BENCHMARK(BM_OpenLibrary7500)->Unit(benchmark::kMillisecond);

// Listing the pack's folders and reading every file's bytes, nothing more.
void BM_ReadPack7500(benchmark::State& state) {
  test::TempDir dir;
  const std::string root = MakePack(dir);
  SystemFileService files;
  for (auto _ : state) {
    std::size_t read = 0;
    const std::vector<std::string> folders = files.ListFolder(root).value();
    for (const std::string& folder : folders) {
      const std::vector<std::string> names = files.ListFolder(root + "/" + folder).value();
      for (const std::string& name : names) {
        if (files.ReadAll(root + "/" + folder + "/" + name)) ++read;
      }
    }
    if (read != kPackFiles) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_ReadPack7500)->Unit(benchmark::kMillisecond);

// Every tree of the pack read as a bare item file and converted into another version (99, or
// 96 for one of 99), then encoded, from the bytes in memory.
void BM_ConvertTrees7500(benchmark::State& state) {
  const std::vector<Bytes> trees = PackTrees();
  for (auto _ : state) {
    std::size_t converted = 0;
    for (int i = 0; i < kPackFiles; ++i) {
      const Bytes& bytes = trees[static_cast<std::size_t>(i) % trees.size()];
      const auto reading = ReadBareTree("item.d2i", bytes);
      if (!reading) continue;
      const std::uint32_t to = reading->version == 99 ? 96 : 99;
      const auto tree = ConvertItemTree(reading->tree, reading->version, to);
      if (tree && EncodeItemTree(tree->tree, to)) ++converted;
    }
    if (converted != kPackFiles) state.SkipWithError("conversion failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPackFiles);
}
BENCHMARK(BM_ConvertTrees7500)->Unit(benchmark::kMillisecond);

// Decoding and encoding the document of every save of 1.07 and later the tests hold.
void BM_DecodeEncodeLaterSaves(benchmark::State& state) {
  std::vector<Bytes> saves;
  for (const std::uint32_t v : {87u, 89u, 92u, 96u, 97u, 98u, 99u})
    saves.push_back(test::LaterGameSaveOf(v));
  saves.push_back(LaterSaveOf100());
  saves.push_back(LaterSaveOf100Of99());
  std::int64_t bytes = 0;
  for (const Bytes& save : saves) bytes += static_cast<std::int64_t>(save.size());
  for (auto _ : state) {
    for (const Bytes& save : saves) {
      auto doc = DecodeSave(save);
      if (!doc) state.SkipWithError(doc.error().message.c_str());
      auto encoded = EncodeSave(*doc);
      if (!encoded || *encoded != save) state.SkipWithError("not byte for byte");
      benchmark::DoNotOptimize(encoded);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_DecodeEncodeLaterSaves);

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

// Moves the last item of a 255-item character to and fro, through `files`; with a history,
// each move is named for it first.
void AcceptPositions(benchmark::State& state, FileService& files, HistoryFileService* history) {
  test::TempDir dir;
  const std::string path = dir.Path("move.d2s");
  test::WriteFile(path, FullCharacter());
  ItemTable table = OpenCharacter(files, path).value();
  int column = 0;
  for (auto _ : state) {
    column = (column + 1) % 6;
    const auto accepted =
        history != nullptr
            ? commands::Accept(*history, table, 254, {1, column}, Placement::Grid(),
                               Container::kStash)
            : AcceptPosition(files, table, 254, {1, column}, Placement::Grid(), Container::kStash);
    if (!accepted) {
      state.SkipWithError("accept failed");
    }
  }
}

void BM_AcceptPosition255Rows(benchmark::State& state) {
  SystemFileService files;
  AcceptPositions(state, files, nullptr);
}
BENCHMARK(BM_AcceptPosition255Rows);

// The same move with every replaced version kept in a history, as the editor and the command
// line make it by default; the history's oldest versions go past 100.
void BM_AcceptPositionWithHistory255Rows(benchmark::State& state) {
  test::TempDir dir;
  SystemFileService system;
  History history(system, {.folder = dir.Path("history")});
  HistoryFileService files(system, history);
  AcceptPositions(state, files, &files);
}
BENCHMARK(BM_AcceptPositionWithHistory255Rows);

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

// The transfer of a source of `size` bytes into a destination of the same size, beside a plain
// read of the source and atomic write of the same bytes.
void BM_Transfer(benchmark::State& state) {
  test::TempDir dir;
  SystemFileService files;
  const auto size = static_cast<std::size_t>(state.range(0));
  Bytes image = test::MakeCharacter(100, 0, {}, Bytes(size - 104, 0x5A));
  test::WriteFile(dir.Path("from.d2s"), image);
  test::WriteFile(dir.Path("to.d2s"), image);
  for (auto _ : state) {
    if (!TransferInventory(files, dir.Path("from.d2s"), dir.Path("to.d2s"))) {
      state.SkipWithError("transfer failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}
BENCHMARK(BM_Transfer)->Arg(1 << 10)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMicrosecond);

// The same transfer with the history on, as the editor and the command line make it: the
// destination it replaces is kept (the five newest versions, so that the disk is not filled).
void BM_TransferWithHistory(benchmark::State& state) {
  test::TempDir dir;
  SystemFileService system;
  History history(system, {.folder = dir.Path("history"), .keep = 5});
  HistoryFileService files(system, history);
  const auto size = static_cast<std::size_t>(state.range(0));
  Bytes image = test::MakeCharacter(100, 0, {}, Bytes(size - 104, 0x5A));
  Bytes other = test::MakeCharacter(100, 0, {}, Bytes(size - 104, 0x5B));
  test::WriteFile(dir.Path("from.d2s"), image);
  test::WriteFile(dir.Path("other.d2s"), other);
  test::WriteFile(dir.Path("to.d2s"), image);
  bool flip = false;
  for (auto _ : state) {
    // From each source in turn, so that every transfer replaces other bytes and keeps them.
    flip = !flip;
    if (!commands::Transfer(files, dir.Path(flip ? "other.d2s" : "from.d2s"), dir.Path("to.d2s"))) {
      state.SkipWithError("transfer failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}
BENCHMARK(BM_TransferWithHistory)->Arg(32 << 20)->Unit(benchmark::kMicrosecond);

void BM_PlainCopy(benchmark::State& state) {
  test::TempDir dir;
  SystemFileService files;
  const auto size = static_cast<std::size_t>(state.range(0));
  test::WriteFile(dir.Path("from.d2s"), Bytes(size, 0x5A));
  for (auto _ : state) {
    auto bytes = files.ReadAll(dir.Path("from.d2s"));
    if (!bytes || !files.ReplaceAtomically(dir.Path("to.d2s"), *bytes))
      state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}
BENCHMARK(BM_PlainCopy)->Arg(1 << 10)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMicrosecond);

// What any careful program does to copy a file durably: read it, write a temporary file
// beside the destination, sync it, rename it over the destination and sync the folder.
void BM_DurableCopy(benchmark::State& state) {
  test::TempDir dir;
  const auto size = static_cast<std::size_t>(state.range(0));
  test::WriteFile(dir.Path("from.d2s"), Bytes(size, 0x5A));
  const std::string temporary = dir.Path(".to.tmp"), to = dir.Path("to.d2s");
  for (auto _ : state) {
    Bytes bytes(size);
    const int in = ::open(dir.Path("from.d2s").c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = in >= 0 && ::read(in, bytes.data(), size) == static_cast<ssize_t>(size);
    if (in >= 0) ::close(in);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    const int folder = ::open(dir.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!read || !written || ::rename(temporary.c_str(), to.c_str()) != 0 || ::fsync(folder) != 0) {
      state.SkipWithError("copy failed");
    }
    ::close(folder);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}
BENCHMARK(BM_DurableCopy)->Arg(32 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace satchelry

BENCHMARK_MAIN();
