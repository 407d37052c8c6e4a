#include "editing/position.h"

#include <gtest/gtest.h>

#include "model/recordfields.h"

namespace satchelry {
namespace {

TEST(Position, ContainerWordsReadByFirstMatchingBound) {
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
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      Bytes r(record::kRecordSize, fill);
      ASSERT_TRUE(WriteBits(r, record::kContainerCode, code).has_value());
      const RecordFields fields = ReadRecordFields(r, 0);
      EXPECT_EQ(ContainerOf(*fields.containerCode, *fields.containerWord), container)
          << ContainerName(container) << " fill " << int{fill};
    }
  }
}

}  // namespace
}  // namespace satchelry
