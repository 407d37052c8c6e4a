#include "editing/properties.h"

#include <gtest/gtest.h>

#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "platform/faultyfileservice.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

class Properties : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;

  ItemTable Open(const test::RecordSpec& fields) {
    const std::string path = dir.Path("Char.d2s");
    test::WriteFile(path, test::MakeCharacter(20, 1, {test::MakeRecord(fields)}));
    return OpenCharacter(files, path).value();
  }
};

constexpr std::size_t kBase = 24;  // the record's offset in Open's character

// What the player sets, and the bytes at 2, 3, 10, 13 and 14 and the row's texts after Save.
TEST_F(Properties, SaveWritesTheFiveFieldsAndRefreshesTheRow) {
  const struct {
    const char* what;
    test::RecordSpec before;
    bool identified, socketed;
    std::string max, actu;
    std::optional<int> rarity;
    std::uint8_t b2, b3, b10, b13, b14;
    std::string style, dmax, dact, message;
  } cases[] = {
      {"Indest. and 12 unchanged", {.quality = 0x04, .currentDurability = 12, .maxDurability = 0},
       true, false, "0", "12", 2, 0x10, 0x00, 0x04, 0x0C, 0x00, "Normal", "Indest.", "12",
       "The item has been updated"},
      {"250 and 100", {.identified = 0x00, .socketed = 0x08}, false, true, "250", "100", 2,
       0x00, 0x08, 0x04, 0x64, 0xFA, "Normal", "250", "100", "The item has been updated"},
      {"both 0", {}, true, true, "0", "0", 3, 0x10, 0x08, 0x06, 0x00, 0x00, "Superior",
       "Indest.", "Indest.", "The item has been updated"},
      {"magic over 0x09", {.quality = 0x09}, true, false, "30", "20", 4, 0x10, 0x00, 0x08, 20,
       30, "Magic (bleue)", "30", "20", "The item has been updated"},
      {"unique", {}, true, false, "30", "20", 7, 0x10, 0x00, 0x0E, 20, 30,
       "Unique item (gold)", "30", "20", "The item has been updated"},
      {"no rarity chosen", {.quality = 0x0B}, false, false, "9", "8", std::nullopt, 0x00, 0x00,
       0x0B, 8, 9, "Set Item (green)", "9", "8",
       "The item has been updated. Its rarity was left as it was, since no rarity of the list "
       "was chosen."},
  };
  for (const auto& c : cases) {
    ItemTable table = Open(c.before);
    auto saved = SaveItemProperties(files, table, 0, c.identified, c.socketed, c.max, c.actu, c.rarity);
    ASSERT_TRUE(saved.has_value()) << c.what << ": " << saved.error().message;
    EXPECT_EQ(*saved, c.message) << c.what;
    Bytes expected = test::MakeCharacter(20, 1, {test::MakeRecord(c.before)});
    expected[kBase + 2] = c.b2;
    expected[kBase + 3] = c.b3;
    expected[kBase + 10] = c.b10;
    expected[kBase + 13] = c.b13;
    expected[kBase + 14] = c.b14;
    EXPECT_EQ(test::ReadFile(table.state.path), expected) << c.what;
    const ItemRow& row = table.rows[0];
    EXPECT_EQ(row.style + "|" + row.dmax + "|" + row.dact, c.style + "|" + c.dmax + "|" + c.dact)
        << c.what;
    // Opening the character again shows the same texts.
    EXPECT_EQ(OpenCharacter(files, table.state.path)->rows[0], row) << c.what;
  }
}

TEST_F(Properties, LoadGivesTheRowsTextsAndTheFlagsThatAreOneValueOrTheOther) {
  const struct {
    std::uint8_t identified, socketed;
    std::optional<bool> i, s;
  } cases[] = {
      {0x10, 0x08, true, true}, {0x00, 0x00, false, false}, {0x30, 0x09, std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    const ItemTable table = Open({.identified = c.identified, .socketed = c.socketed,
                                  .currentDurability = 12, .maxDurability = 0});
    auto loaded = LoadItemProperties(files, table, 0);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->identified, c.i);
    EXPECT_EQ(loaded->socketed, c.s);
    EXPECT_EQ(loaded->dmax, "Indest.");
    EXPECT_EQ(loaded->dact, "12");
    EXPECT_EQ(loaded->base, "Dagger");
  }
  const ItemTable table = Open({});
  EXPECT_EQ(LoadItemProperties(files, table, -1).error().message, "No item selected");
  ItemTable gone = table;
  gone.rows[0].fromFile = dir.Path("gone.d2i");
  EXPECT_EQ(LoadItemProperties(files, gone, 0).error().message,
            "Cannot open \"" + dir.Path("gone.d2i") + "\": No such file or directory.");
}

// A value that is not a whole number from 0 to 255 is refused before anything is written,
// whichever box holds it: no wrapping of 300 into 44, or of 256 into indestructible.
TEST_F(Properties, BadDurabilitiesAreRefusedAndNothingIsWritten) {
  ItemTable table = Open({});
  const Bytes before = test::ReadFile(table.state.path);
  const ItemTable rows = table;
  const struct {
    std::string max, actu, box, bad;
  } cases[] = {
      {"300", "1", "MAX :", "300"}, {"256", "1", "MAX :", "256"}, {"-1", "1", "MAX :", "-1"},
      {"abc", "1", "MAX :", "abc"}, {"", "1", "MAX :", ""},       {"12", "x", "ACTU :", "x"},
      {"12", "1000", "ACTU :", "1000"}, {"12", " 5", "ACTU :", " 5"},
  };
  for (const auto& c : cases) {
    auto r = SaveItemProperties(files, table, 0, false, true, c.max, c.actu, 7);
    ASSERT_FALSE(r.has_value()) << c.bad;
    EXPECT_EQ(r.error().message, "\"" + c.box + "\" must hold a whole number from 0 to 255 (0 for "
                                 "indestructible), not \"" + c.bad + "\"; nothing was saved.");
    EXPECT_EQ(test::ReadFile(table.state.path), before) << c.bad;
    EXPECT_EQ(table, rows) << c.bad;
  }
}

TEST_F(Properties, AnAddedRowIsEditedInItsItemFile) {
  ItemTable table = Open({});
  const Bytes character = test::ReadFile(table.state.path);
  Bytes source = test::MakeRecord({.identified = 0x00, .quality = 0x04});
  source.push_back(0x00);
  const std::string itemFile = dir.Path("added.d2i");
  test::WriteFile(itemFile, *ItemFileImage(source, "Added"));
  table.rows.push_back({.id = "2", .base = "Added", .style = "Normal", .fromFile = itemFile});
  ASSERT_TRUE(SaveItemProperties(files, table, 1, true, true, "40", "39", 6).has_value());
  Bytes expected = *ItemFileImage(source, "Added");
  expected[2] = 0x10, expected[3] = 0x08, expected[10] = 0x0C, expected[13] = 39, expected[14] = 40;
  EXPECT_EQ(test::ReadFile(itemFile), expected);
  EXPECT_EQ(test::ReadFile(table.state.path), character);

  // Each call, failed in turn: the file and the row are as they were.
  FaultyFileService faulty(files);
  const ItemTable rows = table;
  for (int call = 1; call <= 3; ++call) {
    test::WriteFile(itemFile, expected);
    faulty.FailAt(call);
    ItemTable probe = rows;
    ASSERT_FALSE(SaveItemProperties(faulty, probe, 1, false, false, "1", "1", 0)) << call;
    EXPECT_EQ(probe, rows) << call;
    if (call < 3) {  // call 3 is the read-back, after the replace
      EXPECT_EQ(test::ReadFile(itemFile), expected) << call;
    }
  }
}

TEST_F(Properties, AReadOnlyCharacterIsNotEdited) {
  ItemTable table = Open({});
  const Bytes before = test::ReadFile(table.state.path);
  table.state.writable = false;
  table.state.readOnlyMessage = "You can look at it, but not change it.";
  EXPECT_EQ(SaveItemProperties(files, table, 0, true, true, "1", "1", 1).error().message,
            "You can look at it, but not change it.");
  EXPECT_EQ(test::ReadFile(table.state.path), before);
}

TEST_F(Properties, TheCommandLinesOptionsKeepWhatIsLeftOut) {
  ItemTable table = Open({.identified = 0x30, .socketed = 0x05, .quality = 0x09,
                          .currentDurability = 7, .maxDurability = 8});
  Bytes expected = test::ReadFile(table.state.path);
  ASSERT_TRUE(EditItem(files, table, 0, {.rarity = "Rare item (yellow)", .identified = {},
                                         .socketed = {}, .maxDurability = {}, .currentDurability = "0"}));
  expected[kBase + 10] = 0x0C;
  expected[kBase + 13] = 0x00;
  EXPECT_EQ(test::ReadFile(table.state.path), expected);
  EXPECT_EQ(table.rows[0].dact, "Indest.");
  ASSERT_TRUE(EditItem(files, table, 0, {.rarity = "7", .identified = true, .socketed = {},
                                         .maxDurability = {}, .currentDurability = {}}));
  expected[kBase + 10] = 0x0E;
  expected[kBase + 2] = 0x10;
  EXPECT_EQ(test::ReadFile(table.state.path), expected);
  for (const std::string bad : {"8", "rare", "unique item (gold)", "-1"}) {
    EXPECT_EQ(EditItem(files, table, 0, {.rarity = bad, .identified = {}, .socketed = {},
                                         .maxDurability = {}, .currentDurability = {}})
                  .error()
                  .message,
              "\"" + bad + "\" is no rarity: give one of the eight names of the list, or its "
              "index from 0 to 7.");
  }
  EXPECT_FALSE(EditItem(files, table, 0, {.rarity = {}, .identified = false, .socketed = {},
                                          .maxDurability = "256", .currentDurability = {}}));
  EXPECT_EQ(test::ReadFile(table.state.path), expected);
}

}  // namespace
}  // namespace satchelry
