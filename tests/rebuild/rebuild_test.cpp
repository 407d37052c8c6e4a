#include "rebuild/rebuild.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "items/adding.h"
#include "items/deletion.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "support/faultyfileservice.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

namespace fs = std::filesystem;
constexpr std::uint8_t kTerminator[6] = {0x4A, 0x4D, 0x00, 0x00, 0x4A, 0x4D};

std::vector<Bytes> Records(std::size_t n, std::uint8_t seed = 0) {
  std::vector<Bytes> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(test::MakeRecord({.filler = static_cast<std::uint8_t>(seed + i)}));
  }
  return out;
}

// Header bytes 0x01..0x07 (never "JM"), so the marker is at `header`.
Bytes Header(std::size_t header) { return test::MakeCharacter(header, 0, {}); }

// What a save must give, byte by byte, for a list offset, an old image and the records.
Bytes ExpectedImage(const Bytes& old, std::size_t listOffset, const std::vector<Bytes>& records) {
  const std::size_t end = listOffset + 2 + 27 * records.size();
  const std::size_t m = std::max(old.size(), end + 4);
  Bytes expected(m + 6, 0x00);
  std::copy(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(listOffset + 2),
            expected.begin());
  expected[listOffset] = static_cast<std::uint8_t>(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::copy(records[i].begin(), records[i].end(),
              expected.begin() + static_cast<std::ptrdiff_t>(listOffset + 2 + 27 * i));
  }
  std::copy(std::begin(kTerminator), std::end(kTerminator),
            expected.begin() + static_cast<std::ptrdiff_t>(end));
  return expected;
}

class Rebuild : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;

  ItemTable Open(const std::string& name, const Bytes& image) {
    const std::string path = dir.Path(name);
    test::WriteFile(path, image);
    return OpenCharacter(files, path).value();
  }
  // Writes `record` as an item file and adds it, placed where its file says, as OK leaves a
  // place it was shown.
  void AddFromItemFile(ItemTable& table, const Bytes& record, const std::string& name) {
    Bytes source = record;
    source.push_back(0x5A);
    const std::string path = dir.Path(name);
    ASSERT_TRUE(WriteItemFile(files, path, source, "Added").has_value());
    ASSERT_TRUE(AddItemFromFile(files, table, path).has_value());
    table.rows.back().placed = true;
  }
};

TEST_F(Rebuild, WorkedExampleOldLength1000) {
  // L = 500, n = 10: the terminator fills 772 to 777, zeros 778 to 1005.
  Bytes image = test::MakeCharacter(498, 10, Records(10));
  while (image.size() < 1000) image.push_back(0xC3);
  ItemTable table = Open("a.d2s", image);
  ASSERT_EQ(table.state.listOffset, 500u);
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  const Bytes saved = test::ReadFile(table.state.path);
  ASSERT_EQ(saved.size(), 1006u);
  EXPECT_EQ(saved, ExpectedImage(image, 500, Records(10)));
  EXPECT_EQ(Bytes(saved.begin() + 772, saved.begin() + 778), Bytes(kTerminator, kTerminator + 6));
  EXPECT_EQ(saved[501], 0xEE);
  EXPECT_EQ(table.state.itemCount, 9);
}

TEST_F(Rebuild, WorkedExampleOldLength700WithRowsFromItemFiles) {
  Bytes image = Header(498);
  while (image.size() < 700) image.push_back(0xC3);
  ItemTable table = Open("b.d2s", image);
  const std::vector<Bytes> records = Records(10, 40);
  for (std::size_t i = 0; i < 10; ++i)
    AddFromItemFile(table, records[i], "i" + std::to_string(i) + ".d2i");
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  const Bytes saved = test::ReadFile(table.state.path);
  ASSERT_EQ(saved.size(), 782u);
  EXPECT_EQ(saved, ExpectedImage(image, 500, records));
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(table.rows[i].file, table.state.path);
    EXPECT_EQ(TextsOf(table.rows[i]).sourceOffset, std::to_string(502 + 27 * i));
    EXPECT_EQ(TextsOf(table.rows[i]).id, std::to_string(i + 1));
  }
  EXPECT_EQ(table.state.itemCount, 9);
}

TEST_F(Rebuild, EmptyTableWritesCountZeroAndTheTerminatorAtTheListStart) {
  const Bytes image = test::MakeCharacter(20, 2, Records(2), {9, 9, 9});
  ItemTable table = Open("e.d2s", image);
  table.rows.clear();
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  const Bytes saved = test::ReadFile(table.state.path);
  EXPECT_EQ(saved, ExpectedImage(image, 22, {}));
  EXPECT_EQ(saved.size(), image.size() + 6);
  EXPECT_EQ(Bytes(saved.begin() + 24, saved.begin() + 30), Bytes(kTerminator, kTerminator + 6));
  EXPECT_EQ(table.state.itemCount, -1);
}

TEST_F(Rebuild, RowsAfterADeleteArePackedInOrderAndKeepTheirIds) {
  std::vector<Bytes> records = Records(5);
  records[3][4] = 0x0A;
  records[3][5] = 0x0D;
  records[3][26] = 0x1A;
  const Bytes image = test::MakeCharacter(10, 5, records, {0x77});
  ItemTable table = Open("d.d2s", image);
  ASSERT_TRUE(DeleteSelectedItem(table, 2).has_value());
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  const Bytes saved = test::ReadFile(table.state.path);
  EXPECT_EQ(saved, ExpectedImage(image, 12, {records[0], records[1], records[3], records[4]}));
  std::vector<std::string> ids;
  for (const auto& r : table.rows) ids.push_back(TextsOf(r).id);
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "3", "4"}));
  EXPECT_EQ(TextsOf(table.rows[2]).sourceOffset, std::to_string(14 + 27 * 2));

  // Saving again unchanged keeps every record and adds six bytes.
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  const Bytes again = test::ReadFile(table.state.path);
  ASSERT_EQ(again.size(), saved.size() + 6);
  EXPECT_EQ(Bytes(again.begin(), again.begin() + 14 + 27 * 4),
            Bytes(saved.begin(), saved.begin() + 14 + 27 * 4));
  EXPECT_EQ(again, ExpectedImage(saved, 12, {records[0], records[1], records[3], records[4]}));
}

TEST_F(Rebuild, ARecordAnEarlierRowCoversStillGetsItsOwnBytes) {
  // Rows in reverse order: row 0 is written over record 0's place with record 2's bytes.
  const std::vector<Bytes> records = Records(3);
  const Bytes image = test::MakeCharacter(0, 3, records);
  ItemTable table = Open("r.d2s", image);
  std::reverse(table.rows.begin(), table.rows.end());
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  EXPECT_EQ(test::ReadFile(table.state.path),
            ExpectedImage(image, 2, {records[2], records[1], records[0]}));
}

TEST_F(Rebuild, NoTemporaryFileInTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  fs::create_directory(dir.Root() / "cwd");
  fs::current_path(dir.Root() / "cwd");
  test::WriteFile("tmp0.d2i", {1, 2, 3});
  ItemTable table = Open("w.d2s", test::MakeCharacter(0, 2, Records(2)));
  const auto saved = SaveCharacter(files, table);
  const Bytes kept = test::ReadFile("tmp0.d2i");
  const auto entries = std::distance(fs::directory_iterator("."), fs::directory_iterator{});
  fs::current_path(before);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(kept, (Bytes{1, 2, 3}));
  EXPECT_EQ(entries, 1);
}

TEST_F(Rebuild, EveryFailureLeavesFileRowsAndStateAsTheyWere) {
  const Bytes image = test::MakeCharacter(30, 3, Records(3));
  const ItemTable opened = Open("f.d2s", image);
  ItemTable withAdded = opened;
  AddFromItemFile(withAdded, test::MakeRecord({.filler = 9}), "added.d2i");

  // Each call the save makes, failed in turn.
  FaultyFileService faulty(files);
  ItemTable probe = withAdded;
  ASSERT_TRUE(SaveCharacter(faulty, probe).has_value());
  test::WriteFile(opened.state.path, image);
  // The character to see that it is unchanged, the replace, and the read-back: rows hold
  // their own records, so neither the character nor the added row's file is read to build it.
  const std::string path = opened.state.path;
  EXPECT_EQ(faulty.Log(), (std::vector<std::string>{"ReadAll " + path, "ReplaceFile " + path,
                                                    "ReadAll " + path}));
  const Bytes saved = probe.state.image;  // what the save writes
  for (int call = 1; call <= 3; ++call) {
    test::WriteFile(path, image);
    faulty.FailAt(call);
    ItemTable table = withAdded;
    auto r = SaveCharacter(faulty, table);
    ASSERT_FALSE(r.has_value()) << call;
    // After the replace the file is in place: the message says so, and not "not saved".
    const std::string expectedStart =
        call == 3 ? "Your character was written, but the write could not be confirmed: \"" + path +
                        "\" was replaced but cannot be read back to check it. Cannot "
                        "access \""
                  : "Your character was not saved. Cannot access \"";
    EXPECT_EQ(r.error().message.rfind(expectedStart, 0), 0u) << r.error().message;
    EXPECT_EQ(r.error().code, call == 3 ? ErrorCode::kUnconfirmed : ErrorCode::kFileAccess);
    EXPECT_EQ(table, withAdded) << call;
    // Only a failure after the replace can leave the new file; it is reported all the same.
    EXPECT_EQ(test::ReadFile(path), call == 3 ? saved : image) << call;
  }
  test::WriteFile(path, image);
  faulty.CorruptAt(3);
  ItemTable lost = withAdded;
  auto mismatch = SaveCharacter(faulty, lost);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message,
            "Your character was written, but the write could not be confirmed: \"" + path +
                "\" was replaced but does not read back as written (from byte " +
                std::to_string(saved.size() - 1) +
                " on); check the disk. Open the character "
                "again to see what it holds.");
  EXPECT_EQ(lost, withAdded);
  test::WriteFile(path, image);

  const auto refuse = [&](ItemTable table, const std::string& message) {
    const ItemTable before = table;
    auto r = SaveCharacter(files, table);
    ASSERT_FALSE(r.has_value()) << message;
    EXPECT_EQ(r.error().message, message);
    EXPECT_EQ(table, before);
    EXPECT_EQ(test::ReadFile(opened.state.path), image);
  };
  // An added item whose add window was closed without OK is placed by OK's rule when it is
  // saved: at a place another item takes, the save is refused, naming it.
  ItemTable unplaced = opened;
  Bytes source = test::MakeRecord({.filler = 7});
  source.push_back(0x00);
  ASSERT_TRUE(WriteItemFile(files, dir.Path("unplaced.d2i"), source, "Closed").has_value());
  ASSERT_TRUE(AddItemFromFile(files, unplaced, dir.Path("unplaced.d2i")).has_value());
  refuse(unplaced, "Your character was not saved. Item 4 (Closed) was added from \"" +
                       dir.Path("unplaced.d2i") +
                       "\" but never placed, and the place its file "
                       "holds cannot be taken: Item 0 (Dagger) already lies in the Inventory "
                       "where this item would go: choose a place whose cells are free and try "
                       "again. Place it with OK in the add window, or delete it.");

  ItemTable tooMany = opened;
  while (tooMany.rows.size() < 256) tooMany.rows.push_back(opened.rows[0]);
  refuse(tooMany,
         "Your character was not saved. The item list holds 256 items, but a character "
         "can hold at most 255: remove 1 and save again.");

  ItemTable readOnly = opened;
  readOnly.state.writable = false;
  readOnly.state.readOnlyMessage = "You can look at it, but not change it.";
  refuse(readOnly, "Your character was not saved. You can look at it, but not change it.");
}

TEST_F(Rebuild, AFileChangedOnDiskSinceItWasOpenedIsNotOverwritten) {
  const Bytes image = test::MakeCharacter(30, 3, Records(3));
  ItemTable table = Open("g.d2s", image);
  ASSERT_TRUE(DeleteSelectedItem(table, 0).has_value());
  // The game saves the character meanwhile, with one item fewer.
  const Bytes theirs = test::MakeCharacter(30, 2, Records(2, 7));
  test::WriteFile(table.state.path, theirs);
  const ItemTable before = table;
  auto r = SaveCharacter(files, table);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, ErrorCode::kChangedOnDisk);
  EXPECT_EQ(r.error().message,
            "Your character was not saved. \"" + table.state.path +
                "\" has changed on disk "
                "since this editor last read or wrote it (another program may have saved it). "
                "Nothing was written: open the character again and make your changes there.");
  EXPECT_EQ(table, before);
  EXPECT_EQ(test::ReadFile(table.state.path), theirs);

  // What this editor wrote itself is what it compares with next time.
  test::WriteFile(table.state.path, image);
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  EXPECT_EQ(table.state.image, test::ReadFile(table.state.path));
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
}

// A save's own tail is its terminator and zeros, so a character this editor saved stays
// writable; one whose tail holds other data is never saved over.

TEST_F(Rebuild, ExactlyTwoHundredFiftyFiveRowsAreSaved) {
  ItemTable table = Open("full.d2s", test::MakeCharacter(0, 255, Records(255)));
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  EXPECT_EQ(test::ReadFile(table.state.path)[2], 255);
  EXPECT_EQ(table.state.itemCount, 254);
}

}  // namespace
}  // namespace satchelry
