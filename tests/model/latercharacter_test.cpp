// Saves of 1.07 to 1.14d opened, written and read back: every write sets the count, the size
// and the checksum and changes no other bit than its field's.

#include <gtest/gtest.h>

#include "editing/positionedit.h"
#include "editing/properties.h"
#include "items/adding.h"
#include "items/deletion.h"
#include "items/extraction.h"
#include "items/itemfile.h"
#include "model/gametables.h"
#include "model/itemtree.h"
#include "model/latercodec.h"
#include "model/laterrecord.h"
#include "model/latersave.h"
#include "model/opencharacter.h"
#include "model/savedocument.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "rebuild/transfer.h"
#include "support/fixtures.h"
#include "support/latervectors.h"

namespace satchelry {
namespace {

std::uint32_t U32(const Bytes& image, std::size_t at) {
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 |
         static_cast<std::uint32_t>(image[at + 3]) << 24;
}

// Every bit at which the two files differ lies in one of the bit ranges (of the file) given,
// or in the size and checksum fields of a version that has them; the two have one length.
void ExpectOnlyChanged(const Bytes& before, const Bytes& after,
                       const std::vector<std::pair<std::size_t, std::size_t>>& fileBits) {
  ASSERT_EQ(before.size(), after.size());
  const bool sealed = U32(before, 4) >= 92;
  for (std::size_t bit = 0; bit < 8 * before.size(); ++bit) {
    const bool differs = ((before[bit / 8] ^ after[bit / 8]) >> (bit % 8)) & 1;
    if (!differs) continue;
    bool allowed = sealed && bit >= 64 && bit < 128;
    for (const auto& [first, width] : fileBits) allowed |= bit >= first && bit < first + width;
    EXPECT_TRUE(allowed) << "bit " << bit << " (byte " << bit / 8 << ") changed";
  }
  if (sealed) {
    EXPECT_EQ(U32(after, 8), after.size());
    EXPECT_EQ(U32(after, 12), SaveChecksum(after));
  }
}

// The bits of a record's field, in the file.
std::pair<std::size_t, std::size_t> InFile(const ItemRow& row, BitField field) {
  return {8 * row.offset + field.first, field.width};
}

// Each version's save opens with one row per record, its sockets' under it, in the list's
// words; the state says where the list is and what the header holds.
TEST(LaterCharacter, EachVersionOpensWithItsRowsInTheListsWords) {
  using Texts = std::vector<std::vector<std::string>>;
  const auto row = [](std::string id, std::string base, std::string style, std::string location,
                      std::string dmax, std::string dact, std::string offset) {
    return std::vector<std::string>{id, base, style, location, dmax, dact, "/s/Hero.d2s", offset};
  };
  const Texts of87 = {row("0", "Minor Healing Potion", "", "Belt", "", "", "645"),
                      row("1", "Hand Axe", "Normal", "Left hand", "28", "28", "659")};
  const struct {
    std::uint32_t version;
    std::size_t listOffset;
    long long count;
    Texts texts;
  } cases[] = {
      {87, 643, 2, of87},
      {89, 643, 2, of87},
      {92,
       847,
       3,
       {row("0", "Minor Healing Potion", "", "Belt", "", "", "849"),
        row("1", "Hand Axe", "Normal", "Left hand", "28", "28", "863"),
        row("2", "Buckler", "Normal", "Right hand", "12", "12", "886")}},
      {96,
       807,
       8,
       {row("0", "Amulet", "Magic (bleue)", "Inventory/Stash", "", "", "809"),
        row("1", "Ring", "Rare item (yellow)", "Left wrist", "", "", "837"),
        row("2", "Small Shield", "Set Item (green)", "Inventory/Stash", "255", "255", "879"),
        row("3", "Amulet", "Unique item (gold)", "Neck", "", "", "920"),
        row("4", "Archon Plate", "Superior", "Inventory/Stash", "60", "60", "961"),
        row("5", "Dol Rune", "", "Socket", "", "", "1015"),
        row("6", "Um Rune", "", "Socket", "", "", "1029"),
        row("7", "Ber Rune", "", "Socket", "", "", "1043"),
        row("8", "Ist Rune", "", "Socket", "", "", "1057"),
        row("9", "Chain Mail", "Unique item (gold)", "Body", "255", "252", "1071"),
        row("10", "Perfect Skull", "", "Socket", "", "", "1113"),
        row("11", "Perfect Skull", "", "Socket", "", "", "1127"),
        row("12", "Tomb of Identify", "Normal", "Inventory/Stash", "", "", "1141"),
        row("13", "Small Charm", "Magic (bleue)", "Inventory/Stash", "", "", "1164")}},
      {97,
       807,
       3,
       {row("0", "Perfect Diamond", "", "Inventory/Stash", "", "", "809"),
        row("1", "Arrows", "Normal", "Right hand", "", "", "818"),
        row("2", "Jewel", "Crafted item (orange)", "Inventory/Stash", "", "", "836")}},
      {98,
       807,
       2,
       {row("0", "Perfect Diamond", "", "Inventory/Stash", "", "", "809"),
        row("1", "Plated Belt", "Magic (bleue)", "Belt", "255", "255", "818")}},
      {99,
       807,
       4,
       {row("0", "Perfect Diamond", "", "Inventory/Stash", "", "", "809"),
        row("1", "Amulet", "Unique item (gold)", "Neck", "", "", "818"),
        row("2", "Grand Charm", "Unique item (gold)", "Inventory/Stash", "", "", "855"),
        row("3", "Token of Absolution", "", "Inventory/Stash", "", "", "878")}},
  };
  for (const auto& c : cases) {
    const Bytes image = test::LaterGameSaveOf(c.version);
    const auto table = ParseCharacter("/s/Hero.d2s", image);
    ASSERT_TRUE(table.has_value()) << c.version << ": " << table.error().message;
    EXPECT_EQ(test::Texts(table->rows), c.texts) << c.version;
    EXPECT_TRUE(table->state.writable) << c.version << ": " << table->state.readOnlyMessage;
    EXPECT_EQ(table->state.listOffset, c.listOffset) << c.version;
    EXPECT_EQ(table->state.itemCount, c.count) << c.version;
    EXPECT_EQ(table->state.saveVersion, c.version);
    EXPECT_EQ(table->state.expansion, c.version != 89) << c.version;
  }
  // The sockets' records under their parent; each row's own bytes, its length and bits.
  const auto table = ParseCharacter("/s/Hero.d2s", test::LaterGameSaveOf(96)).value();
  EXPECT_EQ(table.rows[4].children, 4u);
  EXPECT_EQ(table.rows[7].parent, 4);
  EXPECT_EQ(table.rows[10].parent, 9);
  EXPECT_EQ(table.rows[4].record, test::LaterVector("T8 @895").bytes);
  EXPECT_EQ(table.rows[4].layout->length, 54u);
  EXPECT_EQ(table.rows[4].layout->bits, 427u);
  EXPECT_EQ(std::string(table.rows[4].layout->name), "1.10-1.14d");
  const auto remaster = ParseCharacter("/s/Hero.d2s", test::LaterGameSaveOf(98)).value();
  EXPECT_EQ(std::string(remaster.rows[1].layout->name), "remaster 1.2-1.3");
  EXPECT_EQ(remaster.rows[1].layout->bits, 252u);
}

// The slot is read for a worn item only: the expansion's second weapon set has names of its own,
// and a stored item whose slot bits are not 0 (the game's saves hold such) is still stored.
TEST(LaterCharacter, TheSlotNamesAWornItemOnly) {
  Bytes image = test::LaterGameSaveOf(92);
  const BitField slot = LaterFields{}.slot;
  ASSERT_TRUE(WriteBits(std::span(image).subspan(863), slot, 11).has_value());  // the Hand Axe
  ASSERT_TRUE(WriteBits(std::span(image).subspan(886), slot, 12).has_value());  // the Buckler
  ASSERT_TRUE(WriteBits(std::span(image).subspan(849), slot, 4).has_value());   // the potion
  const auto table = ParseCharacter("x", WithSizeAndChecksum(image).value()).value();
  EXPECT_EQ(TextsOf(table.rows[1]).location, "Left hand (second set)");
  EXPECT_EQ(TextsOf(table.rows[2]).location, "Right hand (second set)");
  EXPECT_EQ(TextsOf(table.rows[0]).location, "Belt");
  EXPECT_TRUE(IsKept(table.rows[0]));
  EXPECT_FALSE(IsKept(table.rows[1]));
}

const std::string kMayNeedTables =
    " If the game that wrote it runs a mod, its records may need the mod's tables: give the "
    "mod's data/global/excel folder in Options > Configuration of the editor, or with --tables "
    "FOLDER on the command line.";

// What cannot be walked, or a header that does not match the file, opens the character
// read-only with the items read before it, and names what was wrong; every write is refused
// with those words.
TEST(LaterCharacter, WhatCannotBeReadOpensReadOnlyWithTheItemsBefore) {
  const Bytes good = test::LaterGameSaveOf(96);
  Bytes flippedStat = test::LaterGameSave(96, 2, {"T10 @1451", "T4 @1053"});
  const auto sealed = [](Bytes image) { return WithSizeAndChecksum(std::move(image)).value(); };
  // The amulet's first property.
  ASSERT_TRUE(WriteBits(std::span(flippedStat).subspan(832), {182, 9}, 510).has_value());
  const Bytes cut(good.begin(), good.begin() + 1190);  // in the last record
  Bytes oneMore = good, oneLess = good;
  oneMore[809 - 2] = 9;
  oneLess[809 - 2] = 7;
  Bytes checksum = good;
  checksum[12] ^= 1;
  Bytes size = good;
  size[8] ^= 1;
  // The Chain Mail's first skull (row 10) given the place "stored", or items of its own.
  const std::size_t skull = ParseCharacter("x", good)->rows[10].offset;
  Bytes unsocketed = good, nested = good;
  ASSERT_TRUE(WriteBits(std::span(unsocketed).subspan(skull), {58, 3}, 0).has_value());
  ASSERT_TRUE(WriteBits(std::span(nested).subspan(skull), {108, 1}, 1).has_value());
  const struct {
    const char* name;
    Bytes image;
    std::size_t rows;
    std::string message;
  } cases[] = {
      {"a stat the table does not know", sealed(flippedStat), 1,
       "Item 1 (Amulet) at byte 832: stat 510 is not known to this program"},
      {"a record cut short", sealed(cut), 13,
       "Item 13 (Small Charm) at byte 1164: the property list runs past the end of the record"},
      // The corpse section read as a record; the last record read as the corpse section.
      {"a count one too high", sealed(oneMore), 14,
       "Item 14 at byte 1199: the record ends before its type code"},
      {"a count one too low", sealed(oneLess), 13,
       "The corpse section at byte 1164 counts 16 corpses; a save holds at most one"},
      // Found by fuzzing: the count's two bytes are not in the file.
      {"a file cut after its list's marker", sealed(Bytes(good.begin(), good.begin() + 807)), 0,
       "The item list (\"JM\") is not at byte 805"},
      {"a socketed item not in a socket", sealed(unsocketed), 9,
       "Item 10 (Perfect Skull) at byte " + std::to_string(skull) +
           ": it follows its parent as an item in a socket, but its place is 0, not 6 (in a "
           "socket)"},
      {"a socketed item with sockets' items", sealed(nested), 9,
       "Item 10 (Perfect Skull) at byte " + std::to_string(skull) +
           ": an item in a socket claims 1 item in sockets of its own"},
      {"a wrong checksum", checksum, 14,
       "The save's header does not match the file: its checksum does not match its bytes"},
      {"a wrong size", size, 14,
       "The save's header does not match the file: its size field says " +
           std::to_string(good.size() ^ 1) + " bytes, but it holds " + std::to_string(good.size())},
  };
  test::TempDir dir;
  SystemFileService files;
  for (const auto& c : cases) {
    const std::string path = dir.Path("Hero.d2s");
    test::WriteFile(path, c.image);
    auto table = OpenCharacter(files, path);
    ASSERT_TRUE(table.has_value()) << c.name << ": " << table.error().message;
    EXPECT_FALSE(table->state.writable) << c.name;
    // A walk that fails in a file whose size and checksum match may want a mod's tables.
    const bool whole = c.message.find("The save's header") == std::string::npos;
    EXPECT_EQ(table->state.readOnlyMessage,
              c.message + "; the save opens read-only." + (whole ? kMayNeedTables : ""))
        << c.name;
    EXPECT_EQ(table->rows.size(), c.rows) << c.name;
    const std::string refused = table->state.readOnlyMessage;
    if (c.rows > 0) {
      EXPECT_EQ(MoveItem(files, *table, 0, Container::kStash, {0, 0}).error().message, refused)
          << c.name;
      PropertyOptions unidentify;
      unidentify.identified = false;
      EXPECT_EQ(EditItem(files, *table, 0, unidentify).error().message, refused) << c.name;
    }
    EXPECT_EQ(SaveCharacter(files, *table).error().message,
              "Your character was not saved. " + refused)
        << c.name;
    EXPECT_EQ(test::ReadFile(path), c.image) << c.name;
  }
  // The remaster's records have no "JM" to show where one begins: a count one too high reads the
  // corpse section as a record, and the walk then fails where it must end.
  Bytes remaster = test::LaterGameSaveOf(99);
  remaster[807] = 5;
  const auto more = ParseCharacter("x", WithSizeAndChecksum(remaster).value());
  ASSERT_TRUE(more.has_value());
  EXPECT_FALSE(more->state.writable);
  EXPECT_EQ(more->rows.size(), 4u);
  EXPECT_EQ(more->state.readOnlyMessage,
            "Item 4 at byte 888: the type code \"p\" is not known to this program; the save opens "
            "read-only." +
                kMayNeedTables);
}

// Before a write, the new bytes are walked again: a record whose length the change would alter
// (a maximum durability set to 0 drops the current one) reads otherwise, and is refused.
TEST(LaterCharacter, NewBytesThatDoNotReadBackAsTheRowsAreRefused) {
  const Bytes image = test::LaterGameSaveOf(96);
  const ItemTable table = ParseCharacter("/s/Hero.d2s", image).value();
  EXPECT_TRUE(CheckReadsAgain("/s/Hero.d2s", image, table.rows).has_value());
  Bytes changed = image;
  const ItemRow& mail = table.rows[9];
  ASSERT_TRUE(WriteBits(std::span(changed).subspan(mail.offset), mail.layout->maxDurability, 0)
                  .has_value());
  changed = WithSizeAndChecksum(changed).value();
  std::vector<ItemRow> meant = table.rows;
  meant[9].record.assign(changed.begin() + static_cast<std::ptrdiff_t>(mail.offset),
                         changed.begin() + static_cast<std::ptrdiff_t>(mail.offset + 42));
  const auto refused = CheckReadsAgain("/s/Hero.d2s", changed, meant);
  ASSERT_FALSE(refused.has_value());
  // Without its current durability the walk reads the property list 9 bits early.
  EXPECT_EQ(refused.error().message,
            "The new bytes of \"/s/Hero.d2s\" do not read back as this editor built them (Item 9 "
            "(Chain Mail) at byte 1071: stat 257 is not known to this program), so nothing was "
            "written.");
}

class LaterWrites : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;

  ItemTable Open(const Bytes& image) {
    const std::string path = dir.Path("Hero.d2s");
    test::WriteFile(path, image);
    return OpenCharacter(files, path).value();
  }
};

// A move writes the place, the slot, the column, the row and the panel of the one record; the
// size and the checksum follow, and the file reads again with that one item moved. In each
// version, and in the 8 rows of an expansion character's Stash.
TEST_F(LaterWrites, AMoveWritesThePlaceFieldsAndTheChecksumOnly) {
  const struct {
    std::uint32_t version;
    int row;
    Container container;
    Cell cell;
  } cases[] = {
      {87, 0, Container::kInventory, {1, 3}},  // out of the belt
      {89, 0, Container::kStash, {3, 5}},     {92, 0, Container::kHoradrimCube, {3, 2}},
      {96, 0, Container::kStash, {7, 5}},  // an expansion character's Stash has 8 rows
      {97, 0, Container::kStash, {9, 9}},  // the remaster's has 10 x 10 cells
      {98, 0, Container::kInventory, {3, 9}}, {99, 2, Container::kStash, {0, 8}},
  };
  for (const auto& c : cases) {
    const Bytes before = test::LaterGameSaveOf(c.version);
    ItemTable table = Open(before);
    if (c.container == Container::kHoradrimCube) {
      EXPECT_EQ(MoveItem(files, table, c.row, c.container, c.cell).error().message,
                "This character has no Horadric cube among its items, so nothing can be put into "
                "one. Nothing was written.");
      continue;
    }
    const ItemRow moved = table.rows[static_cast<std::size_t>(c.row)];
    const auto moved_ = MoveItem(files, table, c.row, c.container, c.cell);
    ASSERT_TRUE(moved_.has_value()) << c.version << moved_.error().message;
    const Bytes after = test::ReadFile(table.state.path);
    EXPECT_EQ(after, table.state.image);
    const RecordLayout& l = *moved.layout;
    ExpectOnlyChanged(before, after,
                      {InFile(moved, l.place), InFile(moved, l.slot), InFile(moved, l.column),
                       InFile(moved, l.row), InFile(moved, l.containerCode)});
    const ItemTable again = ParseCharacter(table.state.path, after).value();
    EXPECT_TRUE(again.state.writable) << again.state.readOnlyMessage;
    EXPECT_EQ(PlaceOf(again.rows[static_cast<std::size_t>(c.row)]),
              (ItemPlace{ItemPlace::Kind::kGrid, c.container, c.cell, {}, -1}))
        << c.version;
    EXPECT_EQ(again.rows.size(), table.rows.size());
    // The identified flag of the next item: its one bit.
    const ItemRow& next = table.rows[1];
    PropertyOptions unidentify;
    unidentify.identified = false;
    ASSERT_TRUE(*FieldsOf(next).identified) << c.version;
    ASSERT_TRUE(EditItem(files, table, 1, unidentify).has_value()) << c.version;
    ExpectOnlyChanged(after, test::ReadFile(table.state.path),
                      {InFile(next, next.layout->identified)});
    EXPECT_FALSE(*FieldsOf(table.rows[1]).identified);
  }
  // The format's worked move: an Antidote Potion from the Inventory's column 1, row 0 to the
  // Stash's column 2, row 2.
  const Bytes walter = test::LaterSaveImage(
      96, 765, test::StatsStream(), true,
      {'J',  'M',  1,    0,    0x4a, 0x4d, 0x10, 0x00, 0xa0, 0x00, 0x02, 0x00, 0x02, 0x92,
       0x07, 0x37, 0x07, 0x02, 'J',  'M',  0,    0,    'j',  'f',  'k',  'f',  0});
  ItemTable one = Open(walter);
  ASSERT_EQ(TextsOf(one.rows[0]).base, "Antidote potion");  // the name 1.00 to 1.06 show
  ASSERT_TRUE(MoveItem(files, one, 0, Container::kStash, {2, 2}).has_value());
  EXPECT_EQ(one.rows[0].record, (Bytes{0x4a, 0x4d, 0x10, 0x00, 0xa0, 0x00, 0x02, 0x00, 0x44, 0x9a,
                                       0x07, 0x37, 0x07, 0x02}));
  // The format's worked move in the remaster: a Key from the Inventory's column 5, row 3 to the
  // Stash's column 0, row 0; no "JM", the place 23 bits earlier.
  ItemTable key =
      Open(test::LaterSaveImage(99, 765, test::StatsStream(), true,
                                {'J',  'M',  1,    0,    0x10, 0x00, 0x80, 0x00, 0x05, 0xd4, 0x44,
                                 0x1a, 0x50, 0xa1, 0xb9, 0x2f, 0xce, 0xd0, 0x27, 0x60, 0xf0, 0x1f,
                                 'J',  'M',  0,    0,    'j',  'f',  'k',  'f',  0}));
  ASSERT_EQ(TextsOf(key.rows[0]).base, "Key");
  ASSERT_TRUE(MoveItem(files, key, 0, Container::kStash, {0, 0}).has_value());
  EXPECT_EQ(key.rows[0].record, (Bytes{0x10, 0x00, 0x80, 0x00, 0x05, 0x00, 0x54, 0x1a, 0x50, 0xa1,
                                       0xb9, 0x2f, 0xce, 0xd0, 0x27, 0x60, 0xf0, 0x1f}));
  // A standard-game character's Stash has 4 rows.
  ItemTable standard = Open(test::LaterGameSave(96, 1, {"T4 @1053"}, false));
  EXPECT_EQ(MoveItem(files, standard, 0, Container::kStash, {7, 5}).error().message,
            "The item's place (column 5, row 7) is outside the Stash, which has 6 columns and 4 "
            "rows: move it inside and try again.");
}

// The identified flag and the durabilities are written in their own bits, in each version's
// widths (the current durability of 1.10 has 9); a write of the value there changes no byte; a
// change that would change the record's length is refused, naming why.
TEST_F(LaterWrites, EditsThatKeepTheShapeWriteTheirBitsOnly) {
  const Bytes before = test::LaterGameSaveOf(96);
  ItemTable table = Open(before);
  const ItemRow mail = table.rows[9];  // Chain Mail: 255 and 252
  PropertyOptions wear;
  wear.identified = false;
  wear.maxDurability = "200";
  wear.currentDurability = "300";
  ASSERT_TRUE(EditItem(files, table, 9, wear).has_value());
  const Bytes after = test::ReadFile(table.state.path);
  ExpectOnlyChanged(
      before, after,
      {InFile(mail, mail.layout->identified), InFile(mail, mail.layout->maxDurability),
       InFile(mail, mail.layout->currentDurability)});
  EXPECT_EQ(TextsOf(ParseCharacter("x", after)->rows[9]).dmax, "200");
  EXPECT_EQ(TextsOf(ParseCharacter("x", after)->rows[9]).dact, "300");
  ASSERT_TRUE(EditItem(files, table, 9, wear).has_value());  // the same values again
  EXPECT_EQ(test::ReadFile(table.state.path), after);

  PropertyOptions tooMuch;
  tooMuch.currentDurability = "512";
  EXPECT_EQ(EditItem(files, table, 9, tooMuch).error().message,
            "\"--current\" must hold a whole number from 0 to 511 (0 for indestructible), not "
            "\"512\"; nothing was saved.");
  EXPECT_EQ(test::ReadFile(table.state.path), after);
  // The remaster's belt: a current durability of 9 bits too.
  ItemTable belt = Open(test::LaterGameSaveOf(98));
  PropertyOptions worn;
  worn.currentDurability = "400";
  ASSERT_TRUE(EditItem(files, belt, 1, worn).has_value());
  EXPECT_EQ(TextsOf(ParseCharacter("x", test::ReadFile(belt.state.path))->rows[1]).dact, "400");
  // In 1.09 the current durability has 8 bits.
  ItemTable older = Open(test::LaterGameSaveOf(92));
  EXPECT_EQ(EditItem(files, older, 2, tooMuch).error().message,
            "\"--current\" must hold a whole number from 0 to 255 (0 for indestructible), not "
            "\"512\"; nothing was saved.");
}

// A record's bits as a string of bits, and back, padded with zeros to a whole byte: the
// expected records below are made from the game's by taking out, putting in and setting bits.
std::vector<bool> BitsOf(const Bytes& bytes, std::size_t count) {
  std::vector<bool> bits;
  for (std::size_t i = 0; i < count; ++i) bits.push_back((bytes[i / 8] >> (i % 8)) & 1);
  return bits;
}
Bytes BytesOf(const std::vector<bool>& bits) {
  Bytes bytes((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | 1 << (i % 8));
  return bytes;
}
void SetBits(std::vector<bool>& bits, BitField field, std::uint64_t value) {
  for (std::size_t k = 0; k < field.width; ++k) bits[field.first + k] = (value >> k) & 1;
}
void InsertBits(std::vector<bool>& bits, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t k = width; k-- > 0;)
    bits.insert(bits.begin() + static_cast<std::ptrdiff_t>(at), (value >> k) & 1);
}

// Edits that change a record's shape are written as the game writes such a record, in every
// version from 87 to 99: a normal Buckler (the format's T3, carried into each version) made
// indestructible and back, given a socket, made Superior or Damaged, made ethereal. Each
// expected record is the Buckler's bits with the fields taken out, put in or set by hand, and
// the file around it is the same save with its size and checksum set.
TEST_F(LaterWrites, EditsThatChangeARecordsShapeAreWrittenAsTheGameWritesThem) {
  const LaterItem buckler = DecodeLaterItem(test::LaterVector("T3 @956").bytes, 92)->item;
  for (const std::uint32_t version : {87u, 89u, 92u, 96u, 97u, 98u, 99u}) {
    SCOPED_TRACE("version " + std::to_string(version));
    LaterItem carried = buckler;
    if (version >= 97) carried.itemVersion = 5;  // the remaster's 3-bit item version
    const auto encodedRecord = EncodeLaterItem(carried, version);
    ASSERT_TRUE(encodedRecord.has_value()) << encodedRecord.error().Message();
    const Bytes record = *encodedRecord;
    const auto walkedRecord = WalkLaterRecord(record, version);
    ASSERT_TRUE(walkedRecord.has_value()) << walkedRecord.error().Message();
    const LaterRecord& walked = *walkedRecord;
    const LaterFields& f = walked.fields;
    const std::vector<bool> bits = BitsOf(record, walked.bits);
    const Bytes save = test::LaterGameSaveWith(version, 1, {record});
    const std::size_t at = save.size() - record.size() - (version < 92 ? 18 : 9);
    ASSERT_TRUE(std::equal(record.begin(), record.end(), save.begin() + static_cast<long>(at)));
    const auto saveWith = [&](const std::vector<bool>& changed) {
      const Bytes now = BytesOf(changed);
      Bytes image(save.begin(), save.begin() + static_cast<long>(at));
      image.insert(image.end(), now.begin(), now.end());
      image.insert(image.end(), save.begin() + static_cast<long>(at + record.size()), save.end());
      return version >= 92 ? WithSizeAndChecksum(image).value() : image;
    };
    const std::size_t qualityData = f.quality.EndBit() + 2;  // no picture, no class data
    std::vector<bool> indestructible = bits, socketed = bits, superior = bits, damaged = bits,
                      ethereal = bits;
    SetBits(indestructible, f.maxDurability, 0);
    indestructible.erase(indestructible.begin() + static_cast<long>(f.currentDurability.first),
                         indestructible.begin() + static_cast<long>(f.currentDurability.EndBit()));
    SetBits(socketed, f.socketed, 1);
    InsertBits(socketed, f.currentDurability.EndBit(), 1, 4);
    SetBits(superior, f.quality, 3);
    InsertBits(superior, qualityData, 0, 3);
    SetBits(damaged, f.quality, 1);
    InsertBits(damaged, qualityData, 0, 3);
    SetBits(ethereal, {f.identified.first - 4 + 22, 1}, 1);
    const struct {
      const char* what;
      PropertyOptions options;
      std::vector<bool> expected;
      const char* dmax;
    } steps[] = {
        {"indestructible", {.maxDurability = "0"}, indestructible, "Indest."},
        {"its durability back", {.maxDurability = "12"}, bits, "12"},
        {"a socket", {.sockets = "1"}, socketed, "12"},
        {"no socket again", {.socketed = false}, bits, "12"},
        {"superior", {.rarity = "Superior"}, superior, "12"},
        {"damaged", {.rarity = "Damaged"}, damaged, "12"},
        {"normal again", {.rarity = "Normal"}, bits, "12"},
        {"ethereal", {.ethereal = true}, ethereal, "12"},
    };
    ItemTable table = Open(save);
    for (const auto& step : steps) {
      ASSERT_TRUE(EditItem(files, table, 0, step.options).has_value()) << step.what;
      const Bytes written = test::ReadFile(table.state.path);
      EXPECT_EQ(written, saveWith(step.expected)) << step.what;
      EXPECT_EQ(table.state.image, written) << step.what;
      const auto parsed = ParseCharacter("x", written);
      ASSERT_TRUE(parsed.has_value()) << step.what << ": " << parsed.error().message;
      const ItemTable& reopened = *parsed;
      EXPECT_TRUE(reopened.state.writable) << step.what << ": " << reopened.state.readOnlyMessage;
      EXPECT_EQ(TextsOf(reopened.rows[0]).dmax, step.dmax) << step.what;
      EXPECT_EQ(table.rows[0].record, BytesOf(step.expected)) << step.what;
    }
  }
}

// An item added from an item file and not yet saved takes a change of shape in its row and in
// its item file, whose other bytes stay; the save then writes the record as the edit made it.
TEST_F(LaterWrites, AnAddedItemTakesAChangeOfShapeInItsItemFile) {
  // T3's Buckler kept in the Inventory, at column 5.
  Bytes stored = test::LaterVector("T3 @956").bytes;
  for (const auto& [field, value] : {std::pair{BitField{58, 3}, 0u},
                                     {BitField{61, 4}, 0u},
                                     {BitField{65, 4}, 5u},
                                     {BitField{73, 3}, 1u}}) {
    ASSERT_TRUE(WriteBits(stored, field, value).has_value());
  }
  ItemTable own = Open(test::LaterGameSaveWith(92, 1, {stored}));
  const std::string itemFile = dir.Path("buckler.d2i");
  ASSERT_TRUE(ExtractItem(files, own, 0, itemFile, "Buckler", Replace::kNo).has_value());
  EXPECT_EQ(test::ReadFile(itemFile), stored);  // the record alone
  const PropertyOptions socket{.sockets = "1"};
  ASSERT_TRUE(EditItem(files, own, 0, socket).has_value());
  const Bytes socketed = own.rows[0].record;  // as the edit in the save writes it
  ASSERT_EQ(socketed.size(), 25u);

  const std::string path = dir.Path("Other.d2s");
  test::WriteFile(path, test::LaterGameSave(92, 1, {"T1 @645"}));
  ItemTable to = OpenCharacter(files, path).value();
  ASSERT_TRUE(AddItemFromFile(files, to, itemFile, {.keepId = true}).has_value());
  ASSERT_TRUE(EditItem(files, to, 1, socket).has_value());
  EXPECT_EQ(to.rows[1].record, socketed);
  EXPECT_EQ(test::ReadFile(itemFile), socketed);
  EXPECT_EQ(test::ReadFile(path), test::LaterGameSave(92, 1, {"T1 @645"}));  // not yet saved
  ASSERT_TRUE(SaveCharacter(files, to).has_value());
  EXPECT_EQ(test::ReadFile(path),
            test::LaterGameSaveWith(92, 2, {test::LaterVector("T1 @645").bytes, socketed}));
}

// What the game would not write, or this editor cannot choose, is refused with the reason, and
// the file is left as it was.
TEST_F(LaterWrites, ShapeChangesTheGameWouldNotWriteAreRefused) {
  const Bytes before = test::LaterGameSaveOf(96);
  ItemTable table = Open(before);
  const struct {
    int row;
    PropertyOptions options;
    const char* message;
  } cases[] = {
      {0,
       {.rarity = "Normal"},
       "\"Amulet\" cannot change its rarity from \"Magic (bleue)\" to \"Normal\": a magic, set, "
       "rare, unique or crafted item carries its affixes or its set or unique id, which this "
       "editor does not choose; nothing was written."},
      {0, {.sockets = "1"}, "\"Amulet\" is of a type that takes no sockets; nothing was written."},
      {9,
       {.sockets = "3"},
       "\"Chain Mail\" holds 2 items in its sockets, so it keeps its 2 sockets; nothing was "
       "written."},
      {9,
       {.socketed = false},
       "\"Chain Mail\" holds 2 items in its sockets, so it keeps its 2 sockets; nothing was "
       "written."},
      {2,
       {.rarity = "Superior"},
       "\"Small Shield\" cannot change its rarity from \"Set Item (green)\" to \"Superior\": a "
       "magic, set, rare, unique or crafted item carries its affixes or its set or unique id, "
       "which this editor does not choose; nothing was written."},
      {2,
       {.sockets = "x"},
       "\"--sockets\" must hold a whole number of sockets (0 for none), not \"x\"; nothing was "
       "saved."},
  };
  for (const auto& c : cases) {
    const auto edited = EditItem(files, table, c.row, c.options);
    ASSERT_FALSE(edited.has_value()) << c.message;
    EXPECT_EQ(edited.error().message, c.message);
  }
  ItemTable buckler = Open(test::LaterGameSaveOf(92));
  const PropertyOptions two{.sockets = "2"}, magic{.rarity = "Magic (bleue)"},
      worn{.maxDurability = "0", .currentDurability = "5"}, noCount{.socketed = true};
  EXPECT_EQ(EditItem(files, buckler, 2, two).error().message,
            "\"Buckler\" takes from 1 to 1 sockets at item level 1, not 2; nothing was written.");
  EXPECT_EQ(EditItem(files, buckler, 2, magic).error().message,
            "\"Buckler\" cannot change its rarity from \"Normal\" to \"Magic (bleue)\": a magic, "
            "set, rare, unique or crafted item carries its affixes or its set or unique id, which "
            "this editor does not choose; nothing was written.");
  EXPECT_EQ(EditItem(files, buckler, 2, worn).error().message,
            "\"Buckler\" is indestructible (a maximum durability of 0) and holds no current "
            "durability, not 5; nothing was written.");
  EXPECT_EQ(EditItem(files, buckler, 2, noCount).error().message,
            "\"Buckler\" has no sockets: give their number (1 to 1) to add them; nothing was "
            "written.");
  EXPECT_EQ(test::ReadFile(buckler.state.path), test::LaterGameSaveOf(92));
}

// A corpse with its item, a hired mercenary's items and an iron golem follow the list; a move and
// a delete and save of the character's items keep them byte for byte.
TEST_F(LaterWrites, TheCorpseTheMercenaryAndTheGolemAreKeptAsTheyAre) {
  for (const std::uint32_t version : {96u, 99u}) {
    const Bytes image = test::LaterSaveWithSections(version);
    const auto save = WalkLaterSave(image);
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->fault, "") << version;
    EXPECT_EQ(save->corpse.size(), 1u);
    EXPECT_EQ(save->mercenary.size(), 1u);
    EXPECT_EQ(save->golem.size(), 1u);
    ItemTable table = Open(image);
    ASSERT_EQ(table.rows.size(), 1u) << version;
    ASSERT_TRUE(MoveItem(files, table, 0, Container::kStash, {0, 0}).has_value()) << version;
    const Bytes moved = test::ReadFile(table.state.path);
    const std::size_t tail = image.size() - table.state.listEnd;
    EXPECT_TRUE(std::equal(image.end() - static_cast<std::ptrdiff_t>(tail), image.end(),
                           moved.end() - static_cast<std::ptrdiff_t>(tail)))
        << version;
    ASSERT_TRUE(DeleteSelectedItem(table, 0).has_value());
    ASSERT_TRUE(SaveCharacter(files, table).has_value()) << version;
    const Bytes emptied = test::ReadFile(table.state.path);
    EXPECT_EQ(
        emptied.size(),
        image.size() - test::LaterVector(version == 96 ? "T11 @1634" : "T12 @1216").bytes.size());
    EXPECT_TRUE(std::equal(image.end() - static_cast<std::ptrdiff_t>(tail), image.end(),
                           emptied.end() - static_cast<std::ptrdiff_t>(tail)))
        << version;
    EXPECT_EQ(WalkLaterSave(emptied)->mercenary.size(), 1u);
  }
}

// A delete and a save write the list anew: the count, the records after the deleted one moved
// up with their sockets', the sections after the list as they were, the size and the checksum;
// exactly the bytes a save of those records holds. A save of an unchanged table writes the
// same bytes.
TEST_F(LaterWrites, ADeleteAndASaveGiveTheSaveOfTheRecordsLeft) {
  const struct {
    std::uint32_t version;
    int row;
    Bytes expected;
  } cases[] = {
      {87, 0, test::LaterGameSave(87, 1, {"T2 @729"})},
      {89, 1, test::LaterGameSave(89, 1, {"T1 @645"})},
      {92, 1, test::LaterGameSave(92, 2, {"T1 @645", "T3 @956"})},
      {96, 4,
       test::LaterGameSave(96, 7,
                           {"T4 @1053", "T5 @1242", "T6 @1614", "T7 @1224", "T9 @1772",
                            "T9 child @1814", "T9 child @1828", "T10 @1451", "T11 @1634"})},
      {97, 1, test::LaterGameSave(97, 2, {"T12 @1216", "T14 @2186"})},
      {98, 0, test::LaterGameSave(98, 1, {"T15 @874"})},
      {99, 3, test::LaterGameSave(99, 3, {"T12 @1216", "T16 @1177", "T17 @1027"})},
  };
  for (const auto& c : cases) {
    ItemTable table = Open(test::LaterGameSaveOf(c.version));
    ASSERT_TRUE(SaveCharacter(files, table).has_value()) << c.version;
    EXPECT_EQ(test::ReadFile(table.state.path), test::LaterGameSaveOf(c.version)) << c.version;
    ASSERT_TRUE(DeleteSelectedItem(table, c.row).has_value());
    ASSERT_TRUE(SaveCharacter(files, table).has_value()) << c.version;
    EXPECT_EQ(test::ReadFile(table.state.path), c.expected) << c.version;
    EXPECT_EQ(table.state.image, c.expected);
  }
}

// An item extracted goes into its item file whole, with its sockets' records, as its records
// alone or with the version its bits are read in; added to another save of that version with its
// ids kept and saved, it is there byte for byte. An item of 1.00 to 1.06 and one of 1.07 and later
// go into no save of the other, and say so.
TEST_F(LaterWrites, AnItemExtractedAndAddedMovesWithItsSocketsAndItsVersion) {
  const ItemTable from = Open(test::LaterGameSaveOf(96));
  const std::string itemFile = dir.Path("plate.d2i");
  ASSERT_TRUE(
      ExtractItem(files, from, 4, itemFile, "Plate", Replace::kNo, ItemFileFormat::kSatchelry)
          .has_value());
  Bytes records;
  for (const char* name :
       {"T8 @895", "T8 child @949", "T8 child @963", "T8 child @977", "T8 child @991"}) {
    const Bytes& bytes = test::LaterVector(name).bytes;
    records.insert(records.end(), bytes.begin(), bytes.end());
  }
  records.push_back(0x4A);  // the byte after them: the next record's "J"
  Bytes expected = {'S', 'D', '2', 'I', 96, 0, 0, 0};
  const Bytes rest = ItemFileImage(records, "Plate").value();
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(test::ReadFile(itemFile), expected);
  EXPECT_EQ(ItemFileImage(records, "Plate", 96).value(), expected);

  const std::string path = dir.Path("Other.d2s");
  test::WriteFile(path, test::LaterGameSave(96, 1, {"T10 @1451"}));
  ItemTable to = OpenCharacter(files, path).value();
  ASSERT_TRUE(AddItemFromFile(files, to, itemFile, {.keepId = true}).has_value());
  ASSERT_EQ(to.rows.size(), 6u);
  EXPECT_EQ(TextsOf(to.rows[1]).base, "Plate");
  EXPECT_EQ(to.rows[5].parent, to.rows[1].number);
  const auto saved = SaveCharacter(files, to);  // at the place its record holds
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(test::ReadFile(path),
            test::LaterGameSave(96, 2,
                                {"T10 @1451", "T8 @895", "T8 child @949", "T8 child @963",
                                 "T8 child @977", "T8 child @991"}));

  // The same in the remaster, whose records begin with no "JM".
  const ItemTable charms = Open(test::LaterGameSaveOf(99));
  const std::string charm = dir.Path("charm.d2i");
  ASSERT_TRUE(ExtractItem(files, charms, 2, charm, "Charm", Replace::kNo).has_value());
  EXPECT_EQ(test::ReadFile(charm), test::LaterVector("T17 @1027").bytes);  // the record alone
  test::WriteFile(path, test::LaterGameSave(99, 1, {"T12 @1216"}));
  ItemTable gem = OpenCharacter(files, path).value();
  ASSERT_TRUE(AddItemFromFile(files, gem, charm, {.keepId = true}).has_value());
  ASSERT_TRUE(SaveCharacter(files, gem).has_value());
  EXPECT_EQ(test::ReadFile(path), test::LaterGameSave(99, 2, {"T12 @1216", "T17 @1027"}));

  const auto refused = [&](const Bytes& character) {
    test::WriteFile(path, character);
    ItemTable table = OpenCharacter(files, path).value();
    auto added = AddItemFromFile(files, table, itemFile);
    EXPECT_EQ(test::ReadFile(path), character);
    return added ? std::string("added") : added.error().message;
  };
  EXPECT_EQ(refused(test::GameSave({test::MakeRecord({})})),
            "\"" + itemFile +
                "\" holds an item of a save of version 96 (game versions 1.10 to 1.14d), but \"" +
                path +
                "\" is a save of version 71 (game versions 1.00 to 1.06); the records of 1.00 to "
                "1.06 and those of 1.07 and later do not convert into each other. Nothing was "
                "added.");
  // An item file of 1.00 to 1.06 does not go into a later save.
  const std::string old = dir.Path("old.d2i");
  test::WriteFile(old, ItemFileImage(test::MakeRecord({}), "Dagger").value());
  test::WriteFile(path, test::LaterGameSaveOf(96));
  ItemTable later = OpenCharacter(files, path).value();
  EXPECT_EQ(AddItemFromFile(files, later, old).error().message,
            "\"" + old +
                "\" holds an item of a save of version 71 (game versions 1.00 to 1.06), but \"" +
                path +
                "\" is a save of version 96 (game versions 1.10 to 1.14d); the records of 1.00 to "
                "1.06 and those of 1.07 and later do not convert into each other. Nothing was "
                "added.");
}

// A transfer copies the source's list into a save of its version, keeps the destination's own
// sections after its list, and sets the size and the checksum; between 1.00-1.06 and later
// versions it is refused.
TEST_F(LaterWrites, ATransferCopiesTheListBetweenSavesOfOneVersion) {
  const std::string source = dir.Path("From.d2s"), destination = dir.Path("To.d2s");
  test::WriteFile(source, test::LaterGameSave(96, 2, {"T10 @1451", "T11 @1634"}, false));
  test::WriteFile(destination, test::LaterGameSave(96, 1, {"T4 @1053"}, false));
  ASSERT_TRUE(TransferInventory(files, source, destination).has_value());
  // The destination is a character of the standard game: no mercenary or golem section.
  EXPECT_EQ(test::ReadFile(destination),
            test::LaterGameSave(96, 2, {"T10 @1451", "T11 @1634"}, false));
  // From an expansion character into a standard one: each item must be one the standard
  // character can hold, or nothing is written.
  const Bytes standard = test::LaterGameSave(96, 1, {"T10 @1451"}, false);
  test::WriteFile(source, test::LaterGameSave(96, 1, {"T10 @1451"}));
  test::WriteFile(destination, test::LaterGameSave(96, 1, {"T4 @1053"}, false));
  ASSERT_TRUE(TransferInventory(files, source, destination).has_value());
  EXPECT_EQ(test::ReadFile(destination), standard);
  const struct {
    std::vector<std::string> records;
    std::string why;
  } beyond[] = {
      {{"T10 @1451", "T11 @1634"},
       "item 1 (Small Charm) of \"" + source + "\": it is an item of the expansion"},
      {{"T4 @1053"},
       "item 0 (Amulet) of \"" + source +
           "\": it lies in the Stash at column 1, row 5, outside a standard "
           "character's 6 x 4"},
  };
  for (const auto& c : beyond) {
    test::WriteFile(
        source, test::LaterGameSave(96, static_cast<std::uint16_t>(c.records.size()), c.records));
    EXPECT_EQ(TransferInventory(files, source, destination).error().message,
              std::string(kTransferFailed) + "\n\n\"" + destination +
                  "\" holds a character of the standard game, which cannot take " + c.why +
                  ". Nothing was written.");
    EXPECT_EQ(test::ReadFile(destination), standard);
  }

  // The same between saves of the remaster.
  test::WriteFile(source, test::LaterGameSave(99, 2, {"T17 @1027", "T18 @1611"}));
  test::WriteFile(destination, test::LaterGameSaveOf(99));
  ASSERT_TRUE(TransferInventory(files, source, destination).has_value());
  EXPECT_EQ(test::ReadFile(destination), test::LaterGameSave(99, 2, {"T17 @1027", "T18 @1611"}));

  const std::string v96 = "96 (game versions 1.10 to 1.14d)", v92 = "92 (game version 1.09)",
                    v71 = "71 (game versions 1.00 to 1.06)";
  const struct {
    Bytes from, to;
    std::string fromWords, toWords;
  } refused[] = {
      {test::GameSave({test::MakeRecord({})}), test::LaterGameSaveOf(92), v71, v92},
      {test::LaterGameSave(96, 1, {"T10 @1451"}), test::GameSave({test::MakeRecord({})}), v96, v71},
  };
  for (const auto& c : refused) {
    test::WriteFile(source, c.from);
    test::WriteFile(destination, c.to);
    EXPECT_EQ(TransferInventory(files, source, destination).error().message,
              std::string(kTransferFailed) + "\n\n\"" + source + "\" holds items of save version " +
                  c.fromWords + ", but \"" + destination + "\" holds items of save version " +
                  c.toWords +
                  "; the items of 1.00 to 1.06 and those of 1.07 and later do not convert into "
                  "each other.");
    EXPECT_EQ(test::ReadFile(destination), c.to);
  }
}

// Between two versions of 1.07 and later every item is converted into the destination's; the
// first that cannot be refuses the whole transfer, unless such items are to be left out.
TEST_F(LaterWrites, ATransferBetweenVersionsConvertsEveryItem) {
  const std::string source = dir.Path("From.d2s"), destination = dir.Path("To.d2s");
  const struct {
    std::uint32_t from, to;
  } pairs[] = {{96, 99}, {98, 99}, {97, 98}, {96, 92}, {92, 96}};
  for (const auto& p : pairs) {
    const std::string pair = std::to_string(p.from) + " -> " + std::to_string(p.to);
    const Bytes from = test::LaterGameSaveOf(p.from);
    test::WriteFile(source, from);
    test::WriteFile(destination, test::LaterGameSaveWith(p.to, 0, {}));
    std::vector<Bytes> trees;
    const SaveDocument document = DecodeSave(from).value();
    for (const ItemGroup& group : document.items) {
      auto tree = ConvertItemTree(group, p.from, p.to);
      ASSERT_TRUE(tree.has_value()) << pair << ": " << tree.error().why;
      trees.push_back(EncodeItemTree(tree->tree, p.to).value());
    }
    const auto done = TransferInventory(files, source, destination, {});
    ASSERT_TRUE(done.has_value()) << pair << ": " << done.error().message;
    EXPECT_TRUE(done->converted) << pair;
    EXPECT_EQ(test::ReadFile(destination),
              test::LaterGameSaveWith(p.to, static_cast<std::uint16_t>(trees.size()), trees))
        << pair;
  }

  // A ring of the remaster whose poison resist of -75 a save of 1.10-1.14d cannot hold.
  ItemGroup ring = DecodeSave(test::LaterGameSaveOf(99))->items[1];
  ring.item.properties = {{45, {{0, 125}}}};
  const Bytes gem = EncodeItemTree(DecodeSave(test::LaterGameSaveOf(99))->items[0], 99).value();
  test::WriteFile(source, test::LaterGameSaveWith(99, 2, {gem, EncodeItemTree(ring, 99).value()}));
  const Bytes empty96 = test::LaterGameSaveWith(96, 0, {});
  test::WriteFile(destination, empty96);
  const std::string name = ItemBaseOfCode(ring.item.code);
  EXPECT_EQ(TransferInventory(files, source, destination, {}).error().message,
            std::string(kTransferFailed) + "\n\nThe item 1 (" + name + ") of \"" + source +
                "\" cannot go into \"" + destination + "\": " + name +
                ": poisonresist (stat 45) -75 does not fit a save of 1.10-1.14d, which stores -50 "
                "to 205. Nothing was written.");
  EXPECT_EQ(test::ReadFile(destination), empty96);
  const auto skipped = TransferInventory(files, source, destination, {.skipUnconvertible = true});
  ASSERT_TRUE(skipped.has_value()) << skipped.error().message;
  EXPECT_EQ(skipped->skipped, std::vector<std::string>{
                                  "Left out: item 1 (" + name + ") of \"" + source + "\": " + name +
                                  ": poisonresist (stat 45) -75 does not fit a save of "
                                  "1.10-1.14d, which stores -50 to 205."});
  const auto gemIn96 = ConvertItemTree(DecodeSave(test::LaterGameSaveOf(99))->items[0], 99, 96);
  ASSERT_TRUE(gemIn96.has_value());
  EXPECT_EQ(test::ReadFile(destination),
            test::LaterGameSaveWith(96, 1, {EncodeItemTree(gemIn96->tree, 96).value()}));
}

}  // namespace
}  // namespace satchelry
