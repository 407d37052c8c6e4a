// The game's own saves: records of every kind, items in sockets, and what follows the list.

#include <gtest/gtest.h>

#include "commands/commands.h"
#include "editing/positionedit.h"
#include "editing/properties.h"
#include "items/adding.h"
#include "items/deletion.h"
#include "items/extraction.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "model/recordfields.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "rebuild/transfer.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"

namespace satchelry {
namespace {

using test::kGameRecords104;
using test::kGameRecords27;

// A 27-byte Hard Leather Armor (V4) with two sockets filled, and its two gems: compact records
// like V11 whose code is "gcv", a Chipped Amethyst, each in a socket.
Bytes SocketedArmour() {
  Bytes parent = test::WithBits(kGameRecords27[3].bytes, record::kSocketCount, 2);
  parent = test::WithBits(parent, record::kSocketed, 1);
  Bytes gem = test::WithBits(kGameRecords104[3].bytes, {82, 24}, 'g' | ('c' << 8) | ('v' << 16));
  gem = test::WithBits(gem, {64, 1}, 1);  // not in a grid: in a socket
  Bytes group = parent;
  for (int i = 0; i < 2; ++i) group.insert(group.end(), gem.begin(), gem.end());
  return group;
}

// A 26-byte ear, stored in the Inventory at column 5, row 0.
Bytes Ear() {
  Bytes ear(26, 0x00);
  ear[0] = 0x4A, ear[1] = 0x4D;
  ear = test::WithBits(ear, record::kIdentified, 1);
  ear = test::WithBits(ear, record::kEar, 1);
  ear = test::WithBits(ear, record::kRecordFormat, 3);
  return test::WithBits(ear, {66, 5}, 5);
}

// The Scale Mail, the armour with its gems, the amulet, the scroll and the ear.
std::vector<Bytes> MixedRecords() {
  return {kGameRecords27[4].bytes, SocketedArmour(), kGameRecords104[0].bytes,
          kGameRecords104[3].bytes, Ear()};
}

class GameSave : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;
  std::string path = dir.Path("Mixed.d2s");

  ItemTable Open(const Bytes& image) {
    test::WriteFile(path, image);
    return OpenCharacter(files, path).value();
  }
};

TEST(Records104, TheGamesNewerRecordsReadAsTheGameShowsThem) {
  std::vector<Bytes> records;
  for (const auto& v : kGameRecords104) records.push_back(v.bytes);
  const auto table = ParseCharacter("Bow.d2s", test::GameSave(records));
  ASSERT_TRUE(table.has_value());
  ASSERT_TRUE(table->state.writable) << table->state.readOnlyMessage;
  ASSERT_EQ(table->rows.size(), std::size(kGameRecords104));
  std::size_t at = test::kGameFirstRecord;
  for (std::size_t i = 0; i < std::size(kGameRecords104); ++i) {
    const auto& v = kGameRecords104[i];
    SCOPED_TRACE(v.name);
    const RecordLayout& layout = LayoutOf(v.bytes, true);
    EXPECT_EQ(layout.length, v.length);
    EXPECT_EQ(v.bytes.size(), v.length);
    EXPECT_EQ(std::string(layout.name), v.kind);
    const RecordFields fields = ReadRecordFields(v.bytes, 0, layout);
    EXPECT_EQ(TypeCodeText(*fields.typeCode), v.code);
    EXPECT_EQ(fields.quality, v.quality);
    EXPECT_EQ(fields.quantity, v.quantity);
    EXPECT_EQ(fields.currentDurability, v.currentDurability);
    EXPECT_EQ(fields.maxDurability, v.maxDurability);
    EXPECT_EQ(fields.column, v.column);
    EXPECT_EQ(fields.row, v.row);
    EXPECT_EQ(fields.containerCode, v.container);
    EXPECT_EQ(fields.slot.value_or(0), v.slot);
    const ItemRow& row = table->rows[i];
    EXPECT_EQ(TextsOf(row).base, v.base);
    EXPECT_EQ(TextsOf(row).location, v.location);
    EXPECT_EQ(TextsOf(row).style, v.quality ? RarityName(*v.quality) : "");
    EXPECT_EQ(TextsOf(row).dmax, v.maxDurability ? DurabilityText(*v.maxDurability) : "");
    EXPECT_EQ(TextsOf(row).sourceOffset, std::to_string(at));
    at += v.length;
  }
  // A code the table does not hold: "Unknow item", one cell.
  const Bytes odd =
      test::WithBits(kGameRecords104[3].bytes, {82, 24}, 'z' | ('z' << 8) | ('z' << 16));
  EXPECT_EQ(TextsOf(ParseCharacter("Odd.d2s", test::GameSave({odd}))->rows[0]).base, "Unknow item");
}

// Every kind and a socketed item in one save: one row for each record, the gems right under
// their armour; the walk ends at the corpse marker and the save is writable.
TEST_F(GameSave, AMixedListShowsEveryRecordAndItsSockets) {
  const Bytes image = test::GameSave(MixedRecords());
  const ItemTable table = Open(image);
  ASSERT_TRUE(table.state.writable) << table.state.readOnlyMessage;
  const std::vector<std::vector<std::string>> expected = {
      {"0", "Scale Mail", "Unique item (gold)", "Inventory/Stash", "180", "180", "645"},
      {"1", "Hard Leather Armor", "Unique item (gold)", "Inventory/Stash", "100", "100", "672"},
      {"2", "Chipped Amethyst", "", "Socket", "", "", "699"},
      {"3", "Chipped Amethyst", "", "Socket", "", "", "714"},
      {"4", "Amulet", "Unique item (gold)", "Inventory/Stash", "Indest.", "Indest.", "729"},
      {"5", "Scroll of Town Portal", "", "Inventory/Stash", "", "", "760"},
      {"6", "Ear", "", "Inventory/Stash", "", "", "775"},
  };
  ASSERT_EQ(table.rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ItemRow& r = table.rows[i];
    EXPECT_EQ((std::vector<std::string>{TextsOf(r).id, TextsOf(r).base, TextsOf(r).style,
                                        TextsOf(r).location, TextsOf(r).dmax, TextsOf(r).dact,
                                        TextsOf(r).sourceOffset}),
              expected[i]);
  }
  EXPECT_EQ(table.state.itemCount, 5);
  // Saving it unchanged gives back the same bytes.
  ItemTable saved = table;
  ASSERT_TRUE(SaveCharacter(files, saved).has_value());
  EXPECT_EQ(test::ReadFile(path), image);
}

// Each command on each kind changes its own bits only; an item in a socket goes only with its
// armour; the rest of the file is as it was.
TEST_F(GameSave, EveryCommandOnEveryKindChangesOnlyItsBits) {
  const Bytes image = test::GameSave(MixedRecords());
  ItemTable table = Open(image);
  Bytes expected = image;
  // The amulet (31 bytes) to the Stash's column 2, row 2; the scroll (15) to the Inventory's
  // column 8, row 0; the ear (26) to the Stash's column 5, row 3.
  ASSERT_TRUE(MoveItem(files, table, 4, Container::kStash, {2, 2}).has_value());
  expected = test::WithBits(expected, {153, 5}, 2, 729);
  expected = test::WithBits(expected, {158, 2}, 2, 729);
  ASSERT_TRUE(MoveItem(files, table, 5, Container::kInventory, {0, 8}).has_value());
  expected = test::WithBits(expected, {66, 5}, 8, 760);
  expected = test::WithBits(expected, {71, 2}, 0, 760);
  ASSERT_TRUE(MoveItem(files, table, 6, Container::kStash, {3, 5}).has_value());
  expected = test::WithBits(expected, {71, 2}, 3, 775);
  expected = test::WithBits(expected, {74, 3}, 4, 775);
  EXPECT_EQ(test::ReadFile(path), expected);
  // The amulet made magic; the scroll unidentified, and refused a rarity and a durability.
  ASSERT_TRUE(EditItem(files, table, 4,
                       {.rarity = "4",
                        .identified = {},
                        .socketed = {},
                        .maxDurability = {},
                        .currentDurability = {}}));
  expected = test::WithBits(expected, {113, 4}, 4, 729);
  ASSERT_TRUE(EditItem(files, table, 5,
                       {.rarity = {},
                        .identified = false,
                        .socketed = {},
                        .maxDurability = {},
                        .currentDurability = {}}));
  expected = test::WithBits(expected, record::kIdentified, 0, 760);
  EXPECT_EQ(EditItem(files, table, 5,
                     {.rarity = "Normal",
                      .identified = {},
                      .socketed = {},
                      .maxDurability = {},
                      .currentDurability = {}})
                .error()
                .message,
            "\"Scroll of Town Portal\" is a record of the kind \"1.04-1.06 compact\", which holds "
            "no rarity; nothing was written.");
  EXPECT_FALSE(EditItem(files, table, 5,
                        {.rarity = {},
                         .identified = {},
                         .socketed = {},
                         .maxDurability = "9",
                         .currentDurability = {}}));
  EXPECT_EQ(test::ReadFile(path), expected);
  // A gem in a socket is not moved, edited or deleted on its own.
  const std::string alone =
      "Item 2 (Chipped Amethyst) lies in a socket of item 1 (Hard Leather "
      "Armor); it goes with that item, and is not moved, edited, extracted "
      "or deleted on its own.";
  EXPECT_EQ(AcceptPosition(files, table, 2, {0, 0}, Placement::Grid(), Container::kInventory)
                .error()
                .message,
            alone);
  // The position page shows a gem's Location, "Socket": the socket is still the reason.
  EXPECT_EQ(AcceptPosition(files, table, 2, {0, 0}, PlacementNamed("Socket"), Container::kInventory)
                .error()
                .message,
            alone);
  EXPECT_EQ(ExtractItem(files, table, 2, dir.Path("gem.d2i"), "Gem", Replace::kNo).error().message,
            alone);
  EXPECT_EQ(LoadItemProperties(table, 2).error().message, alone);
  EXPECT_EQ(DeleteSelectedItem(table, 2).error().message, alone);
  EXPECT_EQ(test::ReadFile(path), expected);

  // Deleting the amulet shifts what follows by its 31 bytes and changes nothing else.
  ASSERT_TRUE(DeleteItemsWithIds(table, {"4"}).has_value());
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  Bytes shorter = expected;
  shorter.erase(shorter.begin() + 729, shorter.begin() + 760);
  shorter[test::kGameListOffset] = 4;
  EXPECT_EQ(test::ReadFile(path), shorter);
  // Deleting the armour takes its gems along.
  ASSERT_TRUE(DeleteSelectedItem(table, 1).has_value());
  EXPECT_EQ(table.rows.size(), 3u);
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  Bytes fewer = shorter;
  fewer.erase(fewer.begin() + 672, fewer.begin() + 729);
  fewer[test::kGameListOffset] = 3;
  EXPECT_EQ(test::ReadFile(path), fewer);
  const ItemTable again = OpenCharacter(files, path).value();
  EXPECT_TRUE(again.state.writable);
  EXPECT_EQ(TextsOf(again.rows[1]).base, "Scroll of Town Portal");
  EXPECT_EQ(TextsOf(again.rows[1]).sourceOffset, "672");
}

// Extract then add, for each kind: the item comes back with only its place changed, its gems
// with it.
TEST_F(GameSave, ExtractThenAddGivesBackEveryKind) {
  const Bytes image = test::GameSave(MixedRecords());
  const struct {
    int row;
    std::size_t at, length;  // the record, or the armour with its gems
    Cell place;
  } cases[] = {{0, 645, 27, {1, 7}},
               {1, 672, 57, {0, 2}},
               {4, 729, 31, {3, 9}},
               {5, 760, 15, {2, 6}},
               {6, 775, 26, {0, 8}}};
  for (const auto& c : cases) {
    ItemTable table = Open(image);
    const std::string item = dir.Path("item.d2i");
    ASSERT_TRUE(ExtractItem(files, table, c.row, item, "Kept", Replace::kYes).has_value()) << c.row;
    const Bytes file = test::ReadFile(item);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.length)),
              Bytes(image.begin() + static_cast<std::ptrdiff_t>(c.at),
                    image.begin() + static_cast<std::ptrdiff_t>(c.at + c.length)));
    EXPECT_EQ(ReadItemFile(files, item)->name, "Kept");
    ASSERT_TRUE(DeleteSelectedItem(table, c.row).has_value());
    ASSERT_TRUE(SaveCharacter(files, table).has_value());
    ItemTable without = OpenCharacter(files, path).value();
    const auto put = AddItemToCharacter(files, without, item, Container::kInventory, c.place);
    ASSERT_TRUE(put.has_value()) << c.row << ": " << put.error().message;
    const Bytes after = test::ReadFile(path);
    const auto added =
        std::span<const std::uint8_t>(after).subspan(after.size() - 12 - c.length, c.length);
    const RecordLayout& layout = LayoutOf(added, true);
    Bytes wanted(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.length));
    wanted = test::WithBits(wanted, layout.column, static_cast<unsigned>(c.place.column));
    wanted = test::WithBits(wanted, layout.row, static_cast<unsigned>(c.place.row));
    wanted = test::WithBits(wanted, layout.containerCode, layout.inventoryCode);
    EXPECT_EQ(Bytes(added.begin(), added.end()), wanted) << c.row;
    EXPECT_EQ(Bytes(after.end() - 12, after.end()), Bytes(image.end() - 12, image.end()));
  }
}

// What follows the list is carried as it is; a list that does not end at the corpse marker,
// one that is not where the header says, and a count of 256 or more open read-only.
TEST_F(GameSave, TheListsPlaceAndWhatFollowsIt) {
  Bytes corpse = {0x4A, 0x4D, 0x01, 0x00, 1,  2,  3,    4,    5,    6,
                  7,    8,    9,    10,   11, 12, 0x4A, 0x4D, 0x01, 0x00};
  corpse.insert(corpse.end(), kGameRecords27[0].bytes.begin(), kGameRecords27[0].bytes.end());
  const Bytes mercenary = {0x4A, 0x4D, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  corpse.insert(corpse.end(), mercenary.begin(), mercenary.end());
  {
    const Bytes image = test::GameSave({kGameRecords27[4].bytes}, corpse);
    ItemTable table = Open(image);
    ASSERT_TRUE(table.state.writable) << table.state.readOnlyMessage;
    ASSERT_EQ(table.rows.size(), 1u);  // the corpse's items are not listed
    ASSERT_TRUE(SaveCharacter(files, table).has_value());
    EXPECT_EQ(test::ReadFile(path), image);
  }
  // A walk that does not account for every byte to the end of the file opens read-only, with
  // the place named.
  const Bytes sections = {0x4A, 0x4D, 0x00, 0x00, 0x4A, 0x4D, 0, 0, 0, 0, 0, 0};
  Bytes stray = test::GameSave({kGameRecords27[4].bytes}, {0x01, 0x4A, 0x4D});
  Bytes jx = test::GameSave({kGameRecords27[4].bytes},
                            {0x4A, 0x58, 0x00, 0x00, 0x4A, 0x4D, 0, 0, 0, 0, 0, 0});
  Bytes countLow = test::GameSave({kGameRecords27[4].bytes, kGameRecords27[3].bytes});
  countLow[test::kGameListOffset] = 1;  // the second record's "JM" looks like the corpse marker
  Bytes noMercenary = test::GameSave({kGameRecords27[4].bytes}, {0x4A, 0x4D, 0x00, 0x00});
  Bytes after = test::GameSave({kGameRecords27[4].bytes});
  after.push_back(0x00);
  Bytes cutCorpse = test::GameSave(
      {kGameRecords27[4].bytes},
      {0x4A, 0x4D, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x4A, 0x4D, 0x02, 0x00});
  cutCorpse.insert(cutCorpse.end(), kGameRecords27[0].bytes.begin(), kGameRecords27[0].bytes.end());
  // Two corpses, the sections otherwise as a character without any has them.
  Bytes twoCorpses = test::GameSave({kGameRecords27[4].bytes},
                                    {0x4A, 0x4D, 0x02, 0x00, 0x4A, 0x4D, 0, 0, 0, 0, 0, 0});
  Bytes many = test::GameSave({kGameRecords27[4].bytes});
  many[test::kGameListOffset + 1] = 0x01;
  const std::string cannot =
      "This character holds data this editor cannot account for; you can "
      "look at it and extract from it, but not change it. In \"" +
      path + "\", ";
  const struct {
    const char* what;
    Bytes image;
    std::string message;
  } cases[] = {
      {"out of step", stray,
       cannot + "the item list does not end at the corpse section's marker \"JM\" (offset 672), so "
                "the list is out of step."},
      {"a walk that ends on \"JX\"", jx,
       cannot + "the item list does not end at the corpse section's marker \"JM\" (offset 672), so "
                "the list is out of step."},
      {"count one too low", countLow,
       cannot + "the corpse section at offset 672 counts 16 corpses; a character has 0 or 1."},
      {"two corpses", twoCorpses,
       cannot + "the corpse section at offset 672 counts 2 corpses; a character has 0 or 1."},
      {"no mercenary section", noMercenary,
       cannot + "the mercenary section does not begin with \"JM\" at offset 676."},
      {"a byte after it", after,
       cannot + "the file goes on after the mercenary section, from offset 684 to its end at 685."},
      {"a corpse cut short", cutCorpse,
       cannot + "the corpse's item at offset 719 lies past the end of the file."},
      {"count of 257", many,
       "This character counts more items than this editor can write (the second byte of its item "
       "count is 1); you can look at it and extract from it, but not change it."},
  };
  for (const auto& c : cases) {
    ItemTable table = Open(c.image);
    EXPECT_FALSE(table.state.writable) << c.what;
    EXPECT_EQ(ReadOnlyMessage(table.state), c.message) << c.what;
    EXPECT_FALSE(SaveCharacter(files, table).has_value()) << c.what;
    EXPECT_EQ(test::ReadFile(path), c.image) << c.what;
  }
  EXPECT_EQ(Bytes(countLow.end() - 12, countLow.end()), sections);
}

// In a game save the list is where walking the header places it, never where a search for
// "JM" stops: a stat that reads "JM" is a stat, and a header that does not lead to a list is
// refused, never read past its end.
TEST_F(GameSave, TheListIsWhereTheHeaderPlacesIt) {
  Bytes statJm = test::GameSave({kGameRecords27[4].bytes});
  const Bytes jm = {0x4A, 0x4D, 0x00, 0x00};  // a stat of value 19786
  std::copy(jm.begin(), jm.end(), statJm.begin() + 569);
  const ItemTable table = Open(statJm);
  EXPECT_TRUE(table.state.writable) << table.state.readOnlyMessage;
  EXPECT_EQ(table.state.listOffset, test::kGameListOffset);
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(TextsOf(table.rows[0]).base, "Scale Mail");

  Bytes moved = test::GameSave({kGameRecords27[4].bytes});
  moved[562] = 0xCE;  // one stat fewer: the skills section would begin 4 bytes earlier
  Bytes noMarker = test::GameSave({kGameRecords27[4].bytes});
  noMarker[641] = 0x00;
  // 30 bytes that end right after a "JM" and its count byte.
  Bytes shortFile = {0x55, 0xAA, 0x55, 0xAA, 0x47, 0x00, 0x00, 0x00};
  shortFile.resize(27, 0x00);
  shortFile.insert(shortFile.end(), {0x4A, 0x4D, 0x00});
  const Bytes headerOnly(statJm.begin(), statJm.begin() + 643);
  const struct {
    const char* what;
    Bytes image;
    std::string why;
  } cases[] = {
      {"stats one fewer", moved, "its skills section does not begin with \"if\" at offset 605"},
      {"no list marker", noMarker,
       "no item list marker \"JM\" follows its skills section, at offset 641"},
      {"30 bytes", shortFile, "it ends at byte 30, inside its header (offset 560)"},
  };
  for (const auto& c : cases) {
    test::WriteFile(path, c.image);
    const auto opened = OpenCharacter(files, path);
    ASSERT_FALSE(opened.has_value()) << c.what;
    EXPECT_EQ(opened.error().message, "\"" + path + "\" is not a character this editor can open: " +
                                          c.why + ", so the place of its item list is not known.")
        << c.what;
  }
  test::WriteFile(path, headerOnly);
  EXPECT_EQ(OpenCharacter(files, path).error().message,
            "\"" + path +
                "\" is not a character this editor can open: its item list marker ends "
                "the file, with no item count after it.");
}

// Each row holds its own record: added items with gems in their sockets, the same item file
// added twice at two places, an add window closed without OK, a save, an edit and a second
// save each write exactly the records the rows show, and `in` counts the items, not the gems.
TEST_F(GameSave, EveryRowWritesItsOwnRecord) {
  const Bytes armourGroup = SocketedArmour();      // Hard Leather Armor at Inventory 0,0, two gems
  const Bytes& scroll = kGameRecords104[3].bytes;  // Inventory column 9, row 2
  const std::string armour = dir.Path("armour.d2i"), sc = dir.Path("sc.d2i"),
                    tp = dir.Path("tp.d2i");
  const auto itemFile = [&](const std::string& file, Bytes records, const char* name) {
    records.push_back(0x00);
    test::WriteFile(file, *ItemFileImage(records, name));
  };
  itemFile(armour, armourGroup, "Armour");
  itemFile(sc, scroll, "Scroll");
  itemFile(tp, test::WithBits(scroll, {66, 5}, 7), "Portal");         // column 7
  ItemTable table = Open(test::GameSave({kGameRecords27[4].bytes}));  // a Scale Mail in the Stash
  const auto stored = [](Bytes record, std::size_t column, std::size_t row,
                         std::uint8_t container) {
    const RecordLayout& layout = LayoutOf(record, true);
    record = test::WithBits(record, layout.column, column);
    record = test::WithBits(record, layout.row, row);
    return test::WithBits(record, layout.containerCode, container);
  };

  ASSERT_TRUE(AddItemFromFile(files, table, armour).has_value());
  ASSERT_TRUE(
      PlaceAddedItem(files, table, armour, Placement::Grid(), Container::kInventory, {1, 0}));
  ASSERT_TRUE(AddItemFromFile(files, table, sc).has_value());
  ASSERT_TRUE(PlaceAddedItem(files, table, sc, Placement::Grid(), Container::kInventory, {2, 8}));
  ASSERT_TRUE(AddItemFromFile(files, table, sc).has_value());
  ASSERT_TRUE(PlaceAddedItem(files, table, sc, Placement::Grid(), Container::kStash, {3, 5}));
  ASSERT_TRUE(AddItemFromFile(files, table, tp).has_value());  // its window closed: never placed
  EXPECT_EQ(
      test::Texts(table.rows),
      (std::vector<std::vector<std::string>>{
          {"0", "Scale Mail", "Unique item (gold)", "Inventory/Stash", "180", "180", path, "645"},
          {"2", "Armour", "Unique item (gold)", "Inventory/Stash", "100", "100", armour, ""},
          {"3", "Chipped Amethyst", "", "Socket", "", "", armour, ""},
          {"4", "Chipped Amethyst", "", "Socket", "", "", armour, ""},
          {"5", "Scroll", "", "Inventory/Stash", "", "", sc, ""},
          {"6", "Scroll", "", "Inventory/Stash", "", "", sc, ""},
          {"7", "Portal", "", "Inventory/Stash", "", "", tp, ""}}));
  EXPECT_EQ(table.state.itemCount, 5);

  const std::vector<Bytes> records = {
      kGameRecords27[4].bytes,
      stored(Bytes(armourGroup.begin(), armourGroup.begin() + 27), 0, 1, 0),
      Bytes(armourGroup.begin() + 27, armourGroup.begin() + 27 + 15),
      Bytes(armourGroup.begin() + 27 + 15, armourGroup.end()),
      stored(scroll, 8, 2, 0),
      stored(scroll, 5, 3, 4),
      test::WithBits(scroll, {66, 5}, 7),  // placed at save where its file says: free
  };
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  Bytes expected = test::GameSave(records);
  expected[test::kGameListOffset] = 5;
  EXPECT_EQ(test::ReadFile(path), expected);
  EXPECT_EQ(table.state.itemCount, 4);  // five items, their gems not counted
  ASSERT_EQ(table.rows.size(), records.size());
  std::size_t at = test::kGameFirstRecord;
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(table.rows[i].record, records[i]) << i;
    EXPECT_EQ(table.rows[i].offset, at) << i;
    EXPECT_EQ(Bytes(expected.begin() + static_cast<std::ptrdiff_t>(at),
                    expected.begin() + static_cast<std::ptrdiff_t>(at + records[i].size())),
              records[i])
        << i;
    at += records[i].size();
  }

  // An edit of the first scroll writes into its record, not into a gem's, and a second save
  // gives the same file.
  ASSERT_TRUE(SaveItemProperties(files, table, 4, false, false, "", "", std::nullopt).has_value());
  const std::size_t first = test::kGameFirstRecord + 27 + 27 + 15 + 15;
  expected = test::WithBits(expected, record::kIdentified, 0, first);
  EXPECT_EQ(test::ReadFile(path), expected);
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  EXPECT_EQ(test::ReadFile(path), expected);
  EXPECT_EQ(table.state.itemCount, 4);
  const ItemTable again = OpenCharacter(files, path).value();
  ASSERT_EQ(again.rows.size(), table.rows.size());
  for (std::size_t i = 0; i < again.rows.size(); ++i)
    EXPECT_EQ(again.rows[i].record, table.rows[i].record) << i;
  EXPECT_EQ(TextsOf(again.rows[2]).location, "Socket");
}

// Items in sockets of every count a record holds, a compact record in the last row, an ear
// of the 1.00-1.03 kind in the Stash, and a full list of 255 items: each read and written by
// its own fields.
TEST_F(GameSave, SocketsRowsEarsAndAFullList) {
  // An amulet with five gems (its socket count is 3 bits wide), then a Scale Mail.
  Bytes amulet = test::WithBits(kGameRecords104[0].bytes, {95, 3}, 5);
  amulet = test::WithBits(amulet, record::kSocketed, 1);
  const Bytes gem = test::WithBits(
      test::WithBits(kGameRecords104[3].bytes, {82, 24}, 'g' | ('c' << 8) | ('v' << 16)), {64, 1},
      1);
  std::vector<Bytes> records = {amulet};
  for (int i = 0; i < 5; ++i) records.push_back(gem);
  records.push_back(kGameRecords27[4].bytes);
  const Bytes five = test::GameSave(records);
  ItemTable table = Open(test::WithBits(five, {0, 16}, 2, test::kGameListOffset));
  ASSERT_TRUE(table.state.writable) << table.state.readOnlyMessage;
  ASSERT_EQ(table.rows.size(), 7u);
  EXPECT_EQ(table.rows[0].children, 5u);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(table.rows[static_cast<std::size_t>(i)].parent, 0) << i;
  EXPECT_EQ(TextsOf(table.rows[6]).base, "Scale Mail");
  EXPECT_FALSE(table.rows[6].parent.has_value());

  // A scroll at the Stash's last row, with the bit after its row set: read at row 3, and a
  // move to row 2 changes the row's two bits alone.
  Bytes scroll = test::WithBits(kGameRecords104[3].bytes, {74, 3}, 4);
  scroll = test::WithBits(test::WithBits(scroll, {66, 5}, 5), {71, 2}, 3);
  scroll = test::WithBits(scroll, {73, 1}, 1);
  // A 27-byte ear in the Stash (container bits 85 and 86 hold 2), at column 1.
  Bytes ear(27, 0x00);
  ear[0] = 0x4A, ear[1] = 0x4D;
  ear =
      test::WithBits(test::WithBits(test::WithBits(ear, record::kEar, 1), {85, 2}, 2), {66, 5}, 1);
  const Bytes both = test::GameSave({scroll, ear});
  table = Open(both);
  ASSERT_TRUE(table.state.writable) << table.state.readOnlyMessage;
  EXPECT_EQ(RestorePosition(table, 0)->place, (Cell{3, 5}));
  EXPECT_EQ(RestorePosition(table, 0)->container, Container::kStash);
  EXPECT_EQ(RestorePosition(table, 1)->container, Container::kStash);
  EXPECT_EQ(RestorePosition(table, 1)->place, (Cell{0, 1}));
  ASSERT_TRUE(MoveItem(files, table, 0, Container::kStash, {2, 5}).has_value());
  ASSERT_TRUE(MoveItem(files, table, 1, Container::kInventory, {0, 3}).has_value());
  Bytes expected = test::WithBits(both, {71, 2}, 2, test::kGameFirstRecord);
  expected = test::WithBits(expected, {85, 2}, 0, test::kGameFirstRecord + 15);
  expected = test::WithBits(expected, {66, 5}, 3, test::kGameFirstRecord + 15);
  EXPECT_EQ(test::ReadFile(path), expected);
  ASSERT_TRUE(MoveItem(files, table, 1, Container::kStash, {1, 4}).has_value());
  expected = test::WithBits(expected, {85, 2}, 2, test::kGameFirstRecord + 15);
  expected = test::WithBits(expected, {66, 5}, 4, test::kGameFirstRecord + 15);
  expected = test::WithBits(expected, {71, 2}, 1, test::kGameFirstRecord + 15);
  EXPECT_EQ(test::ReadFile(path), expected);

  // 255 items save, a 256th is refused by name of the limit.
  const std::vector<Bytes> full(255, kGameRecords104[3].bytes);
  Bytes image = test::GameSave(full);
  table = Open(image);
  ASSERT_TRUE(table.state.writable) << table.state.readOnlyMessage;
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  EXPECT_EQ(test::ReadFile(path), image);
  Bytes source = kGameRecords104[3].bytes;
  source.push_back(0x00);
  test::WriteFile(dir.Path("one.d2i"), *ItemFileImage(source, "One"));
  ASSERT_TRUE(AddItemFromFile(files, table, dir.Path("one.d2i")).has_value());
  table.rows.back().placed = true;
  EXPECT_EQ(SaveCharacter(files, table).error().message,
            "Your character was not saved. The item list holds 256 items, but a character can "
            "hold at most 255: remove 1 and save again.");
  EXPECT_EQ(test::ReadFile(path), image);
}

// A save of any version but 71, 87, 89, 92, 96, 97, 98, 99 and 105 is not opened: the message names
// its version and the game's.
TEST(SaveVersions, OnlyTheVersionsThisEditorReadsAreOpened) {
  const std::string only =
      "; this editor reads saves of game versions 1.00 to 1.14d and of the remastered game "
      "(versions 71, 87, 89, 92, 96, 97, 98, 99 and 105) only, and does not open it.";
  const struct {
    std::uint32_t version;
    std::string written;  // empty: opened
  } cases[] = {
      {0, "which no game version this editor knows of writes"},
      {70, "which no game version this editor knows of writes"},
      {71, ""},
      {72, "which no game version this editor knows of writes"},
      {100, "written by the remastered game"},
      {104, "written by the remastered game"},
      {106, "written by the remastered game"},
      {0xFFFFFFFF, "written by the remastered game"},
  };
  for (const auto& c : cases) {
    Bytes image = test::GameSave({kGameRecords27[4].bytes});
    for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<std::uint8_t>(c.version >> (8 * i));
    const auto table = ParseCharacter("Hero.d2s", image);
    if (c.written.empty()) {
      EXPECT_TRUE(table.has_value()) << c.version;
      continue;
    }
    ASSERT_FALSE(table.has_value()) << c.version;
    EXPECT_EQ(table.error().message, "\"Hero.d2s\" is a save of version " +
                                         std::to_string(c.version) + ", " + c.written + only);
  }
  // Files without the signature are read as they always were, whatever bytes 4 to 7 hold.
  EXPECT_TRUE(
      ParseCharacter("plain.d2s", test::MakeCharacter(10, 1, {test::MakeRecord({})})).has_value());
  // The versions of 1.07 to 1.14d and of the remaster pass the version check, and are read by
  // their own walk; messages name the game versions each stands for.
  const std::pair<std::uint32_t, const char*> later[] = {
      {87, "game versions 1.07 and the expansion's 1.08"},
      {89, "the standard game's 1.08"},
      {92, "game version 1.09"},
      {96, "game versions 1.10 to 1.14d"},
      {97, "the remastered game, 1.0 to 1.1"},
      {98, "the remastered game, 1.2 and 1.3"},
      {99, "the remastered game, 1.4 and later"},
  };
  for (const auto& [version, games] : later) {
    Bytes image = test::GameSave({kGameRecords27[4].bytes});
    image[4] = static_cast<std::uint8_t>(version);
    EXPECT_TRUE(CheckSaveVersion("Hero.d2s", image).has_value()) << version;
    EXPECT_EQ(GameVersionsOf(version), games);
  }
}

// The transfer refuses a save of a version it does not read as its source or its destination,
// and writes nothing.
TEST_F(GameSave, TheTransferRefusesSavesOfUnknownVersionsOnEitherSide) {
  Bytes later = test::GameSave({kGameRecords27[4].bytes});
  later[4] = 106;
  const std::string old = dir.Path("Old.d2s"), newer = dir.Path("New.d2s");
  test::WriteFile(old, test::GameSave({kGameRecords27[3].bytes}));
  test::WriteFile(newer, later);
  const std::string message =
      std::string(kTransferFailed) + "\n\n\"" + newer +
      "\" is a save of "
      "version 106, written by the remastered game; this editor reads saves of game versions "
      "1.00 to 1.14d and of the remastered game (versions 71, 87, 89, 92, 96, 97, 98, 99 and "
      "105) only, and does not open it.";
  EXPECT_EQ(TransferInventory(files, newer, old).error().message, message);
  EXPECT_EQ(TransferInventory(files, old, newer).error().message, message);
  EXPECT_EQ(test::ReadFile(old), test::GameSave({kGameRecords27[3].bytes}));
  EXPECT_EQ(test::ReadFile(newer), later);
}

}  // namespace
}  // namespace satchelry
