// A stash file opened as the item table: every item with its page, and every write made by
// building the file again from its rows, the frame around them as it was.

#include "model/stashtable.h"

#include <gtest/gtest.h>

#include "commands/commands.h"
#include "editing/grid.h"
#include "editing/positionedit.h"
#include "editing/properties.h"
#include "items/deletion.h"
#include "model/latersave.h"
#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "support/fixtures.h"
#include "support/stashvectors.h"
#include "support/treevectors.h"

namespace satchelry {
namespace {

using test::Hex;
using test::Joined;
using test::SharedPage;

const Bytes kLem = Hex("10 00 a0 00 05 14 f4 30 df 01");  // column 5, row 0
const Bytes kPul = Hex("10 00 a0 00 05 18 f4 30 9f 00");  // column 6, row 0
const Bytes kC2 =
    Hex("43 53 54 4d 30 31 03 00 00 00 01 00 00 00 53 54 00 00 00 00 00 4a 4d 01 00 4a 4d 10 08 80 "
        "00 65 00 12 4a 76 26 07 12 9c 1f 4c b2 eb 71 02 20 20 44 82 8d 0a 81 85 07 14 e4 ff 4a 4d "
        "10 00 a0 00 64 18 00 20 27 43 03 02");
const Bytes kA2 = Hex("44 32 58 01 00 63 00 ff fb 63 07 10 00 a0 00 05 14 f4 30 df 01");

Bytes At(LaterItem item, unsigned column, unsigned row, std::uint32_t version) {
  item.column = static_cast<std::uint8_t>(column);
  item.row = static_cast<std::uint8_t>(row);
  return EncodeLaterItem(item, version).value();
}

// Each kind opens with a row per record, its page, its parent; one that does not walk opens
// read-only saying where.
TEST(StashTable, EveryKindOpensWithItsPages) {
  const Bytes shared =
      Joined({SharedPage({kLem}, 1, 1000), SharedPage({}, 0), SharedPage({kPul}, 1)});
  const auto table = ParseCharacter("SharedStashSoftCoreV2.d2i", shared).value();
  ASSERT_TRUE(table.state.writable) << table.state.readOnlyMessage;
  EXPECT_EQ(table.state.stash, StashKind::kSharedStash);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].page, std::optional<std::size_t>(0));
  EXPECT_EQ(table.rows[1].page, std::optional<std::size_t>(2));
  EXPECT_EQ(table.rows[1].offset, 78u + 68 + 68);  // page 3's records
  EXPECT_EQ(TextsOf(table.rows[1]).base, "Pul Rune");
  EXPECT_EQ(StashOf(table.state).columns, 10u);
  EXPECT_EQ(StashOf(table.state).rows, 10u);

  const auto personal = ParseCharacter("Hero.d2x", kC2).value();
  EXPECT_EQ(personal.state.stash, StashKind::kPlugyPersonal);
  ASSERT_EQ(personal.rows.size(), 2u);
  EXPECT_EQ(personal.rows[1].parent, std::optional<long long>(0));
  EXPECT_EQ(personal.state.itemCount, 1);
  EXPECT_EQ(StashOf(personal.state), kPlugyBigStash);
  // The player's choice of PlugY's grid holds for its pages, and for them alone.
  UsePlugyGrid(kPlugyStash);
  EXPECT_EQ(StashOf(personal.state), (StashSize{6, 8}));
  EXPECT_EQ(StashOf(table.state), (StashSize{10, 10}));
  UsePlugyGrid(kPlugyBigStash);

  const auto list = ParseCharacter("mules.d2x", kA2).value();
  EXPECT_EQ(list.state.stash, StashKind::kAtma);
  EXPECT_EQ(list.rows[0].page, std::nullopt);  // no pages

  Bytes cut = shared;
  cut[146 + 16] = 79;  // the last page one byte longer than the file
  const auto broken = ParseCharacter("x.d2i", cut).value();
  EXPECT_FALSE(broken.state.writable);
  EXPECT_EQ(broken.rows.size(), 1u);
  EXPECT_EQ(broken.state.readOnlyMessage,
            "Page 3 (at byte 146) says it is 79 bytes long, but the file ends 78 bytes after its "
            "start; the file opens read-only.");
}

// Every write builds the file again: a move, an edit and a delete change their records, the
// page's length and count, the ATMA checksum, and nothing else; a save of what was read gives
// the file back.
TEST(StashTable, EachWriteChangesOnlyItsPageAndTheFieldsAWriterSets) {
  test::TempDir dir;
  SystemFileService files;
  const LaterItem lem = DecodeLaterItem(kLem, 99)->item;
  const Bytes shared = Joined({SharedPage({kLem}, 1, 1000), SharedPage({kPul}, 1)});
  const std::string path = dir.Path("SharedStashSoftCoreV2.d2i");
  test::WriteFile(path, shared);
  ItemTable table = OpenCharacter(files, path).value();
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  EXPECT_EQ(test::ReadFile(path), shared);
  // The Pul Rune of page 2 does not hold the cell of page 1's Lem Rune.
  ASSERT_TRUE(MoveItem(files, table, 1, Container::kStash, {0, 5}).has_value());
  const Bytes pulAt5 = At(DecodeLaterItem(kPul, 99)->item, 5, 0, 99);
  EXPECT_EQ(test::ReadFile(path), Joined({SharedPage({kLem}, 1, 1000), SharedPage({pulAt5}, 1)}));
  ASSERT_TRUE(MoveItem(files, table, 0, Container::kStash, {9, 9}).has_value());
  EXPECT_EQ(test::ReadFile(path),
            Joined({SharedPage({At(lem, 9, 9, 99)}, 1, 1000), SharedPage({pulAt5}, 1)}));
  // Outside the page's grid, onto another item of its page, or into another container: refused.
  const Bytes before = test::ReadFile(path);
  EXPECT_FALSE(MoveItem(files, table, 0, Container::kStash, {10, 0}).has_value());
  EXPECT_EQ(MoveItem(files, table, 0, Container::kInventory, {0, 0}).error().message,
            "A page of the remaster's shared stash is a Stash: its items go nowhere else. Nothing "
            "was written.");
  EXPECT_EQ(test::ReadFile(path), before);
  ASSERT_TRUE(DeleteSelectedItem(table, 1).has_value());
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  EXPECT_EQ(test::ReadFile(path),
            Joined({SharedPage({At(lem, 9, 9, 99)}, 1, 1000), SharedPage({}, 0)}));
  EXPECT_EQ(OpenCharacter(files, path)->rows.size(), 1u);

  // PlugY: the dagger's maximum durability, its rune still in its socket.
  const std::string d2x = dir.Path("Hero.d2x");
  test::WriteFile(d2x, kC2);
  ItemTable hero = OpenCharacter(files, d2x).value();
  PropertyOptions longer;
  longer.maxDurability = "30";
  ASSERT_TRUE(EditItem(files, hero, 0, longer).has_value());
  LaterItem dagger = DecodeLaterItem(std::span(kC2).subspan(25), 96)->item;
  dagger.maxDurability = 30;
  Bytes expected(kC2.begin(), kC2.begin() + 25);
  const Bytes record = EncodeLaterItem(dagger, 96).value();
  expected.insert(expected.end(), record.begin(), record.end());
  expected.insert(expected.end(), kC2.begin() + 58, kC2.end());
  EXPECT_EQ(test::ReadFile(d2x), expected);

  // ATMA: a delete sets the count and the checksum; a move is refused, the list has no grid.
  const std::string mules = dir.Path("mules.d2x");
  test::WriteFile(mules, kA2);
  ItemTable list = OpenCharacter(files, mules).value();
  EXPECT_EQ(MoveItem(files, list, 0, Container::kStash, {0, 0}).error().message,
            "\"" + mules +
                "\" is an ATMA/GoMule stash, which keeps its items in one list and no grid: an "
                "item there keeps its place. Nothing was written.");
  ASSERT_TRUE(DeleteSelectedItem(list, 0).has_value());
  ASSERT_TRUE(SaveCharacter(files, list).has_value());
  Bytes none = Hex("44 32 58 00 00 63 00 00 00 00 00");
  const std::uint32_t sum = ChecksumSkipping(none, 7);
  for (int i = 0; i < 4; ++i) none[7 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
  EXPECT_EQ(test::ReadFile(mules), none);
}

// An item goes to another page, the items in its sockets with it, and an item file's item
// onto the page chosen; a page the file does not have, or a place taken there, is refused.
TEST(StashTable, ItemsGoFromPageToPage) {
  test::TempDir dir;
  SystemFileService files;
  const LaterItem pul = DecodeLaterItem(kPul, 99)->item;
  const std::string path = dir.Path("SharedStashSoftCoreV2.d2i");
  test::WriteFile(path, Joined({SharedPage({kLem}, 1), SharedPage({}, 0), SharedPage({kPul}, 1)}));
  ItemTable table = OpenCharacter(files, path).value();
  const Bytes before = test::ReadFile(path);
  EXPECT_EQ(MoveItemToPage(files, table, 1, 0, {0, 5}).error().message,
            "Item 0 (Lem Rune) already lies in the Stash where this item would go: choose a place "
            "whose cells are free and try again.");
  EXPECT_EQ(MoveItemToPage(files, table, 1, 3, {0, 0}).error().message,
            "\"" + path + "\" has 3 pages: choose one from 1 to 3. Nothing was written.");
  EXPECT_EQ(test::ReadFile(path), before);
  EXPECT_EQ(table.rows[1].page, std::optional<std::size_t>(2));
  ASSERT_TRUE(MoveItemToPage(files, table, 1, 1, {0, 0}).has_value());
  EXPECT_EQ(test::ReadFile(path),
            Joined({SharedPage({kLem}, 1), SharedPage({At(pul, 0, 0, 99)}, 1), SharedPage({}, 0)}));
  EXPECT_EQ(OpenCharacter(files, path)->rows[1].page, std::optional<std::size_t>(1));

  const std::string rune = dir.Path("lem.d2i");
  test::WriteFile(rune, kLem);
  AddOptions onPage3;
  onPage3.page = 2;
  ASSERT_TRUE(
      AddItemToCharacter(files, table, rune, Container::kStash, {1, 1}, onPage3).has_value());
  const LaterItem lem = DecodeLaterItem(kLem, 99)->item;
  EXPECT_EQ(test::ReadFile(path), Joined({SharedPage({kLem}, 1), SharedPage({At(pul, 0, 0, 99)}, 1),
                                          SharedPage({At(lem, 1, 1, 99)}, 1)}));

  // PlugY's personal stash: the dagger goes to a new page with the rune in its socket.
  const std::string d2x = dir.Path("Hero.d2x");
  Bytes twoPages = kC2;
  twoPages[10] = 2;
  const Bytes emptyPage = Hex("53 54 00 00 00 00 00 4a 4d 00 00");
  twoPages.insert(twoPages.end(), emptyPage.begin(), emptyPage.end());
  test::WriteFile(d2x, twoPages);
  ItemTable hero = OpenCharacter(files, d2x).value();
  ASSERT_TRUE(MoveItemToPage(files, hero, 0, 1, {0, 0}).has_value());
  LaterItem dagger = DecodeLaterItem(std::span(kC2).subspan(25), 96)->item;
  dagger.column = 0;
  const Bytes moved = EncodeLaterItem(dagger, 96).value();
  Bytes expected(kC2.begin(), kC2.begin() + 21);
  expected[10] = 2;
  expected.insert(expected.end(), {'J', 'M', 0, 0});
  expected.insert(expected.end(), emptyPage.begin(), emptyPage.end() - 2);
  expected.insert(expected.end(), {1, 0});
  expected.insert(expected.end(), moved.begin(), moved.end());
  expected.insert(expected.end(), kC2.begin() + 58, kC2.end());
  EXPECT_EQ(test::ReadFile(d2x), expected);
}

}  // namespace
}  // namespace satchelry
