#include "editing/position.h"

#include <gtest/gtest.h>

namespace satchelry {
namespace {

TEST(Position, NamedExamples) {
  EXPECT_EQ(EncodePosition(0, 0), 0);
  EXPECT_EQ(EncodePosition(3, 9), 0xD2);
  EXPECT_EQ(EncodePosition(2, 5), 0x8A);
  EXPECT_EQ(EncodePosition(2, 3), 0x86);
  EXPECT_EQ(DecodePosition(0x41), (GridPlace{1, 0}));
  EXPECT_EQ(DecodePosition(0xC2), (GridPlace{3, 1}));
  EXPECT_EQ(DecodePosition(62), (GridPlace{0, 31}));
  EXPECT_EQ(DecodePosition(255), (GridPlace{3, 31}));
}

// Every byte decodes to the row in bits 7-6 and the column in bits 5-1, and encodes back
// to itself less bit 0.
TEST(Position, EveryByteRoundTripsButBitZero) {
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    const GridPlace place = DecodePosition(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(place.row, byte >> 6) << byte;
    EXPECT_EQ(place.column, (byte >> 1) & 0x1F) << byte;
    EXPECT_EQ(EncodePosition(place.row, place.column), byte & 0xFE) << byte;
  }
}

TEST(Position, ContainerWordsReadByFirstMatchingBound) {
  const std::pair<std::uint16_t, Container> cases[] = {
      {0, Container::kInventory},     {19, Container::kInventory},
      {20, Container::kStash},        {79, Container::kStash},
      {80, Container::kHoradrimCube}, {1799, Container::kHoradrimCube},
      {1800, Container::kBelt},       {65535, Container::kBelt},
  };
  for (const auto& [word, container] : cases) EXPECT_EQ(ContainerFromCode(word), container) << word;
  for (Container c : {Container::kInventory, Container::kStash, Container::kBelt,
                      Container::kHoradrimCube}) {
    EXPECT_EQ(ContainerFromCode(ContainerCode(c)), c) << ContainerName(c);
  }
  EXPECT_EQ(ContainerCode(Container::kBelt), 0x07F9);
  EXPECT_EQ(ContainerCode(Container::kHoradrimCube), 0x0095);
}

}  // namespace
}  // namespace satchelry
