// Every operation that writes, with each of its file-service calls failing in turn: after a
// failure every file is as it was (or, when only the read-back after a replace failed, exactly
// what the operation meant to write), the table is unchanged and a message says what failed;
// the run with no failure gives exactly what a run on the real files gives.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include "editing/positionedit.h"
#include "editing/properties.h"
#include "items/adding.h"
#include "items/deletion.h"
#include "items/extraction.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "platform/faultyfileservice.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "rebuild/transfer.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

namespace fs = std::filesystem;
using Snapshot = std::map<std::string, std::optional<Bytes>>;

struct Operation {
  const char* name;
  // Runs the operation on the table (a copy the test compares afterwards).
  std::function<Result<void>(FileService&, ItemTable&)> run;
};

class FaultInjection : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;
  std::vector<std::string> paths;

  // A signed save of five items, an item file added as a sixth row, a second character.
  void Lay() {
    std::vector<Bytes> records;
    for (std::uint8_t i = 0; i < 5; ++i) {
      records.push_back(test::MakeRecord({.typeWord = static_cast<std::uint16_t>(0x4000 | (40 + i) << 4),
                                          .column = i,
                                          .filler = i}));
    }
    const Bytes character = test::GameSave(records);
    test::WriteFile(dir.Path("Hero.d2s"), character);
    // The ring's file holds a free place: a save places it there (its add window never did).
    Bytes source = test::MakeRecord({.typeWord = 281 << 4, .column = 8, .row = 2, .filler = 9});
    source.push_back(0x00);
    test::WriteFile(dir.Path("ring.d2i"), *ItemFileImage(source, "Ring"));
    test::WriteFile(dir.Path("Other.d2s"), test::MakeCharacter(200, 1, {test::MakeRecord({})}, Bytes(50, 0)));
    paths = {dir.Path("Hero.d2s"), dir.Path("ring.d2i"), dir.Path("Other.d2s"),
             dir.Path("out.d2i"), dir.Path("Hero.bak")};
    for (const char* gone : {"out.d2i", "Hero.bak"}) fs::remove(dir.Path(gone));
  }
  ItemTable Table() {
    ItemTable table = OpenCharacter(files, dir.Path("Hero.d2s")).value();
    EXPECT_TRUE(DeleteSelectedItem(table, 1).has_value());
    EXPECT_TRUE(AddItemFromFile(files, table, dir.Path("ring.d2i")).has_value());
    return table;
  }
  Snapshot Take() const {
    Snapshot s;
    for (const auto& p : paths) s[p] = fs::exists(p) ? std::optional<Bytes>(test::ReadFile(p)) : std::nullopt;
    return s;
  }
};

TEST_F(FaultInjection, EveryCallOfEveryWritingOperationFailedInTurn) {
  const std::string hero = dir.Path("Hero.d2s"), ring = dir.Path("ring.d2i");
  const std::string other = dir.Path("Other.d2s"), out = dir.Path("out.d2i");
  const Operation operations[] = {
      {"save", [](FileService& f, ItemTable& t) { return SaveCharacter(f, t); }},
      {"transfer", [&](FileService& f, ItemTable&) { return TransferInventory(f, hero, other); }},
      {"extract", [&](FileService& f, ItemTable& t) { return ExtractItem(f, t, 0, out, "Axe", Replace::kNo); }},
      {"add window OK",
       [&](FileService& f, ItemTable& t) -> Result<void> {
         auto r = PlaceAddedItem(f, t, ring, kKeptLocation, Container::kStash, {1, 2});
         if (!r) return std::unexpected(r.error());
         return {};
       }},
      {"accept in the character",
       [](FileService& f, ItemTable& t) -> Result<void> {
         auto r = AcceptPosition(f, t, 2, {1, 1}, kKeptLocation, Container::kStash);
         if (!r) return std::unexpected(r.error());
         return {};
       }},
      {"accept in an item file",
       [](FileService& f, ItemTable& t) -> Result<void> {
         auto r = AcceptPosition(f, t, 4, {0, 5}, kKeptLocation, Container::kStash);
         if (!r) return std::unexpected(r.error());
         return {};
       }},
      {"property editor's save",
       [](FileService& f, ItemTable& t) -> Result<void> {
         auto r = SaveItemProperties(f, t, 0, false, true, "99", "98", 7);
         if (!r) return std::unexpected(r.error());
         return {};
       }},
      {"backup copy",
       [&](FileService& f, ItemTable&) { return BackupCharacter(f, hero, dir.Path("Hero.bak")); }},
      {"command line's add",
       [&](FileService& f, ItemTable& t) {
         return AddItemToCharacter(f, t, ring, Container::kInventory, {2, 3});
       }},
  };
  int pairs = 0;
  for (const Operation& op : operations) {
    // What the operation gives on the real files, and every file before it.
    Lay();
    ItemTable expectedTable = Table();
    const Snapshot before = Take();
    const ItemTable table = expectedTable;
    ASSERT_TRUE(op.run(files, expectedTable).has_value()) << op.name;
    const Snapshot expected = Take();

    for (int call = 1;; ++call) {
      ASSERT_LT(call, 40) << op.name << " never succeeded";
      Lay();
      ItemTable probe = Table();
      ASSERT_EQ(probe, table);
      FaultyFileService faulty(files);
      faulty.FailAt(call);
      auto r = op.run(faulty, probe);
      if (r.has_value()) {
        EXPECT_EQ(Take(), expected) << op.name;
        EXPECT_EQ(probe, expectedTable) << op.name;
        break;
      }
      ++pairs;
      EXPECT_FALSE(r.error().message.empty()) << op.name << " call " << call;
      EXPECT_NE(r.error().message.find("injected failure (call " + std::to_string(call) + ")"),
                std::string::npos)
          << op.name << ": " << r.error().message;
      EXPECT_EQ(probe, table) << op.name << " call " << call;
      const auto& log = faulty.Log();
      const bool readBack = call >= 2 && log[call - 1].rfind("ReadAll ", 0) == 0 &&
                            log[call - 2] == "ReplaceFile " + log[call - 1].substr(8);
      EXPECT_EQ(Take(), readBack ? expected : before) << op.name << " call " << call;
    }
  }
  std::cout << "fault injection: " << pairs << " (operation, failing call) pairs tried over "
            << std::size(operations) << " operations\n";
  EXPECT_GE(pairs, static_cast<int>(std::size(operations)));
}

}  // namespace
}  // namespace satchelry
