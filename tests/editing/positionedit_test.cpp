#include "editing/positionedit.h"

#include <gtest/gtest.h>

#include "editing/grid.h"
#include "items/adding.h"
#include "items/deletion.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "support/faultyfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"

namespace satchelry {
namespace {

using test::MakeRecord;

class PositionEdit : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;

  // A character whose records are `wanted`; the list begins at offset 22.
  ItemTable Open(const std::vector<test::RecordValues>& wanted) {
    std::vector<Bytes> records;
    for (const auto& fields : wanted) records.push_back(MakeRecord(fields));
    const std::string path = dir.Path("Char.d2s");
    test::WriteFile(path,
                    test::MakeCharacter(20, static_cast<std::uint8_t>(records.size()), records));
    return OpenCharacter(files, path).value();
  }
  static std::size_t Base(const ItemTable& table, int row) {
    return std::stoul(TextsOf(table.rows[static_cast<std::size_t>(row)]).sourceOffset);
  }
};

// Accept writes the column, the row and the container code, and keeps every other bit: here
// the top bit of the maximum durability (200) shares byte 15 with the place, and the second
// seed's top bits share byte 25 with the container.
TEST_F(PositionEdit, AcceptWritesTheColumnRowAndContainerCodeOnly) {
  const struct {
    Container container;
    Cell place;
    std::uint8_t code;
    std::uint8_t positionByte;
  } cases[] = {
      {Container::kStash, {2, 5}, 4, 0x8B},     {Container::kInventory, {0, 0}, 0, 0x01},
      {Container::kInventory, {3, 9}, 0, 0xD3}, {Container::kHoradrimCube, {1, 2}, 3, 0x45},
      {Container::kBelt, {0, 3}, 0xFF, 0x07},  // not a game save: no grid of the game's
  };
  for (const auto& c : cases) {
    ItemTable table = Open({{.typeWord = 346 << 4,
                             .maxDurability = 200,
                             .column = 9,
                             .row = 1,
                             .container = 0x20}});  // a potion: one cell
    const Bytes before = test::ReadFile(table.state.path);
    auto written = AcceptPosition(files, table, 0, c.place, Placement::Grid(), c.container);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_EQ(*written, c.positionByte);
    const std::size_t at = Base(table, 0);
    Bytes expected = test::WithBits(before, record::kColumn, c.place.column, at);
    expected = test::WithBits(expected, record::kRow, c.place.row, at);
    expected = test::WithBits(expected, record::kContainerCode, c.code, at);
    EXPECT_EQ(test::ReadFile(table.state.path), expected) << ContainerName(c.container);
    EXPECT_EQ(table.state.image, expected);  // what the editor holds follows the write
    EXPECT_EQ(TextsOf(table.rows[0]).dmax, "200");
  }
}

TEST_F(PositionEdit, RestoreReadsContainerPlaceAndSize) {
  const auto raw = [](std::uint16_t typeWord, std::uint8_t positionByte, std::uint16_t word) {
    Bytes r =
        test::WithBits(MakeRecord({.typeWord = typeWord}), record::kPositionByte, positionByte);
    return test::WithBits(r, record::kContainerWord, word);
  };
  const struct {
    const char* what;
    Bytes record;
    RestoredPosition expected;
  } cases[] = {
      {"word 0 with 0x41",
       raw(0x0000, 0x41, 0x0000),
       {65, Container::kInventory, {1, 0}, ItemSize{3, 1}}},
      {"word 256",
       raw(0x0080, 0x00, 0x0100),
       {0, Container::kHoradrimCube, {0, 0}, ItemSize{4, 2}}},
      {"bit 0 set", raw(0x0270, 0x0B, 0x0023), {11, Container::kStash, {0, 5}, ItemSize{2, 1}}},
      {"belt", raw(0x0270, 0xC6, 0x07F9), {0xC6, Container::kBelt, {3, 3}, ItemSize{2, 1}}},
      {"the game's cube code",
       raw(0x0270, 0x00, 0x001A),
       {0, Container::kHoradrimCube, {0, 0}, ItemSize{2, 1}}},
      {"unknown type", raw(0x1690, 0x02, 0x0002), {2, Container::kInventory, {0, 1}, std::nullopt}},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Path("Char.d2s");
    test::WriteFile(path, test::MakeCharacter(20, 1, {c.record}));
    const ItemTable table = OpenCharacter(files, path).value();
    auto restored = RestorePosition(table, 0);
    ASSERT_TRUE(restored.has_value()) << c.what;
    EXPECT_EQ(restored->positionByte, c.expected.positionByte) << c.what;
    EXPECT_EQ(restored->container, c.expected.container) << c.what;
    EXPECT_EQ(restored->place, c.expected.place) << c.what;
    EXPECT_EQ(restored->size, c.expected.size) << c.what;
  }
}

// A place accepted as it was restored: in a game save nothing changes and nothing is written;
// an older word the game does not write becomes the code of the container it named.
TEST_F(PositionEdit, AcceptingTheRestoredPlaceChangesOnlyWhatWasNotTheGamesCode) {
  const Bytes save = test::GameSave({test::kGameRecords27[4].bytes, test::kGameRecords27[3].bytes});
  const std::string path = dir.Path("Barbariana.d2s");
  test::WriteFile(path, save);
  ItemTable table = OpenCharacter(files, path).value();
  FaultyFileService counted(files);
  for (int row = 0; row < 2; ++row) {
    const auto restored = RestorePosition(table, row).value();
    ASSERT_TRUE(
        AcceptPosition(counted, table, row, restored.place, Placement::Grid(), restored.container));
  }
  EXPECT_EQ(test::ReadFile(path), save);
  EXPECT_EQ(counted.Log(), (std::vector<std::string>{"ReadAll " + path, "ReadAll " + path}));

  test::WriteFile(
      path,
      test::MakeCharacter(20, 1, {test::WithBits(MakeRecord({}), record::kContainerWord, 0x0100)}));
  ItemTable cube = OpenCharacter(files, path).value();
  const auto restored = RestorePosition(cube, 0).value();
  ASSERT_EQ(restored.container, Container::kHoradrimCube);
  ASSERT_TRUE(
      AcceptPosition(files, cube, 0, restored.place, Placement::Grid(), restored.container));
  const Bytes after = test::ReadFile(path);
  EXPECT_EQ(after[Base(cube, 0) + 25], 0x18);  // code 3, bits 200 to 202 kept
  EXPECT_EQ(after[Base(cube, 0) + 26], 0x00);
}

// The Scale Mail of Barbariana.d2s (3 x 2), moved from the Stash to the Inventory and within
// the Stash.
TEST_F(PositionEdit, TheGamesScaleMailMovesBitForBit) {
  const Bytes v5 = test::kGameRecords27[4].bytes;
  const struct {
    Container container;
    Cell cell;
    Bytes after;
  } cases[] = {
      {Container::kInventory, {1, 5}, {0x4a, 0x4d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x1e, 0xb0,
                                       0x0b, 0x0e, 0x00, 0x00, 0x68, 0x69, 0x4b, 0xa8, 0x40,
                                       0x02, 0xe3, 0x4a, 0xa1, 0xde, 0xe8, 0x3b, 0x03, 0x00}},
      {Container::kStash, {1, 3}, {0x4a, 0x4d, 0x10, 0x00, 0x00, 0x00, 0x00, 0x1e, 0xb0,
                                   0x0b, 0x0e, 0x00, 0x00, 0x68, 0x69, 0x47, 0xa8, 0x40,
                                   0x02, 0xe3, 0x4a, 0xa1, 0xde, 0xe8, 0x3b, 0x23, 0x00}},
  };
  for (const auto& c : cases) {
    const Bytes save = test::GameSave({v5});
    const std::string path = dir.Path("Barbariana.d2s");
    test::WriteFile(path, save);
    ItemTable table = OpenCharacter(files, path).value();
    ASSERT_TRUE(MoveItem(files, table, 0, c.container, c.cell).has_value());
    Bytes expected = save;
    std::copy(c.after.begin(), c.after.end(), expected.begin() + test::kGameFirstRecord);
    EXPECT_EQ(test::ReadFile(path), expected) << ContainerName(c.container);
    EXPECT_EQ(TextsOf(OpenCharacter(files, path)->rows[0]).dmax, "180");
  }
}

// In a game save a move into the Belt is refused: what the game needs there is not known.
TEST_F(PositionEdit, AMoveIntoTheBeltOfAGameSaveIsRefused) {
  const Bytes save = test::GameSave({test::kGameRecords27[3].bytes});
  const std::string path = dir.Path("Barbariana.d2s");
  test::WriteFile(path, save);
  ItemTable table = OpenCharacter(files, path).value();
  const std::string message =
      "This editor does not move items into the Belt of a game save: how the game stores an "
      "item in its belt is not known well enough to write it safely. Nothing was written.";
  EXPECT_EQ(
      AcceptPosition(files, table, 0, {0, 0}, Placement::Grid(), Container::kBelt).error().message,
      message);
  EXPECT_EQ(MoveItem(files, table, 0, Container::kBelt, {0, 1}).error().message, message);
  EXPECT_EQ(test::ReadFile(path), save);
}

// In a game save the Horadrim cube takes items only when the character owns a cube, and never
// the cube itself.
TEST_F(PositionEdit, TheCubeOfAGameSaveTakesItemsOnlyWhenTheCharacterOwnsOne) {
  const std::string path = dir.Path("Barbariana.d2s");
  const Bytes without = test::GameSave({test::kGameRecords27[3].bytes});
  test::WriteFile(path, without);
  ItemTable table = OpenCharacter(files, path).value();
  const std::string message =
      "This character has no Horadric cube among its items, so nothing "
      "can be put into one. Nothing was written.";
  EXPECT_EQ(MoveItem(files, table, 0, Container::kHoradrimCube, {1, 1}).error().message, message);
  EXPECT_EQ(AcceptPosition(files, table, 0, {0, 0}, Placement::Grid(), Container::kHoradrimCube)
                .error()
                .message,
            message);
  EXPECT_EQ(test::ReadFile(path), without);

  // A cube (index 308) in the Stash: now the armour goes in, and only its place changes.
  const Bytes cube =
      test::WithBits(test::WithBits(test::kGameRecords27[4].bytes, record::kTypeIndex, 308),
                     record::kContainerCode, 4);
  const Bytes with = test::GameSave({test::kGameRecords27[3].bytes, cube});
  test::WriteFile(path, with);
  table = OpenCharacter(files, path).value();
  ASSERT_EQ(TextsOf(table.rows[1]).base, "Horadric Cube");
  ASSERT_TRUE(MoveItem(files, table, 0, Container::kHoradrimCube, {0, 1}).has_value());
  Bytes expected = test::WithBits(with, record::kColumn, 1, test::kGameFirstRecord);
  expected = test::WithBits(expected, record::kContainerCode, 3, test::kGameFirstRecord);
  EXPECT_EQ(test::ReadFile(path), expected);
  // The cube itself never goes into the cube, by a move, Accept or a drag's check.
  const std::string intoItself =
      "A Horadric cube cannot be put into a Horadric cube. Nothing was written.";
  EXPECT_EQ(MoveItem(files, table, 1, Container::kHoradrimCube, {0, 0}).error().message,
            intoItself);
  EXPECT_EQ(AcceptPosition(files, table, 1, {0, 0}, Placement::Grid(), Container::kHoradrimCube)
                .error()
                .message,
            intoItself);
  EXPECT_EQ(CheckMoveTo(table, 1, Container::kHoradrimCube, {0, 0}).error().message, intoItself);
  EXPECT_EQ(test::ReadFile(path), expected);
  // Files that are no game save keep their plain rule.
  ItemTable plain = Open({{}});
  EXPECT_TRUE(MoveItem(files, plain, 0, Container::kHoradrimCube, {0, 0}).has_value());
}

TEST_F(PositionEdit, RefusalsWriteNothing) {
  ItemTable table = Open({{.location = 0x05}, {.location = 0x00}});
  const Bytes before = test::ReadFile(table.state.path);
  const struct {
    const char* what;
    int row;
    std::string location;
    std::string message;
  } cases[] = {
      {"worn in the right hand", 0, "Right hand",
       "Item 0 (Dagger) is worn (Right hand): only items kept in the Inventory/Stash or the "
       "potion belt are moved. Nothing was written."},
      {"no row chosen", -1, kKeptLocation,
       "No item is chosen: pick one in the list \"Select item :\" first."},
      {"past the last row", 2, kKeptLocation,
       "No item is chosen: pick one in the list \"Select item :\" first."},
  };
  for (const auto& c : cases) {
    auto r = AcceptPosition(files, table, c.row, {0, 0}, PlacementNamed(c.location),
                            Container::kInventory);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message, c.message) << c.what;
    EXPECT_FALSE(RestorePosition(table, c.row == 0 ? 5 : c.row).has_value()) << c.what;
  }
  EXPECT_EQ(test::ReadFile(table.state.path), before);
  // With no character open there is nothing to pick, and the message says why.
  ItemTable none;
  EXPECT_EQ(AcceptPosition(files, none, -1, {0, 0}, Placement::Grid(), Container::kInventory)
                .error()
                .message,
            "No character is open: open one with File > \"Open character\" first.");

  // A character another program saved meanwhile, and one this editor cannot rewrite.
  test::WriteFile(table.state.path, test::MakeCharacter(20, 0, {}));
  auto changed = AcceptPosition(files, table, 1, {0, 1}, Placement::Grid(), Container::kStash);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error().code, ErrorCode::kChangedOnDisk);
  EXPECT_EQ(test::ReadFile(table.state.path), test::MakeCharacter(20, 0, {}));
  table.state.writable = false;
  table.state.readOnlyMessage = "Read only.";
  EXPECT_EQ(
      AcceptPosition(files, table, 1, {0, 1}, Placement::Grid(), Container::kStash).error().message,
      "Read only.");
}

TEST_F(PositionEdit, AnAddedRowIsWrittenInItsItemFileAndNotTheCharacter) {
  ItemTable table = Open({{}});
  const Bytes character = test::ReadFile(table.state.path);
  Bytes source = MakeRecord({});
  source.push_back(0x00);
  const std::string itemFile = dir.Path("ring.d2i");
  ASSERT_TRUE(WriteItemFile(files, itemFile, source, "Ring").has_value());
  ASSERT_TRUE(AddItemFromFile(files, table, itemFile).has_value());
  ASSERT_EQ(AcceptPosition(files, table, 1, {1, 4}, Placement::Grid(), Container::kStash), 0x48);
  Bytes expected = test::WithBits(*ItemFileImage(source, "Ring"), record::kColumn, 4);
  expected = test::WithBits(expected, record::kRow, 1);
  expected = test::WithBits(expected, record::kContainerCode, 4);
  EXPECT_EQ(test::ReadFile(itemFile), expected);
  EXPECT_EQ(test::ReadFile(table.state.path), character);
  EXPECT_EQ(RestorePosition(table, 1)->place, (Cell{1, 4}));

  // Each call Accept makes, failed in turn: the file is as it was, or wholly written.
  FaultyFileService faulty(files);
  ASSERT_TRUE(AcceptPosition(faulty, table, 1, {2, 0}, Placement::Grid(), Container::kInventory));
  EXPECT_EQ(faulty.Log(),
            (std::vector<std::string>{"ReadAll " + itemFile, "ReplaceFile " + itemFile,
                                      "ReadAll " + itemFile}));
  for (int call = 1; call <= 2; ++call) {
    test::WriteFile(itemFile, expected);
    faulty.FailAt(call);
    ASSERT_FALSE(AcceptPosition(faulty, table, 1, {3, 3}, Placement::Grid(), Container::kBelt))
        << call;
    EXPECT_EQ(test::ReadFile(itemFile), expected) << call;
  }
  // An item file cut inside its record is refused whole.
  test::WriteFile(itemFile, Bytes(expected.begin(), expected.begin() + 20));
  EXPECT_EQ(
      AcceptPosition(files, table, 1, {0, 3}, Placement::Grid(), Container::kStash).error().message,
      "\"" + itemFile + "\" holds no whole item record at offset 0, so nothing was written.");
}

TEST_F(PositionEdit, TheCharacterIsWrittenWholeOrNotAtAll) {
  ItemTable table = Open({{}, {}});
  const Bytes before = test::ReadFile(table.state.path);
  FaultyFileService faulty(files);
  for (int call = 1; call <= 2; ++call) {  // the check that it is unchanged, the replace
    faulty.FailAt(call);
    ItemTable probe = table;
    ASSERT_FALSE(AcceptPosition(faulty, probe, 1, {1, 1}, Placement::Grid(), Container::kStash))
        << call;
    EXPECT_EQ(test::ReadFile(table.state.path), before) << call;
    EXPECT_EQ(probe.state.image, before) << call;
  }
}

TEST_F(PositionEdit, MoveRefusesAPlaceOutsideTheGrid) {
  ItemTable table = Open({{}});
  const Bytes before = test::ReadFile(table.state.path);
  const struct {
    Container container;
    Cell cell;
    std::string message;
  } cases[] = {
      {Container::kInventory,
       {0, 10},
       "The item's place (column 10, row 0) is outside the Inventory, which has 10 columns and 4 "
       "rows: move it inside and try again."},
      {Container::kStash,
       {4, 0},
       "The item's place (column 0, row 4) is outside the Stash, which has 6 columns and 4 rows: "
       "move it inside and try again."},
      {Container::kHoradrimCube,
       {0, 3},
       "The item's place (column 3, row 0) is outside the Horadrim cube, which has 3 columns and 4 "
       "rows: move it inside and try again."},
      {Container::kBelt,
       {-1, 0},
       "The item's place (column 0, row -1) is outside the Belt, which has 4 columns and 4 rows: "
       "move it inside and try again."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MoveItem(files, table, 0, c.container, c.cell).error().message, c.message);
  }
  EXPECT_EQ(test::ReadFile(table.state.path), before);
  EXPECT_EQ(MoveItem(files, table, 0, Container::kBelt, {2, 3}), 0x86);
}

// One rule for every place in the Inventory/Stash: the item lies wholly inside the grid, and
// on no cell another item of that container takes. Accept and the command line's move refuse
// alike and write nothing; the item's own cells do not count against it.
TEST_F(PositionEdit, APlaceMustLieInsideTheGridAndOnFreeCells) {
  ItemTable table = Open({{.typeWord = 191 << 4, .column = 0, .row = 0},  // Plate Mail, 3 x 2
                          {.typeWord = 346 << 4, .column = 4, .row = 1},  // a potion
                          {.typeWord = 346 << 4, .column = 0, .row = 0, .container = 4},
                          {.location = 0x03, .typeWord = 191 << 4}});  // worn: no cells
  const Bytes before = test::ReadFile(table.state.path);
  const std::string inventory =
      " of the Inventory, which has 10 columns and 4 rows: move it inside and try again.";
  const struct {
    Container container;
    Cell cell;
    std::string message;  // empty: written
  } cases[] = {
      {Container::kInventory,
       {3, 9},
       "The item, 2 cells wide and 3 high, does not fit at column 9, row 3" + inventory},
      {Container::kInventory,
       {0, 12},
       "The item's place (column 12, row 0) is outside the Inventory, which has 10 columns and 4 "
       "rows: move it inside and try again."},
      {Container::kInventory,
       {0, 3},
       "Item 1 (Minor Healing Potion) already lies in the Inventory where this item would go: "
       "choose a place whose cells are free and try again."},
      {Container::kInventory,
       {1, 4},
       "Item 1 (Minor Healing Potion) already lies in the Inventory where this item would go: "
       "choose a place whose cells are free and try again."},
      {Container::kStash,
       {0, 0},
       "Item 2 (Minor Healing Potion) already lies in the Stash where this item would go: choose a "
       "place whose cells are free and try again."},
  };
  for (const auto& c : cases) {
    const auto moved = MoveItem(files, table, 0, c.container, c.cell);
    ASSERT_FALSE(moved.has_value()) << c.message;
    EXPECT_EQ(moved.error().message, c.message);
    const auto accepted = AcceptPosition(files, table, 0, c.cell, Placement::Grid(), c.container);
    ASSERT_FALSE(accepted.has_value());
    EXPECT_EQ(accepted.error().message, c.message);
    EXPECT_EQ(test::ReadFile(table.state.path), before);
  }
  // Its own cells, and cells next to the potion's, are free.
  EXPECT_TRUE(MoveItem(files, table, 0, Container::kInventory, {1, 0}).has_value());
  EXPECT_TRUE(MoveItem(files, table, 0, Container::kInventory, {1, 2}).has_value());
  EXPECT_TRUE(MoveItem(files, table, 0, Container::kStash, {1, 1}).has_value());
}

// Both windows' buttons stop where the item's far edge meets the grid's edge.
TEST(Grid, MovementStopsWhereTheItemsFarEdgeMeetsTheGridsEdge) {
  for (const Container container :
       {Container::kInventory, Container::kStash, Container::kBelt, Container::kHoradrimCube}) {
    const ContainerGrid grid = GridOf(container);
    for (const ItemSize size : {ItemSize{1, 1}, ItemSize{3, 2}, ItemSize{4, 1}}) {
      Cell cell{0, 0};
      for (int i = 0; i < 40; ++i) cell = MoveWithinGrid(cell, Move::kRight, container, size);
      for (int i = 0; i < 9; ++i) cell = MoveWithinGrid(cell, Move::kDown, container, size);
      EXPECT_EQ(cell, (Cell{static_cast<int>(grid.rows - size.height),
                            static_cast<int>(grid.columns - size.width)}))
          << ContainerName(container) << " " << size.height << "x" << size.width;
      EXPECT_TRUE(CheckInsideGrid(container, cell, size).has_value());
      EXPECT_EQ(MoveWithinGrid({0, 0}, Move::kLeft, container, size), (Cell{0, 0}));
      EXPECT_EQ(MoveWithinGrid({0, 0}, Move::kUp, container, size), (Cell{0, 0}));
    }
  }
  EXPECT_EQ(GridOf(Container::kStash).columns, 6u);
  EXPECT_EQ(GridOf(Container::kBelt).pictureWidth, 123);
  EXPECT_EQ(GridOf(Container::kHoradrimCube).pictureWidth, 94);
  // A place a record holds past the last column: right does nothing, left walks back.
  EXPECT_EQ(MoveWithinGrid({0, 12}, Move::kRight, Container::kInventory, {1, 1}), (Cell{0, 12}));
  EXPECT_EQ(MoveWithinGrid({0, 12}, Move::kLeft, Container::kInventory, {1, 1}), (Cell{0, 11}));
}

TEST(Grid, EveryCellTheItemCoversMustLieInsideTheGrid) {
  const std::string inventory =
      " of the Inventory, which has 10 columns and 4 rows: move it inside and try again.";
  const struct {
    Container container;
    Cell cell;
    ItemSize size;
    std::string message;  // empty: inside
  } cases[] = {
      {Container::kInventory, {3, 9}, {1, 1}, ""},
      {Container::kInventory, {1, 8}, {3, 2}, ""},
      {Container::kInventory,
       {3, 9},
       {3, 2},
       "The item, 2 cells wide and 3 high, does not fit at column 9, row 3" + inventory},
      {Container::kInventory,
       {2, 0},
       {3, 1},
       "The item, 1 cell wide and 3 high, does not fit at column 0, row 2" + inventory},
      {Container::kInventory,
       {0, 10},
       {1, 1},
       "The item's place (column 10, row 0) is outside the Inventory, which has 10 columns and 4 "
       "rows: move it inside and try again."},
      {Container::kInventory,
       {-1, 0},
       {1, 1},
       "The item's place (column 0, row -1) is outside the Inventory, which has 10 columns and 4 "
       "rows: move it inside and try again."},
      {Container::kStash,
       {0, 5},
       {2, 2},
       "The item, 2 cells wide and 2 high, does not fit at column 5, row 0 of the Stash, which has "
       "6 columns and 4 rows: move it inside and try again."},
      {Container::kHoradrimCube, {0, 1}, {4, 2}, ""},
  };
  for (const auto& c : cases) {
    const auto r = CheckInsideGrid(c.container, c.cell, c.size);
    EXPECT_EQ(r ? "" : r.error().message, c.message);
  }
}

TEST_F(PositionEdit, TakenCellsAreReadFromTheRecordsByContainer) {
  ItemTable table = Open({{.typeWord = 0x0080, .column = 1, .row = 1},
                          {.typeWord = 0x1690, .column = 5, .row = 2, .container = 4},
                          {.location = 0x04},
                          {}});
  const CellsByContainer taken = CellsTaken(table, 3);
  EXPECT_EQ(taken[0], (std::vector<TakenCells>{{{1, 1}, {4, 2}, "0", "Great Axe"}}));
  EXPECT_EQ(taken[1],
            (std::vector<TakenCells>{{{2, 5}, {1, 1}, "1", ""}}));  // unknown type: one cell
  EXPECT_TRUE(taken[2].empty());
  EXPECT_TRUE(taken[3].empty());
}

// A body location is taken by an item worn there, read from its worn-slot bits: in a 1.04 save
// a potion in the belt (Location "Belt") does not take the worn waist, a sash worn does.
TEST_F(PositionEdit, ABodyLocationIsTakenOnlyByAnItemWornThere) {
  const std::string path = dir.Path("Bow.d2s");
  test::WriteFile(path,
                  test::GameSave({test::kGameRecords104[1].bytes, test::kGameRecords104[4].bytes}));
  const ItemTable belt = OpenCharacter(files, path).value();
  ASSERT_EQ(TextsOf(belt.rows[1]).location, "Belt");
  EXPECT_TRUE(CheckPlaceFree(belt, PlacementNamed("Belt")).has_value());
  EXPECT_EQ(CheckPlaceFree(belt, PlacementNamed("Right hand")).error().message, kPlaceTaken);
  EXPECT_TRUE(CheckPlaceFree(belt, PlacementNamed("Left hand")).has_value());
  const ItemTable sash = Open({{.location = 0x08, .typeWord = 213 << 4}, {.typeWord = 346 << 4}});
  EXPECT_EQ(CheckPlaceFree(sash, PlacementNamed("Belt")).error().message, kPlaceTaken);
  EXPECT_TRUE(CheckPlaceFree(sash, Placement::Grid()).has_value());
}

// A move is written into the file at once, while a delete waits for the save: the cells of an
// item deleted and not yet saved are still taken in the file, for `move` and Accept alike.
TEST_F(PositionEdit, TheCellsOfAnItemDeletedButNotSavedAreStillTaken) {
  ItemTable table = Open({{.typeWord = 346 << 4, .column = 0, .row = 0},  // a potion at 0,0
                          {.typeWord = 39 << 4, .column = 3, .row = 0},   // a dagger, 1 x 2, at 3,0
                          {.typeWord = 346 << 4, .column = 9, .row = 3}});
  const Bytes before = test::ReadFile(table.state.path);
  ASSERT_TRUE(DeleteSelectedItem(table, 0).has_value());
  const std::string refused =
      "Save the character first: item 0 was deleted from the table but is still in the file at "
      "these cells.";
  EXPECT_EQ(MoveItem(files, table, 0, Container::kInventory, {0, 0}).error().message, refused);
  EXPECT_EQ(AcceptPosition(files, table, 1, {0, 0}, Placement::Grid(), Container::kInventory)
                .error()
                .message,
            refused);
  EXPECT_EQ(CheckMoveTo(table, 0, Container::kInventory, {0, 0}).error().message, refused);
  EXPECT_EQ(test::ReadFile(table.state.path), before);
  // Beside it, and in another container, the cells are free.
  EXPECT_TRUE(MoveItem(files, table, 0, Container::kInventory, {0, 1}).has_value());
  EXPECT_TRUE(MoveItem(files, table, 1, Container::kStash, {0, 0}).has_value());
  // Once saved, the file no longer holds it.
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  EXPECT_TRUE(MoveItem(files, table, 0, Container::kInventory, {0, 0}).has_value());
}

// A row added from an item file and not yet saved moves in the table alone where the caller
// says so: no file is written, and the save writes the place it was given.
TEST_F(PositionEdit, AnAddedRowMovedInTheTableOnlyKeepsItsPlaceAtSave) {
  ItemTable table = Open({{.typeWord = 346 << 4}});
  Bytes source = MakeRecord({.typeWord = 346 << 4});
  source.push_back(0x00);
  const std::string itemFile = dir.Path("potion.d2i");
  ASSERT_TRUE(WriteItemFile(files, itemFile, source, "Potion").has_value());
  const Bytes file = test::ReadFile(itemFile);
  const Bytes character = test::ReadFile(table.state.path);
  ASSERT_TRUE(AddItemFromFile(files, table, itemFile).has_value());
  ASSERT_FALSE(table.rows[1].placed);
  ASSERT_EQ(MoveItem(files, table, 1, Container::kStash, {2, 3}, ItemFileWrite::kLeave),
            64 * 2 + 2 * 3);
  EXPECT_EQ(test::ReadFile(itemFile), file);
  EXPECT_EQ(test::ReadFile(table.state.path), character);
  EXPECT_TRUE(table.rows[1].placed);
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  const ItemTable saved = OpenCharacter(files, table.state.path).value();
  EXPECT_EQ(RestorePosition(saved, 1)->container, Container::kStash);
  EXPECT_EQ(RestorePosition(saved, 1)->place, (Cell{2, 3}));
}

}  // namespace
}  // namespace satchelry
