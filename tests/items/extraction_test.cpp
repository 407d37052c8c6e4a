/*
 * Checks how one row of an opened character is copied out to an item file, and how rows are
 * deleted from the list. The fixture writes a character of five records into a temporary folder
 * and opens it into a table; ExtractItem then takes an index into that table's rows, and the file
 * it writes is compared byte for byte with an expected image. Row index, item ID and record index
 * agree only until a row is deleted, which several tests rely on. Refusals are compared by their
 * whole message, and the files on disk are checked afterwards. The two deletion tests at the end
 * build their tables in memory and touch no file.
 */
#include "items/extraction.h"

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

class Extraction : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;
  // Kept beside the table so that a test can name the bytes it expects by their original index,
  // whatever has since happened to the rows.
  std::vector<Bytes> records;
  ItemTable table;
  std::string character;

  // Four kept records and one worn one; the list is followed by the byte 0xAB.
  void SetUp() override {
    // The filler makes the five records differ, so copying a neighbour's record would show in the
    // comparison. Index 3 is the worn one.
    for (std::uint8_t i = 0; i < 5; ++i) {
      records.push_back(test::MakeRecord(
          {.location = static_cast<std::uint8_t>(i == 3 ? 0x05 : 0x00), .filler = i}));
    }
    character = dir.Path("Druid.d2s");
    test::WriteFile(character, test::MakeCharacter(30, 5, records, {0xAB, 0xCD}));
    table = OpenCharacter(files, character).value();
  }
  // The index counts in records, not in table rows. The image comes from ItemFileImage itself, so
  // a comparison proves which record, trailing byte and name went in, not that the file layout is
  // right. The name must be one an item file can store, since the result is dereferenced
  // unchecked.
  Bytes Expected(std::size_t index, std::uint8_t trailing, const std::string& name) {
    Bytes source = records[index];
    source.push_back(trailing);
    return *ItemFileImage(source, name);
  }
};

TEST_F(Extraction, WritesTheRecordAndTheByteAfterIt) {
  const std::string out = dir.Path("a.d2i");
  ASSERT_TRUE(ExtractItem(files, table, 1, out, "Dagger", Replace::kYes).has_value());
  // Records lie back to back in the character, so the byte after record 1 is the first byte of
  // record 2.
  EXPECT_EQ(test::ReadFile(out), Expected(1, records[2][0], "Dagger"));
  // The last record's trailing byte is the first byte after the list.
  ASSERT_TRUE(ExtractItem(files, table, 4, out, "Last", Replace::kYes).has_value());
  EXPECT_EQ(test::ReadFile(out), Expected(4, 0xAB, "Last"));
}

TEST_F(Extraction, TakesTheRowsOwnRecordWhereverItIs) {
  // After a delete the row with ID 2 is at index 1: its own record, not record 1.
  ASSERT_TRUE(DeleteSelectedItem(table, 1).has_value());
  // IDs stay with their rows: after row 1 is gone the rows are 0, 2, 3, 4, so index 1 now means ID
  // 2.
  ASSERT_EQ(TextsOf(table.rows[1]).id, "2");
  ASSERT_TRUE(ExtractItem(files, table, 1, dir.Path("b.d2i"), "x", Replace::kYes).has_value());
  EXPECT_EQ(test::ReadFile(dir.Path("b.d2i")), Expected(2, records[3][0], "x"));

  // A row added from an item file holds its record at offset 0 of that file.
  ASSERT_TRUE(
      ExtractItem(files, table, 0, dir.Path("item.d2i"), "kept", Replace::kYes).has_value());
  // The copy keeps row 0's record and changes only where it is said to come from. Four rows are
  // left after the delete, so the appended one gets index 4.
  ItemRow added = table.rows[0];
  added.number = 6;
  added.source = RowSource::kItemFile;
  added.offset = 0;
  added.file = dir.Path("item.d2i");
  table.rows.push_back(added);
  ASSERT_TRUE(
      ExtractItem(files, table, 4, dir.Path("again.d2i"), "again", Replace::kYes).has_value());
  // The item file stores the trailing byte along with the record, so extracting from it yields the
  // byte that followed record 0 in the character.
  EXPECT_EQ(test::ReadFile(dir.Path("again.d2i")), Expected(0, records[1][0], "again"));
}

TEST_F(Extraction, RefusalsWriteNothing) {
  const std::string out = dir.Path("never.d2i");
  const struct {
    const char* what;
    // Five rows have indexes 0 to 4, so 5 is the first one past the end; -1 stands for no
    // selection.
    int row;
    std::string message;
  } cases[] = {
      {"no row", -1, "No item selected"},
      {"past the last row", 5, "No item selected"},
      {"worn item", 3,
       "You MAY not extract items who are not stored in the inventory/stash !! (will be fixed "
       "in next version). If you want to extract this item, copy it in your inventory first"},
  };
  for (const auto& c : cases) {
    auto r = ExtractItem(files, table, c.row, out, "n", Replace::kYes);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message, c.message) << c.what;
    // The cases share one destination, so a file left by an earlier case would fail here too.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
  }
  // A row whose location byte has no name (slot 11) is refused the same way: its bits decide.
  table.rows[0].record = test::WithBits(table.rows[0].record, record::kLocationByte, 0x0B);
  ASSERT_EQ(TextsOf(table.rows[0]).location, "");
  auto unnamed = ExtractItem(files, table, 0, out, "n", Replace::kYes);
  ASSERT_FALSE(unnamed.has_value());
  EXPECT_EQ(unnamed.error().code, ErrorCode::kRefused);
}

TEST_F(Extraction, OnlyWholeRecordsThatBeginWithJmAreCopied) {
  // A character whose file ends 27 bytes into the last record: only a missing trailing byte
  // is allowed, and it is stored as 0x00.
  Bytes image = test::ReadFile(character);
  // Records are 27 bytes long and the second starts at 61, so the last starts at 61 + 3 * 27 =
  // 142. Cutting at 142 + 27 = 169 keeps the record whole and drops both bytes after it.
  const std::size_t last = std::stoul(TextsOf(table.rows[4]).sourceOffset);
  image.resize(last + 27);
  test::WriteFile(character, image);
  const ItemTable whole = OpenCharacter(files, character).value();
  ASSERT_TRUE(ExtractItem(files, whole, 4, dir.Path("t.d2i"), "t", Replace::kYes).has_value());
  EXPECT_EQ(test::ReadFile(dir.Path("t.d2i")), Expected(4, 0x00, "t"));

  // One byte less, 168 in all, cuts into the record itself. The character still opens and lists
  // the row, so it is the extraction that has to refuse.
  image.resize(last + 26);
  test::WriteFile(character, image);
  const ItemTable cut = OpenCharacter(files, character).value();
  auto past = ExtractItem(files, cut, 4, dir.Path("u.d2i"), "u", Replace::kYes);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().message, "The item record of Item 4 (Dagger) at offset " +
                                      std::to_string(last) + " of \"" + character +
                                      "\" reaches past the end of the file.");

  // A read-only character whose second record is not one: its bytes are not copied.
  image = test::MakeCharacter(30, 5, records, {0xAB});
  // Offset 34 is the first record and 34 + 27 = 61 the second; this overwrites its first byte, the
  // "J" of "JM".
  image[34 + 27] = 0x10;
  test::WriteFile(character, image);
  const ItemTable foreign = OpenCharacter(files, character).value();
  // Opening gives a table that cannot be saved but still has its rows, so ExtractItem needs its
  // own check of the record's first bytes.
  ASSERT_FALSE(foreign.state.writable);
  auto notJm = ExtractItem(files, foreign, 1, dir.Path("v.d2i"), "v", Replace::kYes);
  ASSERT_FALSE(notJm.has_value());
  EXPECT_EQ(notJm.error().message, "The item record of Item 1 (Dagger) at offset 61 of \"" +
                                       character +
                                       "\" does not begin with \"JM\": it is no "
                                       "item record this editor can copy.");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("u.d2i")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("v.d2i")));
}

TEST_F(Extraction, TakesTheCharactersBytesAsTheyWereRead) {
  // Another program rewrites the character after it was opened: the item shown is extracted.
  test::WriteFile(character, test::MakeCharacter(30, 0, {}));
  // The file on disk now has no items, so a second read of it could not supply record 2; the bytes
  // must come from what the table kept when it was opened.
  ASSERT_TRUE(ExtractItem(files, table, 2, dir.Path("shown.d2i"), "s", Replace::kYes).has_value());
  EXPECT_EQ(test::ReadFile(dir.Path("shown.d2i")), Expected(2, records[3][0], "s"));
}

// All refusals here are made with Replace::kYes: permission to overwrite does not extend to the
// character or to a file that a row still reads from. The name limit counts bytes after conversion
// to the code page, so 29 letters and an "é" fit although they take 31 bytes in UTF-8.
TEST_F(Extraction, NamesAndDestinationsThatWouldLoseDataAreRefused) {
  const Bytes before = test::ReadFile(character);
  ASSERT_TRUE(ExtractItem(files, table, 0, dir.Path("source.d2i"), "s", Replace::kYes).has_value());
  ASSERT_TRUE(AddItemFromFile(files, table, dir.Path("source.d2i")).has_value());
  // The first row added to five items gets ID 6, not 5, and the last case's message names it.
  ASSERT_EQ(TextsOf(table.rows.back()).id, "6");
  std::filesystem::create_symlink(character, dir.Path("link.d2s"));
  // Names the same file through a "." step, so comparing the two paths as text would not find the
  // match.
  const std::string dotted = dir.Path(".") + "/Druid.d2s";
  const struct {
    const char* what;
    std::string destination, name, message;
  } cases[] = {
      {"31 bytes", dir.Path("a.d2i"), std::string(31, 'x'),
       "The item name \"" + std::string(31, 'x') +
           "\" is 31 bytes long; an item file holds at "
           "most 30."},
      {"newline", dir.Path("a.d2i"), "Two\nlines",
       "The item name \"Two\\x0Alines\" holds a character that an item file cannot store."},
      {"tab", dir.Path("a.d2i"), "a\tb",
       "The item name \"a\\x09b\" holds a character that an item file cannot store."},
      {"the character", character, "n",
       "\"" + character +
           "\" is the character file itself; choose another destination for "
           "the item file."},
      {"another spelling", dotted, "n",
       "\"" + dotted +
           "\" is the character file itself; choose another destination for the "
           "item file."},
      {"a link to it", dir.Path("link.d2s"), "n",
       "\"" + dir.Path("link.d2s") +
           "\" is the character file itself; choose another "
           "destination for the item file."},
      {"an added row's file", dir.Path("source.d2i"), "n",
       "\"" + dir.Path("source.d2i") +
           "\" is the item file that item 6 is read from; choose "
           "another destination for the item file."},
  };
  const Bytes source = test::ReadFile(dir.Path("source.d2i"));
  for (const auto& c : cases) {
    // Row 1 is extracted, not the added row: a destination is refused when it is the source of
    // another row as well.
    auto r = ExtractItem(files, table, 1, c.destination, c.name, Replace::kYes);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message, c.message) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("a.d2i")));
  EXPECT_EQ(test::ReadFile(character), before);
  EXPECT_EQ(test::ReadFile(dir.Path("source.d2i")), source);
  // Thirty bytes is the most a name may hold, in the code page's bytes: "é" is one.
  ASSERT_TRUE(ExtractItem(files, table, 1, dir.Path("b.d2i"), std::string(29, 'x') + "\u00e9",
                          Replace::kYes));
}

TEST_F(Extraction, AnExistingDestinationIsReplacedOnlyWhenAsked) {
  const std::string kept = dir.Path("kept.d2i");
  test::WriteFile(kept, {1, 2, 3});
  // A link whose target does not exist. A check that follows links would call this path free, so
  // the link itself has to count as existing.
  std::filesystem::create_symlink(dir.Path("nowhere.d2i"), dir.Path("link.d2i"));
  for (const std::string& existing : {kept, dir.Path("link.d2i")}) {
    auto r = ExtractItem(files, table, 0, existing, "n", Replace::kNo);
    ASSERT_FALSE(r.has_value()) << existing;
    EXPECT_EQ(r.error().code, ErrorCode::kDestinationExists);
    EXPECT_EQ(r.error().message, "\"" + existing + "\" already exists.");
  }
  EXPECT_EQ(test::ReadFile(kept), (Bytes{1, 2, 3}));
  // Writing through the link would have created its target.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("nowhere.d2i")));
  ASSERT_TRUE(ExtractItem(files, table, 0, dir.Path("new.d2i"), "n", Replace::kNo).has_value());
  ASSERT_TRUE(ExtractItem(files, table, 0, kept, "n", Replace::kYes).has_value());
  // Same row and same name, so the replaced file must equal the new one, with nothing left of its
  // old three bytes.
  EXPECT_EQ(test::ReadFile(kept), test::ReadFile(dir.Path("new.d2i")));
}

TEST_F(Extraction, AFailureAtAnyCallIsReported) {
  const Bytes before = test::ReadFile(character);
  FaultyFileService faulty(files);
  ASSERT_TRUE(ExtractItem(faulty, table, 0, dir.Path("probe.d2i"), "p", Replace::kYes).has_value());
  // The character is not read again; the destination is replaced, then read back.
  const std::string probe = dir.Path("probe.d2i");
  // This log of a faultless run sets the bound of the loop below: two calls, so two places to
  // fail. If ExtractItem comes to make another call, both must change.
  ASSERT_EQ(faulty.Log(), (std::vector<std::string>{"ReplaceFile " + probe, "ReadAll " + probe}));
  for (int call = 1; call <= 2; ++call) {
    // Counting starts afresh here, so 1 is the ReplaceFile of the next extraction and 2 its
    // ReadAll.
    faulty.FailAt(call);
    // A name of its own for each round, so that the file's existence tells only about that round.
    const std::string out = dir.Path("fail" + std::to_string(call) + ".d2i");
    auto r = ExtractItem(faulty, table, 0, out, "p", Replace::kYes);
    ASSERT_FALSE(r.has_value()) << call;
    EXPECT_NE(r.error().message.find("injected failure"), std::string::npos);
    // A failed replace leaves no file; one that cannot be read back is reported all the same.
    EXPECT_EQ(std::filesystem::exists(out), call == 2) << call;
  }
  auto noFolder = ExtractItem(files, table, 0, dir.Path("no/such/x.d2i"), "p", Replace::kYes);
  ASSERT_FALSE(noFolder.has_value());
  EXPECT_NE(noFolder.error().message.find(dir.Path("no/such/x.d2i")), std::string::npos);
  EXPECT_EQ(test::ReadFile(character), before);
}

TEST(DeleteSelectedItem, RemovesOnlyTheRowAndKeepsIdsAndCount) {
  ItemTable table;
  table.state.itemCount = 3;
  for (const long long n : {0, 1, 2}) table.rows.push_back({.number = n});
  ASSERT_TRUE(DeleteSelectedItem(table, 1).has_value());
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(TextsOf(table.rows[0]).id, "0");
  EXPECT_EQ(TextsOf(table.rows[1]).id, "2");
  // Deleting a row leaves the count in the state as it was, 3, although two rows remain.
  EXPECT_EQ(table.state.itemCount, 3);
  auto none = DeleteSelectedItem(table, -1);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "No item selected");
  EXPECT_EQ(table.rows.size(), 2u);
}

// All IDs are checked before a row is removed, so a bad one late in the list leaves the table as
// it was: in {"2", "9"} the valid 2 stays. IDs are compared as numbers, which makes "01" and "1"
// the same one, and messages show the plain number.
TEST(DeleteItemsWithIds, RemovesEveryNamedRowOrNone) {
  ItemTable table;
  table.state.path = "c.d2s";
  for (const long long n : {0, 1, 2, 3}) {
    table.rows.push_back({.number = n});
  }
  const ItemTable before = table;
  const struct {
    std::vector<std::string> ids;
    std::string message;
  } refusals[] = {
      {{"1", "1"}, "ID 1 is given more than once."},
      {{"3", "0", "3"}, "ID 3 is given more than once."},
      {{"2", "9"}, "\"c.d2s\" has no item with ID 9."},
      {{"01", "1"}, "ID 1 is given more than once."},
      {{"2", "two"},
       "\"two\" is not an item ID: an ID is a number, as the list's ID column shows it."},
  };
  for (const auto& r : refusals) {
    auto refused = DeleteItemsWithIds(table, r.ids);
    ASSERT_FALSE(refused.has_value()) << r.message;
    EXPECT_EQ(refused.error().message, r.message);
    EXPECT_EQ(table, before);
  }
  // The IDs come in another order than the rows, and removing one shifts the indexes behind it, so
  // each has to be matched by ID: 1, 3 and 0 go, 2 stays.
  ASSERT_TRUE(DeleteItemsWithIds(table, {"01", "3", "0"}).has_value());
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(TextsOf(table.rows[0]).id, "2");
}

}  // namespace
}  // namespace satchelry
