// Saves of version 105, the remaster's Reign of the Warlock: the header by its own offsets, the
// edition at byte 248, the "lf" section of the new edition, the records with their new fields;
// decoded and encoded back byte for byte, and written by the commands as the other versions.

#include <gtest/gtest.h>

#include "commands/commands.h"
#include "editing/grid.h"
#include "editing/positionedit.h"
#include "editing/properties.h"
#include "items/extraction.h"
#include "model/itemtree.h"
#include "model/laterrecord.h"
#include "model/latersave.h"
#include "model/opencharacter.h"
#include "model/savedocument.h"
#include "platform/systemfileservice.h"
#include "rebuild/transfer.h"
#include "support/fixtures.h"
#include "support/latervectors.h"

namespace satchelry {
namespace {

using test::Record105;
using test::Save105;

// The Warlock's dagger and a ring worn, a potion in the belt and 35 Ort runes in the Stash.
std::vector<Bytes> FourRecords() {
  return {Record105("dagger"), Record105("potion"), Record105("runes"), Record105("ring")};
}

TEST(Save105, EveryEditionDecodesAndEncodesBackByteForByte) {
  // The lf section with its block: 92 bytes whose first u16 counts 24 more.
  Bytes block = {0x01, 0x00, 'l', 'f', 0x01, 0x00, 24, 0};
  block.resize(6 + 92 + 24, 0x5A);
  block[6] = 24;
  block[7] = 0;
  const struct {
    std::uint8_t edition;
    Bytes lf;
    bool expansion;
  } cases[] = {{1, {}, false}, {2, {}, true}, {3, {}, true}, {3, block, true}};
  for (const auto& c : cases) {
    const Bytes image = Save105(c.edition, 4, FourRecords(), c.lf);
    const auto header = ReadLaterHeader(image);
    ASSERT_TRUE(header.has_value()) << +c.edition << ": " << header.error().message;
    EXPECT_EQ(header->edition, std::optional<std::uint8_t>(c.edition));
    EXPECT_EQ(header->expansion, c.expansion);
    EXPECT_EQ(header->listOffset, 869u);
    EXPECT_EQ(header->mismatch, "");
    const auto walked = WalkLaterSave(image);
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(walked->fault, "") << +c.edition;
    ASSERT_EQ(walked->items.size(), 4u);
    EXPECT_EQ(walked->items[2].record.item.stackCount, std::optional<std::uint8_t>(35));
    const auto document = DecodeSave(image);
    ASSERT_TRUE(document.has_value()) << document.error().message;
    EXPECT_EQ(document->expansionSections, c.expansion);
    EXPECT_EQ(EncodeSave(*document).value(), image) << +c.edition;
  }
}

// What does not read to the end is read-only, saying where and why.
TEST(Save105, ASectionOutOfPlaceIsToldByName) {
  Bytes noLf = Save105(2, 4, FourRecords());
  noLf[248] = 3;  // an edition-3 save without its section
  EXPECT_EQ(WalkLaterSave(WithSizeAndChecksum(noLf).value())->fault,
            "The Reign of the Warlock section (01 00 \"lf\") is not at byte " +
                std::to_string(noLf.size()));
  Bytes cut = {0x01, 0x00, 'l', 'f', 0x01, 0x00, 200, 0};
  cut.resize(6 + 92, 0);
  cut[6] = 200;
  const Bytes image = Save105(3, 4, FourRecords(), cut);
  EXPECT_EQ(WalkLaterSave(image)->fault, "The block of the \"lf\" section, from byte " +
                                             std::to_string(image.size() - 92) +
                                             ", runs past the end of the file");
}

// A move in a save of 105 writes the place and the size and checksum, and keeps the chronicle,
// the stack count and the lf section as they were.
TEST(Save105, AMoveWritesThePlaceAndKeepsTheRest) {
  test::TempDir dir;
  SystemFileService files;
  const std::string path = dir.Path("Warlock.d2s");
  test::WriteFile(path, Save105(3, 4, FourRecords()));
  ItemTable table = OpenCharacter(files, path).value();
  ASSERT_TRUE(table.state.writable) << table.state.readOnlyMessage;
  EXPECT_EQ(table.state.edition, std::optional<std::uint8_t>(3));
  EXPECT_TRUE(table.state.expansion);
  EXPECT_EQ(std::string(EditionName(3)), "Reign of the Warlock");
  ASSERT_EQ(table.rows.size(), 4u);
  // The runes, from column 3, row 2 of the Stash to column 0, row 0.
  const auto moved = MoveItem(files, table, 2, Container::kStash, {0, 0});
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  auto runes = DecodeLaterItem(Record105("runes"), 105)->item;
  runes.column = 0;
  runes.row = 0;
  const Bytes expected = Save105(3, 4,
                                 {Record105("dagger"), Record105("potion"),
                                  EncodeLaterItem(runes, 105).value(), Record105("ring")});
  EXPECT_EQ(test::ReadFile(path), expected);
}

// The edition decides the Stash and the second weapon set: an edition-1 character's Stash is
// a standard one's, 6 x 4; those of editions 2 and 3 have 10 x 10 cells and the second set.
TEST(Save105, TheEditionGivesTheStashAndTheSecondWeaponSet) {
  LaterItem second = DecodeLaterItem(Record105("dagger"), 105)->item;
  second.slot = later::kSecondSetRight;
  const Bytes inSecondSet = EncodeLaterItem(second, 105).value();
  const struct {
    std::uint8_t edition;
    unsigned columns, rows;
  } cases[] = {{1, 6, 4}, {2, 10, 10}, {3, 10, 10}};
  for (const auto& c : cases) {
    test::TempDir dir;
    SystemFileService files;
    const std::string path = dir.Path("Hero.d2s");
    test::WriteFile(path, Save105(c.edition, 2, {Record105("runes"), inSecondSet}));
    ItemTable table = OpenCharacter(files, path).value();
    ASSERT_TRUE(table.state.writable) << table.state.readOnlyMessage;
    EXPECT_EQ(StashOf(table.state).columns, c.columns) << +c.edition;
    EXPECT_EQ(StashOf(table.state).rows, c.rows) << +c.edition;
    if (c.edition >= 2) {
      EXPECT_EQ(TextsOf(table.rows[1]).location, "Left hand (second set)");
    }
    // The last cell of the Stash takes the runes; the cell after it is refused.
    const Cell last{.row = static_cast<int>(c.rows) - 1, .column = static_cast<int>(c.columns) - 1};
    const auto moved = MoveItem(files, table, 0, Container::kStash, last);
    EXPECT_TRUE(moved.has_value()) << +c.edition << ": " << moved.error().message;
    const Bytes before = test::ReadFile(path);
    EXPECT_FALSE(MoveItem(files, table, 0, Container::kStash, {last.row + 1, last.column}));
    EXPECT_EQ(test::ReadFile(path), before) << +c.edition;
  }
}

// An item extracted from a save of 105 is a bare record of 105, which reads as one and adds
// back: every field as it was, its place the one chosen.
TEST(Save105, AnExtractedItemReadsAsOf105AndAddsBack) {
  test::TempDir dir;
  SystemFileService files;
  const std::string path = dir.Path("Warlock.d2s"), file = dir.Path("runes.d2i");
  test::WriteFile(path, Save105(3, 1, {Record105("runes")}));
  ItemTable table = OpenCharacter(files, path).value();
  ASSERT_TRUE(ExtractItem(files, table, 0, file, "Ort Rune", Replace::kNo).has_value());
  EXPECT_EQ(test::ReadFile(file), Record105("runes"));
  const auto read = ReadBareTree(file, Record105("runes"));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->version, 105u);
  EXPECT_EQ(read->readsAs, std::vector<std::uint32_t>{105});
  const auto added = AddItemToCharacter(files, table, file, Container::kStash, {5, 5});
  ASSERT_TRUE(added.has_value()) << added.error().message;
  EXPECT_EQ(added->fileVersion, 105u);
  EXPECT_FALSE(added->converted);
  LaterItem placed = DecodeLaterItem(Record105("runes"), 105)->item;
  placed.column = 5;
  placed.row = 5;
  EXPECT_EQ(test::ReadFile(path),
            Save105(3, 2, {Record105("runes"), EncodeLaterItem(placed, 105).value()}));
}

// The Warlock's own items are named and sized by the tables of 105.
TEST(Save105, AnItemOnly105KnowsIsShownByItsTable) {
  LaterItem grimoire = DecodeLaterItem(Record105("dagger"), 105)->item;
  grimoire.code = "wa5";
  grimoire.defense = 10 + 8;
  const Bytes image = Save105(3, 1, {EncodeLaterItem(grimoire, 105).value()});
  const auto table = ParseCharacter("Warlock.d2s", image);
  ASSERT_TRUE(table.has_value()) << table.error().message;
  ASSERT_TRUE(table->state.writable) << table->state.readOnlyMessage;
  EXPECT_EQ(TextsOf(table->rows[0]).base, "Grimoire");
  EXPECT_EQ(KnownSize(FieldsOf(table->rows[0])), (std::optional<ItemSize>(ItemSize{2, 2})));
  // Its properties take an edit as any armour's do.
  LaterItem edited = grimoire;
  PropertyChanges longer;
  longer.maxDurability = 30;
  ASSERT_TRUE(ChangeLaterItem(edited, longer, "Grimoire", 105)) << "an edit of the Grimoire";
  EXPECT_EQ(edited.maxDurability, 30u);
  EXPECT_FALSE(ChangeLaterItem(edited, longer, "Grimoire", 99));
}

// The items of 99 go into a save of 105 and back through the conversion, byte for byte: the
// quantity flag set by the type, a stack count of 0 on what the materials tab stacks.
TEST(Save105, ItemsOf99GoInto105AndBack) {
  test::TempDir dir;
  SystemFileService files;
  const std::string of99 = dir.Path("Of99.d2s"), of105 = dir.Path("Of105.d2s");
  test::WriteFile(of99, test::LaterGameSaveOf(99));
  test::WriteFile(of105, Save105(2, 0, {}));
  ASSERT_TRUE(TransferInventory(files, of99, of105, {}).has_value());
  const auto document = DecodeSave(test::ReadFile(of105));
  ASSERT_TRUE(document.has_value()) << document.error().message;
  ASSERT_EQ(document->items.size(), 4u);
  const LaterItem& token = document->items[3].item;  // the remaster's quest token
  EXPECT_EQ(token.code, "toa");
  EXPECT_EQ(token.stackCount, std::optional<std::uint8_t>(0));   // the materials tab stacks it
  EXPECT_FALSE(document->items[2].item.stackCount.has_value());  // a charm does not stack
  test::WriteFile(of99, test::LaterGameSaveWith(99, 0, {}));
  ASSERT_TRUE(TransferInventory(files, of105, of99, {}).has_value());
  EXPECT_EQ(test::ReadFile(of99), test::LaterGameSaveOf(99));
}

// What 99 cannot hold of an item of 105 is refused by name.
TEST(Save105, WhatOnly105HoldsDoesNotGoInto99) {
  const auto tree = [](const Bytes& record) {
    return ItemGroup{DecodeLaterItem(record, 105)->item, {}};
  };
  ItemGroup grimoire = tree(Record105("dagger"));
  grimoire.item.code = "wa5";
  const struct {
    ItemGroup tree;
    std::string why;
  } cases[] = {
      {tree(Record105("runes")),
       "Ort Rune: its stack count 35 has no place in a save of remaster 1.4+, which keeps no "
       "stack of the materials tab"},
      {tree(Record105("ring")),
       "Ring: its chronicle (who found it, and when) has no place in a save of remaster 1.4+"},
      {grimoire,
       "Grimoire: its type \"wa5\" is an item of Reign of the Warlock, which a save of "
       "remaster 1.4+ does not know"},
  };
  for (const auto& c : cases) {
    auto converted = ConvertItemTree(c.tree, 105, 99);
    ASSERT_FALSE(converted.has_value()) << c.why;
    EXPECT_EQ(converted.error().why, c.why);
  }
  // Flag bits no earlier version uses are a chronicle's in 105: refused rather than invented.
  for (const unsigned bit : {flag::kChronicle, flag::kCompactChronicle}) {
    ItemGroup ring = ConvertItemTree(tree(Record105("dagger")), 105, 99).value().tree;
    ring.item.flags |= 1u << bit;
    const auto refused = ConvertItemTree(ring, 99, 105);
    ASSERT_FALSE(refused.has_value()) << bit;
    EXPECT_EQ(refused.error().why, "Dagger: its flag bit " + std::to_string(bit) +
                                       " is set, which a save of Reign of the Warlock reads as a "
                                       "chronicle it does not hold");
  }
  // 105 reads an extended quest record's difficulty bits as items in its sockets.
  ItemGroup horn = ConvertItemTree(tree(Record105("dagger")), 105, 99).value().tree;
  horn.item.code = "dhn";
  horn.item.questDifficulty = 2;
  EXPECT_EQ(ConvertItemTree(horn, 99, 105).error().why,
            "Diablo's Horn: its quest difficulty 2 has no place in a save of Reign of the Warlock, "
            "which reads those bits as items in its sockets");
  horn.item.questDifficulty = 0;
  EXPECT_TRUE(ConvertItemTree(horn, 99, 105).has_value());
  // A stack of 0 outside the materials tab, and the dagger and the potion, go.
  auto dagger = ConvertItemTree(tree(Record105("dagger")), 105, 99);
  ASSERT_TRUE(dagger.has_value()) << dagger.error().why;
  EXPECT_TRUE(EncodeItemTree(dagger->tree, 99).has_value());
}

}  // namespace
}  // namespace satchelry
