// The record codec of saves of 1.07 and later: typed values as the format's vectors give them,
// what it refuses to read, and what it refuses to write.

#include "model/latercodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/gametables.h"
#include "model/recordfields.h"
#include "support/latervectors.h"

namespace satchelry {
namespace {

using test::LaterVector;

LaterItem Decoded(const std::string& name) {
  const auto& v = LaterVector(name);
  auto decoded = DecodeLaterItem(v.bytes, v.version);
  EXPECT_TRUE(decoded.has_value()) << name << ": " << decoded.error().Message();
  return decoded->item;
}

// The typed values of a normal shield of 92 and a magic amulet of 96, as the format's tables
// give them.
TEST(LaterCodec, TheVectorsDecodeToTheFormatsValues) {
  const LaterItem buckler = Decoded("T3 @956");
  EXPECT_EQ(buckler.flags, 0x00822010u);
  EXPECT_EQ(buckler.itemVersion, 100u);
  EXPECT_EQ(buckler.location, 1u);
  EXPECT_EQ(buckler.slot, 5u);
  EXPECT_EQ(buckler.code, "buc");
  EXPECT_EQ(buckler.id, 2695785575u);
  EXPECT_EQ(buckler.level, 1u);
  EXPECT_EQ(buckler.qualityCode, quality::kNormal);
  EXPECT_EQ(buckler.defense, 16u);  // 6 with its add of 10
  EXPECT_EQ(buckler.maxDurability, 12u);
  EXPECT_EQ(buckler.currentDurability, 12u);
  EXPECT_TRUE(buckler.properties.empty());

  const LaterItem amulet = Decoded("T4 @1053");
  EXPECT_EQ(amulet.column, 1u);
  EXPECT_EQ(amulet.row, 5u);
  EXPECT_EQ(amulet.panel, 5u);
  EXPECT_EQ(amulet.level, 27u);
  EXPECT_EQ(amulet.picture, std::optional<std::uint8_t>(2));
  EXPECT_EQ(amulet.qualityData.prefix, 370u);
  EXPECT_EQ(amulet.qualityData.suffix, 126u);
  ASSERT_EQ(amulet.properties.size(), 2u);
  EXPECT_EQ(amulet.properties[0].id, 35u);
  EXPECT_EQ(ValueOf(*StatOfId(35), amulet.properties[0].values[0].stored, 96), 3);
  EXPECT_EQ(amulet.properties[1].id, 39u);
  EXPECT_EQ(ValueOf(*StatOfId(39), amulet.properties[1].values[0].stored, 96), 12);
  EXPECT_EQ(StoredOf(*StatOfId(39), 12, 96), amulet.properties[1].values[0].stored);
}

// Bits the game never writes are refused by name: a fourth code character that is not a space,
// a quality outside 1 to 9.
TEST(LaterCodec, WhatTheGameNeverWritesIsRefused) {
  Bytes fourth = LaterVector("T1 @645").bytes;  // "hp1 "
  ASSERT_TRUE(WriteBits(fourth, {100, 8}, '$').has_value());
  EXPECT_EQ(DecodeLaterItem(fourth, 87).error().Message(),
            "at bit 100: the type code \"hp1\" has a fourth character 36 where the game writes a "
            "space (32)");
  for (const std::uint64_t code : {0u, 10u, 15u}) {
    Bytes q = LaterVector("T3 @956").bytes;
    ASSERT_TRUE(WriteBits(q, {150, 4}, code).has_value());
    EXPECT_EQ(
        DecodeLaterItem(q, 92).error().Message(),
        "at bit 150: the quality code " + std::to_string(code) + " is none of the game's (1 to 9)");
  }
}

// The encoder writes only what fits: a value wider than its field, an unknown stat, a set mask
// without its lists.
TEST(LaterCodec, AValueThatDoesNotFitIsRefusedNotCut) {
  struct Case {
    const char* vector;
    const char* what;
    void (*change)(LaterItem&);
    const char* message;
  };
  const Case cases[] = {
      {"T6 @1614", "current durability of 512", [](LaterItem& i) { i.currentDurability = 512; },
       "at bit 188: the current durability 512 does not fit its 9 bits"},
      {"T11 @1634", "level of 128", [](LaterItem& i) { i.level = 128; },
       "at bit 143: the item level 128 does not fit its 7 bits"},
      {"T11 @1634", "unknown stat", [](LaterItem& i) { i.properties.push_back({510, {{0, 1}}}); },
       "at bit 268: stat 510 is not known to this program"},
      {"T11 @1634", "set mask without lists",
       [](LaterItem& i) {
         i.qualityCode = quality::kSet;
         i.setMask = 1;
       },
       "at bit 272: the set mask does not match the set lists"},
  };
  for (const Case& c : cases) {
    LaterItem item = Decoded(c.vector);
    c.change(item);
    const auto encoded = EncodeLaterItem(item, 96);
    ASSERT_FALSE(encoded.has_value()) << c.what;
    EXPECT_EQ(encoded.error().Message(), c.message) << c.what;
  }
}

// Padding bits after the last field are kept, so a record the game did not write still encodes
// back to its bytes.
TEST(LaterCodec, PaddingBitsAreKept) {
  Bytes record = LaterVector("T1 @645").bytes;  // 109 bits: 3 padding bits
  record.back() |= 0xE0;
  const auto decoded = DecodeLaterItem(record, 87);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->item.padding, 7u);
  EXPECT_EQ(EncodeLaterItem(decoded->item, 87).value(), record);
}

}  // namespace
}  // namespace satchelry
