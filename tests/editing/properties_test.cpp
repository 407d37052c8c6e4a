/*
 * Checks that loading an item's properties gives the record's values, and that saving them changes
 * the identified and socketed flags, the quality and the two durabilities without disturbing
 * another bit. Most tests write a character into a temporary folder, open it as a table, edit a
 * row and compare the whole file with an image built bit by bit. Refused or failed edits must
 * leave the file, the table or both as they were, as each test states. A row added from an item
 * file is edited in that file, not in the character.
 */
#include "editing/properties.h"

#include <gtest/gtest.h>

#include "items/adding.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "model/recordfields.h"
#include "platform/systemfileservice.h"
#include "support/faultyfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"

namespace satchelry {
namespace {

class Properties : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;

  // Each call overwrites the same Char.d2s, so a table from an earlier call no longer describes
  // the file on disk. Finish with one table before opening the next.
  ItemTable Open(const test::RecordValues& fields) {
    const std::string path = dir.Path("Char.d2s");
    test::WriteFile(path, test::MakeCharacter(20, 1, {test::MakeRecord(fields)}));
    return OpenCharacter(files, path).value();
  }
};

// Tied to the 20 that Open passes to MakeCharacter: the item list then begins at offset 22, two
// bytes before its first record.
constexpr std::size_t kBase = 24;  // the record's offset in Open's character

// The record with the editor's five fields set, every other bit as it was.
Bytes WithProperties(Bytes image, std::size_t base, bool identified, bool socketed,
                     std::uint8_t quality, std::uint8_t current, std::uint8_t max) {
  // The image is a copy of the caller's, and each step feeds the next. The base is kBase for
  // Open's character and 0 for an item file, whose record comes first.
  image = test::WithBits(image, record::kIdentified, identified ? 1 : 0, base);
  image = test::WithBits(image, record::kSocketed, socketed ? 1 : 0, base);
  image = test::WithBits(image, record::kQuality, quality, base);
  image = test::WithBits(image, record::kCurrentDurability, current, base);
  return test::WithBits(image, record::kMaxDurability, max, base);
}

// What the player sets, the fields of the record and the row's texts after Save.
TEST_F(Properties, SaveWritesTheFiveFieldsAndRefreshesTheRow) {
  // Each case holds the record before the edit, then what is passed to the save, then what the
  // record, the row and the message must show.
  const struct {
    const char* what;
    test::RecordValues before;
    bool identified, socketed;
    // The boxes come maximum first, while the expected bytes below come current first: "0" and
    // "12" in the first case become current 12 and maximum 0.
    std::string max, actu;
    // An empty rarity means none was chosen: the last case keeps quality 5, and its message says
    // so.
    std::optional<int> rarity;
    std::uint8_t quality, current, maxDurability;
    // Each durability text follows its own value: with maximum 0 and current 12 the first reads
    // "Indest." and the second still "12".
    std::string style, dmax, dact, message;
  } cases[] = {
      {"Indest. and 12 unchanged",
       {.quality = 2, .currentDurability = 12, .maxDurability = 0},
       true,
       false,
       "0",
       "12",
       2,
       2,
       12,
       0,
       "Normal",
       "Indest.",
       "12",
       "The item has been updated"},
      {"250 and 100",
       {.identified = false, .socketed = true},
       false,
       true,
       "250",
       "100",
       2,
       2,
       100,
       250,
       "Normal",
       "250",
       "100",
       "The item has been updated"},
      {"both 0",
       {},
       true,
       true,
       "0",
       "0",
       3,
       3,
       0,
       0,
       "Superior",
       "Indest.",
       "Indest.",
       "The item has been updated"},
      {"magic unchanged",
       {.quality = 4},
       true,
       false,
       "30",
       "20",
       4,
       4,
       20,
       30,
       "Magic (bleue)",
       "30",
       "20",
       "The item has been updated"},
      {"unique",
       {},
       true,
       false,
       "30",
       "20",
       7,
       7,
       20,
       30,
       "Unique item (gold)",
       "30",
       "20",
       "The item has been updated"},
      {"cracked, outside a game save",
       {},
       true,
       false,
       "30",
       "20",
       0,
       0,
       20,
       30,
       "Cracked",
       "30",
       "20",
       "The item has been updated"},
      {"no rarity chosen",
       {.quality = 5},
       false,
       false,
       "9",
       "8",
       std::nullopt,
       5,
       8,
       9,
       "Set Item (green)",
       "9",
       "8",
       "The item has been updated. Its rarity was left as it was, since no rarity of the list "
       "was chosen."},
  };
  for (const auto& c : cases) {
    ItemTable table = Open(c.before);
    auto saved =
        SaveItemProperties(files, table, 0, c.identified, c.socketed, c.max, c.actu, c.rarity);
    ASSERT_TRUE(saved.has_value()) << c.what << ": " << saved.error().message;
    EXPECT_EQ(*saved, c.message) << c.what;
    // Built again from the case's values rather than read from disk, so a stray bit changed by the
    // save cannot slip into the expectation.
    const Bytes expected =
        WithProperties(test::MakeCharacter(20, 1, {test::MakeRecord(c.before)}), kBase,
                       c.identified, c.socketed, c.quality, c.current, c.maxDurability);
    EXPECT_EQ(test::ReadFile(table.state.path), expected) << c.what;
    // A reference into the table that was passed to the save, so the texts below show that the row
    // was refreshed in place, without reopening the character.
    const ItemRow& row = table.rows[0];
    EXPECT_EQ(TextsOf(row).style + "|" + TextsOf(row).dmax + "|" + TextsOf(row).dact,
              c.style + "|" + c.dmax + "|" + c.dact)
        << c.what;
    // Opening the character again shows the same texts.
    EXPECT_EQ(OpenCharacter(files, table.state.path)->rows[0], row) << c.what;
  }
}

// The game's own records: a rarity edit keeps a stack's quantity and the "new" flag, an edit
// to the values already there writes nothing, and "Cracked" is refused.
TEST_F(Properties, TheGamesRecordsKeepEveryBitTheEditDoesNotMean) {
  // The javelins become row 0 and the buckler row 1; the calls below rely on this order.
  const Bytes save = test::GameSave({test::kGameRecords27[6].bytes, test::kGameRecords27[1].bytes});
  const std::string path = dir.Path("Amazon.d2s");
  test::WriteFile(path, save);
  ItemTable table = OpenCharacter(files, path).value();
  ASSERT_EQ(TextsOf(table.rows[0]).base, "Javelin");

  // Logs the calls it passes on to the real service, so that a save which writes nothing can be
  // told from one that writes the same bytes again.
  FaultyFileService counted(files);
  const auto buckler = LoadItemProperties(table, 1).value();
  EXPECT_EQ(buckler.identified, true);
  EXPECT_EQ(buckler.socketed, false);
  // These are the values the buckler already has. The log may hold the one read of the file, but
  // no replace.
  ASSERT_TRUE(SaveItemProperties(counted, table, 1, true, false, "12", "12", 2));
  EXPECT_EQ(test::ReadFile(path), save);
  EXPECT_EQ(counted.Log(), std::vector<std::string>{"ReadAll " + path});

  // Rarity 0 is refused because this is a game save; the "cracked" case of the test above writes
  // the same value into a character that is not one.
  EXPECT_EQ(SaveItemProperties(files, table, 0, true, false, "14", "14", 0).error().message,
            "\"Cracked\" is no quality the game stores (its inferior items are \"Damaged\"), so "
            "this editor does not write it into a game save. Nothing was written.");
  EXPECT_EQ(test::ReadFile(path), save);

  ASSERT_TRUE(SaveItemProperties(files, table, 0, true, false, "14", "14", 3));
  const Bytes after = test::ReadFile(path);
  // Field positions count from the start of a record, so the span has to begin at the first
  // record, not at the start of the file.
  const auto javelin = std::span<const std::uint8_t>(after).subspan(test::kGameFirstRecord);
  EXPECT_EQ(ReadBits(javelin, record::kQuantity), 57u);
  EXPECT_EQ(ReadBits(javelin, record::kNewItem), 1u);
  EXPECT_EQ(ReadBits(javelin, record::kQuality), 3u);
  // Quality alone differs from the first save, which also shows that the 14 and 14 passed in were
  // the durabilities already stored.
  EXPECT_EQ(after, test::WithBits(save, record::kQuality, 3, test::kGameFirstRecord));
  EXPECT_EQ(TextsOf(OpenCharacter(files, path)->rows[0]).style, "Superior");
}

TEST_F(Properties, LoadGivesTheRecordsValuesAndTheFlagBits) {
  // Byte 3 of a starting item also holds bit 29, "new": the flags are their bits alone.
  const struct {
    // Identified is bit 4 of byte 2 and socketed is bit 3 of byte 3. So 0x29, which is bits 0, 3
    // and 5, reads as socketed, while 0xEF, every bit but 4, reads as not identified.
    std::uint8_t byte2, byte3;
    bool identified, socketed;
  } cases[] = {{0x10, 0x08, true, true},
               {0x00, 0x00, false, false},
               {0x30, 0x29, true, true},
               {0xEF, 0x20, false, false}};
  for (const auto& c : cases) {
    // The two flag bytes are overwritten whole after the record is made, so the neighbouring bits
    // are exactly those of the case. The quality 2 and the Dagger expected below come from
    // MakeRecord's defaults.
    Bytes r = test::MakeRecord({.currentDurability = 12, .maxDurability = 0});
    r[2] = c.byte2;
    r[3] = c.byte3;
    test::WriteFile(dir.Path("Char.d2s"), test::MakeCharacter(20, 1, {r}));
    const ItemTable table = OpenCharacter(files, dir.Path("Char.d2s")).value();
    auto loaded = LoadItemProperties(table, 0);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->identified, c.identified) << int{c.byte2};
    EXPECT_EQ(loaded->socketed, c.socketed) << int{c.byte3};
    EXPECT_EQ(loaded->maxDurability, 0);
    EXPECT_EQ(loaded->currentDurability, 12);
    EXPECT_EQ(loaded->quality, 2);
    EXPECT_EQ(loaded->base, "Dagger");
  }
  // Row -1 stands for no selection and must give an error even though the table has a row.
  const ItemTable table = Open({});
  EXPECT_EQ(LoadItemProperties(table, -1).error().message, "No item selected");
}

// A value that is not a whole number from 0 to 255 is refused before anything is written,
// whichever box holds it: no wrapping of 300 into 44, or of 256 into indestructible.
TEST_F(Properties, BadDurabilitiesAreRefusedAndNothingIsWritten) {
  ItemTable table = Open({});
  const Bytes before = test::ReadFile(table.state.path);
  // A copy taken before the edits; comparing the whole table catches a change to the row or to the
  // held image as well as to its texts.
  const ItemTable rows = table;
  const struct {
    // The box is the label the message must name, and the bad text is quoted as typed. An empty
    // text and a leading space are refused too, not read as 0 or 5.
    std::string max, actu, box, bad;
  } cases[] = {
      {"300", "1", "MAX :", "300"},     {"256", "1", "MAX :", "256"}, {"-1", "1", "MAX :", "-1"},
      {"abc", "1", "MAX :", "abc"},     {"", "1", "MAX :", ""},       {"12", "x", "ACTU :", "x"},
      {"12", "1000", "ACTU :", "1000"}, {"12", " 5", "ACTU :", " 5"},
  };
  for (const auto& c : cases) {
    // The flags and the rarity passed here are valid changes, so a save that applied them before
    // checking the durabilities would show in the file.
    auto r = SaveItemProperties(files, table, 0, false, true, c.max, c.actu, 7);
    ASSERT_FALSE(r.has_value()) << c.bad;
    EXPECT_EQ(r.error().message, "\"" + c.box +
                                     "\" must hold a whole number from 0 to 255 (0 for "
                                     "indestructible), not \"" +
                                     c.bad + "\"; nothing was saved.");
    EXPECT_EQ(test::ReadFile(table.state.path), before) << c.bad;
    EXPECT_EQ(table, rows) << c.bad;
  }
}

TEST_F(Properties, AnAddedRowIsEditedInItsItemFile) {
  ItemTable table = Open({});
  const Bytes character = test::ReadFile(table.state.path);
  // The record differs from the values saved below in both flags, the quality and the
  // durabilities, so each of the five has to be written.
  Bytes source = test::MakeRecord({.identified = false, .quality = 2});
  source.push_back(0x00);
  const std::string itemFile = dir.Path("added.d2i");
  test::WriteFile(itemFile, *ItemFileImage(source, "Added"));
  ASSERT_TRUE(AddItemFromFile(files, table, itemFile).has_value());
  // Row 1 is the added item, since the character's own item is row 0.
  ASSERT_TRUE(SaveItemProperties(files, table, 1, true, true, "40", "39", 6).has_value());
  // The base is 0 here, and the durabilities are in the helper's order, current 39 before maximum
  // 40.
  const Bytes expected = WithProperties(*ItemFileImage(source, "Added"), 0, true, true, 6, 39, 40);
  EXPECT_EQ(test::ReadFile(itemFile), expected);
  EXPECT_EQ(test::ReadFile(table.state.path), character);

  // Each call, failed in turn: the file and the row are as they were.
  FaultyFileService faulty(files);
  // Taken after the successful edit, so it matches the expected file; every turn of the loop
  // starts from a fresh copy of it.
  const ItemTable rows = table;
  for (int call = 1; call <= 3; ++call) {
    // Puts the file back through the helper, not the faulty service, so this write does not count
    // as one of the calls.
    test::WriteFile(itemFile, expected);
    faulty.FailAt(call);
    ItemTable probe = rows;
    ASSERT_FALSE(SaveItemProperties(faulty, probe, 1, false, false, "1", "1", 0)) << call;
    // Holds for the third call too: the file may already be replaced by then, but the row must not
    // change unless the read-back succeeds.
    EXPECT_EQ(probe, rows) << call;
    if (call < 3) {  // call 3 is the read-back, after the replace
      EXPECT_EQ(test::ReadFile(itemFile), expected) << call;
    }
  }
}

TEST_F(Properties, AReadOnlyCharacterIsNotEdited) {
  ItemTable table = Open({});
  const Bytes before = test::ReadFile(table.state.path);
  // The file itself could still be written; the table's flag alone has to stop the save, and its
  // message is passed on word for word.
  table.state.writable = false;
  table.state.readOnlyMessage = "You can look at it, but not change it.";
  EXPECT_EQ(SaveItemProperties(files, table, 0, true, true, "1", "1", 1).error().message,
            "You can look at it, but not change it.");
  EXPECT_EQ(test::ReadFile(table.state.path), before);
}

// The editor's Save on a compact record writes its two flags alone: a rarity chosen is not
// passed on to a kind that has no quality, and no durability is read from the boxes.
TEST_F(Properties, ACompactRecordTakesItsFlagsAlone) {
  const std::string path = dir.Path("Bow.d2s");
  const Bytes save = test::GameSave({test::kGameRecords104[3].bytes});
  test::WriteFile(path, save);
  ItemTable table = OpenCharacter(files, path).value();
  // 99, 98 and rarity 4 must leave no trace in the file.
  auto saved = SaveItemProperties(files, table, 0, false, true, "99", "98", 4);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  // The plain message: the sentence about a rarity left as it was belongs to a save where none was
  // chosen.
  EXPECT_EQ(*saved, "The item has been updated");
  Bytes expected = test::WithBits(save, record::kIdentified, 0, test::kGameFirstRecord);
  expected = test::WithBits(expected, record::kSocketed, 1, test::kGameFirstRecord);
  EXPECT_EQ(test::ReadFile(path), expected);
}

TEST_F(Properties, TheCommandLinesOptionsKeepWhatIsLeftOut) {
  ItemTable table = Open({.identified = false,
                          .socketed = true,
                          .quality = 4,
                          .currentDurability = 7,
                          .maxDurability = 8});
  // Carried through the whole test: each accepted edit adds its own bits, so an option left out
  // must keep what the edit before it wrote.
  Bytes expected = test::ReadFile(table.state.path);
  // An empty option keeps the record's value. The rarity is given by its name here, which stands
  // for 6, and further down by its index.
  ASSERT_TRUE(EditItem(files, table, 0,
                       {.rarity = "Rare item (yellow)",
                        .identified = {},
                        .socketed = {},
                        .maxDurability = {},
                        .currentDurability = "0"}));
  expected = test::WithBits(expected, record::kQuality, 6, kBase);
  expected = test::WithBits(expected, record::kCurrentDurability, 0, kBase);
  EXPECT_EQ(test::ReadFile(table.state.path), expected);
  EXPECT_EQ(TextsOf(table.rows[0]).dact, "Indest.");
  ASSERT_TRUE(EditItem(files, table, 0,
                       {.rarity = "7",
                        .identified = true,
                        .socketed = {},
                        .maxDurability = {},
                        .currentDurability = {}}));
  expected = test::WithBits(expected, record::kQuality, 7, kBase);
  expected = test::WithBits(expected, record::kIdentified, 1, kBase);
  EXPECT_EQ(test::ReadFile(table.state.path), expected);
  // 8 is one past the last index. The names must match in full and in case: "rare" is only part of
  // one, and "unique item (gold)" lacks its capital.
  for (const std::string bad : {"8", "rare", "unique item (gold)", "-1"}) {
    EXPECT_EQ(EditItem(files, table, 0,
                       {.rarity = bad,
                        .identified = {},
                        .socketed = {},
                        .maxDurability = {},
                        .currentDurability = {}})
                  .error()
                  .message,
              "\"" + bad +
                  "\" is no rarity: give one of the eight names of the list, or its "
                  "index from 0 to 7.");
  }
  // Identified is a valid change here, but the bad maximum refuses the whole edit, so the flag
  // stays 1 in the file.
  EXPECT_FALSE(EditItem(files, table, 0,
                        {.rarity = {},
                         .identified = false,
                         .socketed = {},
                         .maxDurability = "256",
                         .currentDurability = {}}));
  EXPECT_EQ(test::ReadFile(table.state.path), expected);
}

}  // namespace
}  // namespace satchelry
