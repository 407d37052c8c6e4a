#include "editing/positionedit.h"

#include <gtest/gtest.h>

#include "editing/grid.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "platform/faultyfileservice.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

using test::MakeRecord;

class PositionEdit : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;

  // A character whose records are `wanted`; the list begins at offset 22.
  ItemTable Open(const std::vector<test::RecordSpec>& wanted) {
    std::vector<Bytes> records;
    for (const auto& fields : wanted) records.push_back(MakeRecord(fields));
    const std::string path = dir.Path("Char.d2s");
    test::WriteFile(path, test::MakeCharacter(20, static_cast<std::uint8_t>(records.size()), records));
    return OpenCharacter(files, path).value();
  }
  static std::size_t Base(const ItemTable& table, int row) {
    return std::stoul(table.rows[static_cast<std::size_t>(row)].sourceOffset);
  }
};

// The place chosen, and the bytes Accept leaves at offsets 15, 25 and 26 of the record.
TEST_F(PositionEdit, AcceptWritesThePositionByteAndTheContainerWord) {
  const struct {
    Container container;
    GridPlace place;
    std::uint8_t position, wordLow, wordHigh;
  } cases[] = {
      {Container::kStash, {2, 5}, 0x8A, 0x23, 0x00},
      {Container::kInventory, {0, 0}, 0x00, 0x02, 0x00},
      {Container::kInventory, {3, 9}, 0xD2, 0x02, 0x00},
      {Container::kHoradrimCube, {1, 2}, 0x44, 0x95, 0x00},
      {Container::kBelt, {0, 3}, 0x06, 0xF9, 0x07},
  };
  for (const auto& c : cases) {
    ItemTable table = Open({{.position = 0x13, .containerWord = 0x0101}});
    const Bytes before = test::ReadFile(table.state.path);
    auto written = AcceptPosition(files, table, 0, c.place, kKeptLocation, c.container);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_EQ(*written, c.position);
    Bytes expected = before;
    const std::size_t base = Base(table, 0);
    expected[base + 15] = c.position;
    expected[base + 25] = c.wordLow;
    expected[base + 26] = c.wordHigh;
    EXPECT_EQ(test::ReadFile(table.state.path), expected) << ContainerName(c.container);
    EXPECT_EQ(table.state.image, expected);  // what the editor holds follows the write
  }
}

TEST_F(PositionEdit, RestoreReadsContainerPlaceAndSize) {
  const struct {
    const char* what;
    test::RecordSpec fields;
    RestoredPosition expected;
  } cases[] = {
      {"word 0 with 0x41", {.typeWord = 0x0000, .position = 0x41, .containerWord = 0x0000},
       {65, Container::kInventory, {1, 0}, ItemSize{3, 1}}},
      {"word 256", {.typeWord = 0x0080, .position = 0x00, .containerWord = 0x0100},
       {0, Container::kHoradrimCube, {0, 0}, ItemSize{4, 2}}},
      {"bit 0 set", {.position = 0x0B, .containerWord = 0x0023},
       {11, Container::kStash, {0, 5}, ItemSize{2, 1}}},
      {"belt", {.position = 0xC6, .containerWord = 0x07F9},
       {0xC6, Container::kBelt, {3, 3}, ItemSize{2, 1}}},
      {"unknown type", {.typeWord = 0x1690, .position = 0x02, .containerWord = 0x0002},
       {2, Container::kInventory, {0, 1}, std::nullopt}},
  };
  for (const auto& c : cases) {
    const ItemTable table = Open({c.fields});
    auto restored = RestorePosition(files, table, 0);
    ASSERT_TRUE(restored.has_value()) << c.what;
    EXPECT_EQ(restored->positionByte, c.expected.positionByte) << c.what;
    EXPECT_EQ(restored->container, c.expected.container) << c.what;
    EXPECT_EQ(restored->place, c.expected.place) << c.what;
    EXPECT_EQ(restored->size, c.expected.size) << c.what;
  }
  // Accepting a restored place unmoved gives the written values: bit 0 and odd words go.
  ItemTable cube = Open({{.position = 0x0B, .containerWord = 0x0100}});
  const auto restored = RestorePosition(files, cube, 0).value();
  ASSERT_EQ(AcceptPosition(files, cube, 0, restored.place, kKeptLocation, restored.container), 0x0A);
  const Bytes after = test::ReadFile(cube.state.path);
  EXPECT_EQ(after[Base(cube, 0) + 25], 0x95);
  EXPECT_EQ(after[Base(cube, 0) + 26], 0x00);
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
      {"worn in the right hand", 0, "Right hand", kPlaceTaken},
      {"no row chosen", -1, kKeptLocation, "No item is chosen: pick one in the list \"Select item :\" first."},
      {"past the last row", 2, kKeptLocation, "No item is chosen: pick one in the list \"Select item :\" first."},
  };
  for (const auto& c : cases) {
    auto r = AcceptPosition(files, table, c.row, {0, 0}, c.location, Container::kInventory);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message, c.message) << c.what;
    EXPECT_FALSE(RestorePosition(files, table, c.row == 0 ? 5 : c.row).has_value()) << c.what;
  }
  EXPECT_EQ(test::ReadFile(table.state.path), before);

  // A character another program saved meanwhile, and one this editor cannot rewrite.
  test::WriteFile(table.state.path, test::MakeCharacter(20, 0, {}));
  auto changed = AcceptPosition(files, table, 1, {0, 1}, kKeptLocation, Container::kStash);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error().code, ErrorCode::kChangedOnDisk);
  EXPECT_EQ(test::ReadFile(table.state.path), test::MakeCharacter(20, 0, {}));
  table.state.writable = false;
  table.state.readOnlyMessage = "Read only.";
  EXPECT_EQ(AcceptPosition(files, table, 1, {0, 1}, kKeptLocation, Container::kStash).error().message,
            "Read only.");
}

TEST_F(PositionEdit, AnAddedRowIsWrittenInItsItemFileAndNotTheCharacter) {
  ItemTable table = Open({{}});
  const Bytes character = test::ReadFile(table.state.path);
  Bytes source = MakeRecord({.position = 0x00, .containerWord = 0x0002});
  source.push_back(0x00);
  const std::string itemFile = dir.Path("ring.d2i");
  ASSERT_TRUE(WriteItemFile(files, itemFile, source, "Ring").has_value());
  table.rows.push_back({.id = "2", .base = "Ring", .location = kKeptLocation, .fromFile = itemFile});
  ASSERT_EQ(AcceptPosition(files, table, 1, {1, 4}, kKeptLocation, Container::kStash), 0x48);
  Bytes expected = *ItemFileImage(source, "Ring");
  expected[15] = 0x48;
  expected[25] = 0x23;
  EXPECT_EQ(test::ReadFile(itemFile), expected);
  EXPECT_EQ(test::ReadFile(table.state.path), character);
  EXPECT_EQ(RestorePosition(files, table, 1)->place, (GridPlace{1, 4}));

  // Each call Accept makes, failed in turn: the file is as it was, or wholly written.
  FaultyFileService faulty(files);
  ASSERT_TRUE(AcceptPosition(faulty, table, 1, {2, 0}, kKeptLocation, Container::kInventory));
  EXPECT_EQ(faulty.Log(), (std::vector<std::string>{"ReadAll " + itemFile, "ReplaceFile " + itemFile,
                                                    "ReadAll " + itemFile}));
  for (int call = 1; call <= 2; ++call) {
    test::WriteFile(itemFile, expected);
    faulty.FailAt(call);
    ASSERT_FALSE(AcceptPosition(faulty, table, 1, {3, 3}, kKeptLocation, Container::kBelt)) << call;
    EXPECT_EQ(test::ReadFile(itemFile), expected) << call;
  }
  // An item file cut inside its record is refused whole.
  test::WriteFile(itemFile, Bytes(expected.begin(), expected.begin() + 20));
  EXPECT_EQ(AcceptPosition(files, table, 1, {0, 0}, kKeptLocation, Container::kInventory).error().message,
            "\"" + itemFile + "\" holds no whole item record at offset 0, so nothing was written.");
}

TEST_F(PositionEdit, TheCharacterIsWrittenWholeOrNotAtAll) {
  ItemTable table = Open({{}, {}});
  const Bytes before = test::ReadFile(table.state.path);
  FaultyFileService faulty(files);
  for (int call = 1; call <= 2; ++call) {  // the check that it is unchanged, the replace
    faulty.FailAt(call);
    ItemTable probe = table;
    ASSERT_FALSE(AcceptPosition(faulty, probe, 1, {1, 1}, kKeptLocation, Container::kStash)) << call;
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
      {Container::kInventory, {0, 10}, "The item's place (column 10, row 0) is outside the Inventory, which has 10 columns and 4 rows: move it inside and try again."},
      {Container::kStash, {4, 0}, "The item's place (column 0, row 4) is outside the Stash, which has 6 columns and 4 rows: move it inside and try again."},
      {Container::kHoradrimCube, {0, 3}, "The item's place (column 3, row 0) is outside the Horadrim cube, which has 3 columns and 4 rows: move it inside and try again."},
      {Container::kBelt, {-1, 0}, "The item's place (column 0, row -1) is outside the Belt, which has 4 columns and 4 rows: move it inside and try again."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MoveItem(files, table, 0, c.container, c.cell).error().message, c.message);
  }
  EXPECT_EQ(test::ReadFile(table.state.path), before);
  EXPECT_EQ(MoveItem(files, table, 0, Container::kBelt, {3, 3}), 0xC6);
}

// The position page stops at each container's edges; the add window does not stop at all.
TEST(Grid, MovementEdgeRulesOfBothWindows) {
  for (const Container container : {Container::kInventory, Container::kStash, Container::kBelt,
                                    Container::kHoradrimCube}) {
    const unsigned last = GridOf(container).columns - 1;
    GridPlace place{0, 0};
    for (int i = 0; i < 40; ++i) place = MoveOnPage(place, Move::kRight, last);
    EXPECT_EQ(place.column, last) << ContainerName(container);
    for (int i = 0; i < 9; ++i) place = MoveOnPage(place, Move::kDown, last);
    EXPECT_EQ(place.row, 3u);
    EXPECT_EQ(MoveOnPage({0, 0}, Move::kLeft, last), (GridPlace{0, 0}));
    EXPECT_EQ(MoveOnPage({0, 0}, Move::kUp, last), (GridPlace{0, 0}));
  }
  EXPECT_EQ(GridOf(Container::kStash).columns, 6u);
  EXPECT_EQ(GridOf(Container::kBelt).pictureWidth, 123);
  EXPECT_EQ(GridOf(Container::kHoradrimCube).pictureWidth, 94);
  // A place restored past the last column: right does nothing, left walks back.
  EXPECT_EQ(MoveOnPage({0, 12}, Move::kRight, 9), (GridPlace{0, 12}));
  EXPECT_EQ(MoveOnPage({0, 12}, Move::kLeft, 9), (GridPlace{0, 11}));

  Cell cell{0, 0};
  cell = MoveInAddWindow(cell, Move::kUp);
  cell = MoveInAddWindow(cell, Move::kLeft);
  EXPECT_EQ(cell, (Cell{-1, -1}));
  for (int i = 0; i < 12; ++i) cell = MoveInAddWindow(cell, Move::kRight);
  EXPECT_EQ(cell, (Cell{-1, 11}));
  EXPECT_FALSE(CheckInsideGrid(Container::kInventory, cell).has_value());
  EXPECT_TRUE(CheckInsideGrid(Container::kInventory, {3, 9}).has_value());
  EXPECT_FALSE(CheckInsideGrid(Container::kStash, {0, 6}).has_value());
}

TEST_F(PositionEdit, TakenCellsAreReadFromTheRecordsByContainer) {
  ItemTable table = Open({{.location = 0x00, .typeWord = 0x0080, .position = 0x42, .containerWord = 0x0002},
                          {.location = 0x00, .typeWord = 0x1690, .position = 0x8A, .containerWord = 0x0023},
                          {.location = 0x04, .position = 0x00, .containerWord = 0x0002},
                          {.location = 0x00, .position = 0x00, .containerWord = 0x0002}});
  FaultyFileService counted(files);
  const CellsByContainer taken = CellsTaken(counted, table, 3);
  EXPECT_EQ(counted.Calls(), 0);  // the character's bytes are held; no file is read
  EXPECT_EQ(taken[0], (std::vector<TakenCells>{{{1, 1}, {4, 2}}}));
  EXPECT_EQ(taken[1], (std::vector<TakenCells>{{{2, 5}, {1, 1}}}));  // unknown type: one cell
  EXPECT_TRUE(taken[2].empty());
  EXPECT_TRUE(taken[3].empty());
}

}  // namespace
}  // namespace satchelry
