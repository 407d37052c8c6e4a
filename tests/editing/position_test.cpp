/*
 * Checks how an item's place is decoded from record bits: which container a raw word or a written
 * code stands for, and whether an item is worn, in a grid or in a socket. The first two tests work
 * on bare values and hand-filled records; the last writes a save, opens it and compares the place
 * of each row.
 */
#include "editing/position.h"

#include <gtest/gtest.h>

#include "model/opencharacter.h"
#include "model/recordfields.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"

namespace satchelry {
namespace {

TEST(Position, ContainerWordsReadByFirstMatchingBound) {
  // The words come in pairs on either side of a bound, 19 and 20, 79 and 80, 1799 and 1800, so a
  // bound moved by one fails.
  const std::pair<std::uint16_t, Container> cases[] = {
      {0, Container::kInventory}, {19, Container::kInventory},    {20, Container::kStash},
      {79, Container::kStash},    {80, Container::kHoradrimCube}, {1799, Container::kHoradrimCube},
      {1800, Container::kBelt},   {65535, Container::kBelt},
  };
  for (const auto& [word, container] : cases) EXPECT_EQ(ContainerFromCode(word), container) << word;
}

// The code written for each container reads back as that container, whatever the bits
// around it hold.
TEST(Position, EveryWrittenContainerCodeReadsBack) {
  const std::pair<Container, std::uint8_t> codes[] = {{Container::kInventory, 0},
                                                      {Container::kStash, 4},
                                                      {Container::kHoradrimCube, 3},
                                                      {Container::kBelt, 0xFF}};
  for (const auto& [container, code] : codes) {
    EXPECT_EQ(ContainerCode(container), code) << ContainerName(container);
    // Filling with all zeros and then all ones shows that neighbouring bits cannot push the
    // container word across a bound.
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      Bytes r(record::kRecordSize, fill);
      ASSERT_TRUE(WriteBits(r, record::kContainerCode, code).has_value());
      const RecordFields fields = ReadRecordFields(r, 0);
      EXPECT_EQ(ContainerOf(*fields.containerCode, *fields.containerWord), container)
          << ContainerName(container) << " fill " << int{fill};
    }
  }
}

// Where a row's item lies, from its bits, on the game's own records: a weapon worn, a potion in
// the belt (the Belt's grid), an amulet in the Stash, a gem in its socket.
TEST(Position, APlaceIsReadFromTheRecordsBits) {
  test::TempDir dir;
  SystemFileService files;
  const std::string path = dir.Path("Bow.d2s");
  Bytes amulet = test::WithBits(test::kGameRecords104[0].bytes, {95, 3}, 1);
  amulet = test::WithBits(amulet, record::kSocketed, 1);
  const Bytes gem = test::WithBits(test::kGameRecords104[3].bytes, {64, 1}, 1);
  // The 16 bits at the list's offset are set to 3 though four records follow, and the table must
  // still have four rows.
  test::WriteFile(path,
                  test::WithBits(test::GameSave({test::kGameRecords104[2].bytes,
                                                 test::kGameRecords104[4].bytes, amulet, gem}),
                                 {0, 16}, 3, test::kGameListOffset));
  const ItemTable table = OpenCharacter(files, path).value();
  ASSERT_EQ(table.rows.size(), 4u);
  // Cells are row first, column second. The gem's parent, 2, is the amulet's row index.
  const ItemPlace expected[] = {
      {.kind = ItemPlace::Kind::kWorn, .slot = WornSlot::kLeftHand},
      {.kind = ItemPlace::Kind::kGrid, .container = Container::kBelt, .cell = {0, 3}},
      {.kind = ItemPlace::Kind::kGrid, .container = Container::kStash, .cell = {1, 0}},
      {.kind = ItemPlace::Kind::kSocket, .parent = 2},
  };
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(PlaceOf(table.rows[i]), expected[i]) << i;
}

}  // namespace
}  // namespace satchelry
