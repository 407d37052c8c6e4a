#include "model/latersave.h"

#include <gtest/gtest.h>

#include "model/recordfields.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

// The sum rotates left by one bit before each byte is added; bytes 12 to 15 count as 0.
TEST(LaterSave, TheChecksumRotatesAndLeavesItsOwnBytesOut) {
  const Bytes start = {0x55, 0xAA, 0x55, 0xAA};
  EXPECT_EQ(SaveChecksum(start), 0x6A4u);
  EXPECT_EQ(SaveChecksum(Bytes(40, 0xFF)), 0x0F00FDF2u);  // the top bit comes back in
  Bytes counting(200);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(SaveChecksum(counting), 0x41000036u);
  for (const std::size_t own : {12u, 13u, 14u, 15u}) {
    Bytes changed = counting;
    changed[own] ^= 0xFF;
    EXPECT_EQ(SaveChecksum(changed), 0x41000036u) << own;
  }
  for (const std::size_t other : {0u, 11u, 16u, 199u}) {
    Bytes changed = counting;
    changed[other] ^= 0x01;
    EXPECT_NE(SaveChecksum(changed), 0x41000036u) << other;
  }
  // The size goes in first: the sum covers it.
  const Bytes set = WithSizeAndChecksum(counting).value();
  EXPECT_EQ((Bytes(set.begin() + 8, set.begin() + 12)), (Bytes{200, 0, 0, 0}));
  const std::uint32_t stored =
      set[12] | set[13] << 8 | set[14] << 16 | static_cast<std::uint32_t>(set[15]) << 24;
  EXPECT_EQ(stored, SaveChecksum(set));
  EXPECT_FALSE(WithSizeAndChecksum(Bytes(15, 0)).has_value());
}

// The walk over the stats and skills sections finds the list where each version puts it.
TEST(LaterSave, TheListIsWhereTheSectionsPutIt) {
  const struct {
    std::uint32_t version;
    std::size_t statsAt;
    Bytes stats;
    bool expansion;
    std::size_t list;
  } cases[] = {
      {87, 560, test::MaskedStats(true), true, 641},   // "if" at 609
      {89, 560, test::MaskedStats(true), false, 641},  // the expansion bit is not read for 89
      {92, 765, test::MaskedStats(false), true, 845},  // "if" at 813
      {96, 765, test::StatsStream(), true, 805},       // 44 bits of stats: 6 bytes
  };
  for (const auto& c : cases) {
    const Bytes image = test::LaterSaveImage(c.version, c.statsAt, c.stats, true);
    const auto header = ReadLaterHeader(image);
    ASSERT_TRUE(header.has_value()) << c.version << ": " << header.error().message;
    EXPECT_EQ(header->version, c.version);
    EXPECT_EQ(header->listOffset, c.list) << c.version;
    EXPECT_EQ(header->expansion, c.expansion) << c.version;
    EXPECT_EQ(header->sizeField.has_value(), c.version >= 92) << c.version;
  }
}

// Nothing is guessed: another version, a section out of place or a stats stream out of step
// refuse the file, saying what and where.
TEST(LaterSave, WhatDoesNotMatchIsRefusedByName) {
  const Bytes good = test::LaterSaveImage(96, 765, test::StatsStream(), true);
  const auto refused = [](Bytes image) { return ReadLaterHeader(image).error().message; };
  Bytes v71 = good;
  v71[4] = 71;
  EXPECT_EQ(refused(v71), "its version, 71, is none of 87, 89, 92, 96, 97, 98, 99 and 105");
  Bytes v106 = good;
  v106[4] = 106;
  EXPECT_EQ(refused(v106), "its version, 106, is none of 87, 89, 92, 96, 97, 98, 99 and 105");
  // A header of 96 read as 105's: its stats section is not where 105 puts it.
  Bytes v105 = good;
  v105.resize(900);
  v105[4] = 105;
  v105[248] = 2;
  EXPECT_EQ(refused(v105),
            "The stats section (\"gf\") is not at byte 833, where the file's sections put it");
  v105[248] = 4;
  EXPECT_EQ(refused(v105), "its edition, at byte 248, is 4, none of 1, 2 and 3");
  // A size or a checksum that does not match still leads to the list, and is told.
  const auto mismatch = [](Bytes image) { return ReadLaterHeader(image)->mismatch; };
  EXPECT_EQ(mismatch(good), "");
  Bytes longer = good;
  longer.push_back(0);
  EXPECT_EQ(mismatch(longer), "its size field says " + std::to_string(good.size()) +
                                  " bytes, but it holds " + std::to_string(good.size() + 1));
  Bytes flipped = good;
  flipped[300] ^= 1;
  EXPECT_EQ(mismatch(flipped), "its checksum does not match its bytes");
  Bytes noStats = good;
  noStats[765] = 'x';
  EXPECT_EQ(refused(WithSizeAndChecksum(noStats).value()),
            "The stats section (\"gf\") is not at byte 765, where the file's sections put it");
  Bytes outOfStep = good;
  ASSERT_TRUE(
      WriteBits(std::span(outOfStep).subspan(767), {0, 9}, 16).has_value());  // no such stat
  EXPECT_EQ(refused(WithSizeAndChecksum(outOfStep).value()),
            "its stats section, from byte 765, cannot be read to its end");
  Bytes noSkills = good;
  noSkills[773] = 'x';
  EXPECT_EQ(refused(WithSizeAndChecksum(noSkills).value()),
            "The skills section (\"if\") is not at byte 773, where the file's sections put it");
  EXPECT_EQ(refused(Bytes(good.begin(), good.begin() + 770)),
            "its stats section, from byte 765, cannot be read to its end");
}

}  // namespace
}  // namespace satchelry
