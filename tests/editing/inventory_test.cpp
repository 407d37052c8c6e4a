// Where a picture of the whole character puts each item: every record kind, every container,
// worn slots, sockets, and the places a picture must mark as broken.

#include "editing/inventory.h"

#include <gtest/gtest.h>

#include "editing/positionedit.h"
#include "model/nametables.h"
#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"

namespace satchelry {
namespace {

using test::kGameRecords104;
using test::kGameRecords27;

}  // namespace

// Stays outside the unnamed namespace, which is closed above and reopened below: googletest finds
// PrintTo by argument-dependent lookup in DrawnItem's own namespace, and that lookup does not see
// into an unnamed one. Enums are cast to int so they print as numbers, and an item without a slot
// prints an empty name.
void PrintTo(const DrawnItem& d, std::ostream* out) {
  *out << "{row " << d.row << ", place " << static_cast<int>(d.place) << ", container "
       << static_cast<int>(d.container) << ", cell " << d.cell.row << "/" << d.cell.column
       << ", size " << d.size.height << "x" << d.size.width << ", slot \""
       << (d.slot ? WornSlotName(*d.slot) : "") << "\", parent " << d.parentRow
       << (d.outside ? ", outside" : "") << (d.overlaps ? ", overlaps" : "") << "}";
}

namespace {

// Turns a record's container code into the container expected in the picture. A code not listed
// falls through to the Inventory without an error, so a record with a new code needs its own case
// here or the expectation will be wrong.
Container OfCode(std::uint8_t code) {
  switch (code) {
    case 4:
      return Container::kStash;
    case 3:
      return Container::kHoradrimCube;
    case 0xFF:
      return Container::kBelt;  // no grid: the potion belt
    default:
      return Container::kInventory;
  }
}

// A failed parse is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The test then goes on with an empty table, so callers check the number of rows before
// they index.
ItemTable Open(const Bytes& image) {
  auto table = ParseCharacter("Hero.d2s", image);
  EXPECT_TRUE(table.has_value());
  return table.value_or(ItemTable{});
}

// The records the game wrote (V1 to V12), each where the game shows it: a grid's cell, or a
// worn slot, with its type's size.
TEST(InventoryLayout, TheGamesRecordsLieWhereTheGameShowsThem) {
  // Both vectors grow in step, one entry per record, so the size of expected before each push is
  // the row the record will get.
  std::vector<Bytes> records;
  std::vector<DrawnItem> expected;
  for (const auto& r : kGameRecords27) {
    records.push_back(r.bytes);
    // The expected size comes from the type tables, not from the record. The result is
    // dereferenced unchecked, so each fixture's type must have a size.
    DrawnItem item{.row = static_cast<int>(expected.size()), .size = *ItemSizeAt(r.typeIndex)};
    if (r.location == kKeptLocation) {
      item.place = DrawnPlace::kGrid;
      item.container = OfCode(r.container);
      item.cell = {r.row, r.column};
    } else {
      item.place = DrawnPlace::kWorn;
      item.slot = WornSlotNamed(r.location);
    }
    expected.push_back(item);
  }
  // These records name their type by code, which is first looked up as a type index. The row
  // numbers run on from the first set because expected is not cleared.
  for (const auto& r : kGameRecords104) {
    records.push_back(r.bytes);
    DrawnItem item{.row = static_cast<int>(expected.size()),
                   .size = *ItemSizeAt(*ItemTypeIndexOfCode(r.code))};
    // "Belt" has to be caught here, before the else branch takes the location for a worn slot's
    // name. Its container is set directly and the record's own container code is not read.
    if (r.location == kKeptLocation || r.location == "Belt") {
      item.place = DrawnPlace::kGrid;
      item.container = r.location == "Belt" ? Container::kBelt : OfCode(r.container);
      item.cell = {r.row, r.column};
    } else {
      item.place = DrawnPlace::kWorn;
      item.slot = WornSlotNamed(r.location);
    }
    expected.push_back(item);
  }
  const auto drawn = InventoryLayout(Open(test::GameSave(records)));
  ASSERT_EQ(drawn.size(), expected.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    // Works on a copy so that only the overlap flag is taken from the result. This test therefore
    // proves nothing about overlaps, which the next test covers; the other fields are still
    // compared.
    DrawnItem want = expected[i];
    want.overlaps = drawn[i].overlaps;  // the real saves' items come from several characters
    EXPECT_EQ(drawn[i], want) << (i < std::size(kGameRecords27)
                                      ? kGameRecords27[i].name
                                      : kGameRecords104[i - std::size(kGameRecords27)].name);
  }
}

// Every container, an item partly outside its grid, two on one cell, a gem in a socket.
TEST(InventoryLayout, EveryContainerAndTheBrokenPlaces) {
  // Records are made in table order, so each case's row is its index here. The type index sits
  // above the low four bits of typeWord: 39 << 4 is 624. The sword, two wide at column 5, covers
  // columns 5 and 6, and 6 is outside the Stash. It also covers rows 0 to 2, so the potion at row
  // 1, column 5 marks both as overlapping. The two helms share a slot and are both marked although
  // other rows lie between them. The belt container and the worn belt slot are separate places, so
  // potion and sash do not clash.
  const struct {
    const char* what;
    test::RecordValues values;
    DrawnItem drawn;
  } cases[] = {
      {"a dagger in the Inventory's last column",
       {.typeWord = 39 << 4, .column = 9, .row = 2},
       {.row = 0, .place = DrawnPlace::kGrid, .cell = {2, 9}, .size = {2, 1}}},
      {"a plate mail in the Stash's last rows",
       {.typeWord = 191 << 4, .column = 2, .row = 1, .container = 4},
       {.row = 1,
        .place = DrawnPlace::kGrid,
        .container = Container::kStash,
        .cell = {1, 2},
        .size = {3, 2}}},
      {"a ring in the cube",
       {.typeWord = 281 << 4, .column = 2, .row = 3, .container = 3},
       {.row = 2,
        .place = DrawnPlace::kGrid,
        .container = Container::kHoradrimCube,
        .cell = {3, 2},
        .size = {1, 1}}},
      {"a long sword one column past the Stash",
       {.typeWord = 31 << 4, .column = 5, .row = 0, .container = 4},
       {.row = 3,
        .place = DrawnPlace::kGrid,
        .container = Container::kStash,
        .cell = {0, 5},
        .size = {3, 2},
        .outside = true,
        .overlaps = true}},
      {"a potion on the sword",
       {.typeWord = 346 << 4, .column = 5, .row = 1, .container = 4},
       {.row = 4,
        .place = DrawnPlace::kGrid,
        .container = Container::kStash,
        .cell = {1, 5},
        .size = {1, 1},
        .overlaps = true}},
      {"a helm worn",
       {.location = 0x0C, .typeWord = 177 << 4},
       {.row = 5,
        .place = DrawnPlace::kWorn,
        .size = {2, 2},
        .slot = WornSlot::kHead,
        .overlaps = true}},
      {"a potion in the belt",
       {.typeWord = 346 << 4, .column = 3, .container = 0xFF},
       {.row = 6,
        .place = DrawnPlace::kGrid,
        .container = Container::kBelt,
        .cell = {0, 3},
        .size = {1, 1}}},
      {"a sash worn",
       {.location = 0x08, .typeWord = 213 << 4},
       {.row = 7, .place = DrawnPlace::kWorn, .size = {1, 2}, .slot = WornSlot::kBelt}},
      {"boots worn",
       {.location = 0x09, .typeWord = 208 << 4},
       {.row = 8, .place = DrawnPlace::kWorn, .size = {2, 2}, .slot = WornSlot::kFoot}},
      {"a second helm on the head",
       {.location = 0x0C, .typeWord = 178 << 4},
       {.row = 9,
        .place = DrawnPlace::kWorn,
        .size = {2, 2},
        .slot = WornSlot::kHead,
        .overlaps = true}},
  };
  std::vector<Bytes> records;
  for (const auto& c : cases) records.push_back(test::MakeRecord(c.values));
  const auto drawn = InventoryLayout(
      Open(test::MakeCharacter(40, static_cast<std::uint8_t>(records.size()), records)));
  // Must stop the test on a mismatch, because the loop indexes cases by the drawn row.
  ASSERT_EQ(drawn.size(), std::size(cases));
  for (std::size_t i = 0; i < drawn.size(); ++i)
    EXPECT_EQ(drawn[i], cases[i].drawn) << cases[i].what;

  // Gems in an amulet's sockets lie on their parent, not in a grid.
  Bytes amulet = test::WithBits(kGameRecords104[0].bytes, {95, 3}, 2);
  amulet = test::WithBits(amulet, record::kSocketed, 1);
  // The three letters are packed with the first in the lowest byte, giving 0x766367 for the 24
  // bits.
  const Bytes gem = test::WithBits(
      test::WithBits(kGameRecords104[3].bytes, {82, 24}, 'g' | ('c' << 8) | ('v' << 16)), {64, 1},
      1);
  // Three records go in, but the list's 16-bit field is set to 1, for the amulet alone. The gems
  // must still come out as rows of their own, right after it.
  const auto set = InventoryLayout(
      Open(test::WithBits(test::GameSave({amulet, gem, gem}), {0, 16}, 1, test::kGameListOffset)));
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0].place, DrawnPlace::kGrid);
  // Both gems point to row 0, so the second one's parent is the amulet and not the gem before it.
  for (const int i : {1, 2}) {
    EXPECT_EQ(set[static_cast<std::size_t>(i)].place, DrawnPlace::kSocket) << i;
    EXPECT_EQ(set[static_cast<std::size_t>(i)].parentRow, 0) << i;
  }
}

// A drag's outline is green exactly where a move would be written.
TEST(CheckMoveTo, AllowsWhatAMoveWritesAndNothingElse) {
  const Bytes image =
      test::MakeCharacter(40, 3,
                          {test::MakeRecord({.typeWord = 191 << 4, .container = 4}),
                           test::MakeRecord({.typeWord = 281 << 4, .column = 3, .container = 4}),
                           test::MakeRecord({.location = 0x0C, .typeWord = 177 << 4})});
  // Const, and shared by the cases below: an allowed move is not carried out, so each case is
  // judged against the same starting places.
  const ItemTable table = Open(image);
  // Cells are given as row, then column, while the messages name the column first. The plate mail
  // is 2 wide and 3 high: from row 1 it ends on the Stash's last row, 3, and from row 2 it would
  // need row 4. At row 0, column 2 it covers columns 2 and 3 and so meets the ring at column 3.
  const struct {
    int row;
    Container container;
    Cell cell;
    const char* refusal;  // none where the move is allowed
  } cases[] = {
      {0, Container::kStash, {1, 4}, nullptr},
      {0,
       Container::kStash,
       {2, 4},
       "The item, 2 cells wide and 3 high, does not fit at column 4, row 2"},
      {0, Container::kStash, {0, 2}, "Item 1 (Ring) already lies in the Stash"},
      {0, Container::kInventory, {1, 8}, nullptr},
      {1, Container::kStash, {0, 0}, "Item 0 (Plate Mail) already lies in the Stash"},
      {1, Container::kBelt, {0, 3}, nullptr},  // no game save: the belt takes it
      {1, Container::kStash, {-1, 0}, "The item's place (column 0, row -1) is outside the Stash"},
      {2, Container::kInventory, {0, 0}, "Item 2 (Helm) is worn (Head)"},
  };
  for (const auto& c : cases) {
    const auto allowed = CheckMoveTo(table, c.row, c.container, c.cell);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(allowed.has_value()) << c.row << ": " << allowed.error().message;
    } else {
      ASSERT_FALSE(allowed.has_value()) << c.row << " " << c.refusal;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // and the message may say more after the refusal.
      EXPECT_EQ(allowed.error().message.rfind(c.refusal, 0), 0u) << allowed.error().message;
    }
  }
  // In a game save the belt is refused, as `move` refuses it.
  const ItemTable game = Open(test::GameSave({kGameRecords27[4].bytes}));
  // Compares with the message MoveItem itself gives instead of a fixed text, so the check and the
  // real move cannot drift apart. MoveItem works on its own copy of the table.
  EXPECT_EQ(CheckMoveTo(game, 0, Container::kBelt, {0, 0}).error().message,
            MoveItem(*std::make_unique<SystemFileService>(), *std::make_unique<ItemTable>(game), 0,
                     Container::kBelt, {0, 0})
                .error()
                .message);
}

}  // namespace
}  // namespace satchelry
