// The record codec of saves of 1.07 and later: typed values as the format's vectors give them,
// what it refuses to read, and what it refuses to write.

#include "model/latercodec.h"

#include <gtest/gtest.h>

#include <map>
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

namespace satchelry {
namespace {

Bytes Hex105(const std::string& text) {
  Bytes out;
  for (std::size_t at = 0; at + 1 < text.size() + 1; at += 3)
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
  return out;
}

// The records of version 105 as the format's vectors give them: the quantity flag after the
// durability, the chronicle block, the stack flag and count; each encodes back to its bytes.
TEST(LaterCodec, TheRecordsOf105DecodeToTheFormatsValues) {
  const struct {
    std::string name, hex;
    std::size_t bits;
  } vectors[] = {
      {"dagger", "10 20 82 00 0d 11 60 5c 27 f8 88 5e 0c 06 04 10 10 ac 59 9c ff 00", 169},
      {"potion", "10 20 a2 00 15 00 00 cf 4f 00", 74},
      {"runes", "10 00 a0 00 05 8c f4 7c bb 1c 01", 83},
      {"ring",
       "10 00 80 10 cd 1d e0 fc d8 a0 14 dd e4 3d be 91 07 1c a0 b1 81 c2 87 41 49 f9 1f 00 00 "
       "93 5f 38 00 00",
       266},
  };
  std::map<std::string, LaterItem> items;
  for (const auto& v : vectors) {
    const Bytes bytes = Hex105(v.hex);
    auto decoded = DecodeLaterItem(bytes, 105);
    ASSERT_TRUE(decoded.has_value()) << v.name << ": " << decoded.error().Message();
    EXPECT_EQ(decoded->bits, v.bits) << v.name;
    EXPECT_EQ(decoded->length, bytes.size()) << v.name;
    EXPECT_EQ(EncodeLaterItem(decoded->item, 105).value(), bytes) << v.name;
    items[v.name] = decoded->item;
  }
  const LaterItem& dagger = items["dagger"];
  EXPECT_EQ(dagger.flags, 0x00822010u);
  EXPECT_EQ(dagger.itemVersion, 5u);
  EXPECT_EQ(dagger.code, "dgr");
  EXPECT_EQ(dagger.id, 2199364158u);
  EXPECT_EQ(dagger.maxDurability, 16u);
  EXPECT_EQ(dagger.currentDurability, 16u);
  EXPECT_FALSE(dagger.quantityHeld);
  ASSERT_EQ(dagger.properties.size(), 1u);
  EXPECT_EQ(dagger.properties[0], (ItemStat{107, {{395, 1}}}));
  EXPECT_EQ(dagger.stackCount, std::nullopt);

  EXPECT_EQ(items["potion"].code, "hp1");
  EXPECT_EQ(items["potion"].location, 2u);
  EXPECT_EQ(items["potion"].stackCount, std::nullopt);

  const LaterItem& runes = items["runes"];
  EXPECT_EQ(runes.code, "r09");
  EXPECT_EQ(runes.column, 3u);
  EXPECT_EQ(runes.row, 2u);
  EXPECT_EQ(runes.panel, 5u);
  EXPECT_EQ(runes.stackCount, std::optional<std::uint8_t>(35));

  const LaterItem& ring = items["ring"];
  EXPECT_EQ(ring.flags, 0x10800010u);
  EXPECT_EQ(ring.id, 3729641802u);
  EXPECT_EQ(ring.level, 99u);
  EXPECT_EQ(ring.qualityData.setOrUnique, 121u);
  ASSERT_EQ(ring.properties.size(), 4u);
  EXPECT_EQ(ring.properties[3].id, 74u);
  EXPECT_EQ(ValueOf(*StatOfId(74, 105), ring.properties[3].values[0].stored, 105), 7);
  EXPECT_EQ(ring.chronicle, (Chronicle{0, 29555864, {}}));
  EXPECT_EQ(ring.stackCount, std::nullopt);

  // Read in 99's layout the same bits are other records: the fields are 105's alone.
  EXPECT_NE(DecodeLaterItem(Hex105(vectors[0].hex), 99).value_or(DecodedItem{}).item, dagger);
}

// What 105 holds and no other version does is refused there, by name; a compact chronicle,
// whose layout is not known, is refused in 105 itself.
TEST(LaterCodec, WhatOnly105HoldsIsRefusedElsewhere) {
  auto runes = DecodeLaterItem(Hex105("10 00 a0 00 05 8c f4 7c bb 1c 01"), 105)->item;
  EXPECT_EQ(EncodeLaterItem(runes, 99).error().why, "a stack count, which only 105 holds");
  auto ring = DecodeLaterItem(Hex105("10 00 80 10 cd 1d e0 fc d8 a0 14 dd e4 3d be 91 07 1c a0 "
                                     "b1 81 c2 87 41 49 f9 1f 00 00 93 5f 38 00 00"),
                              105)
                  ->item;
  ring.SetFlag(flag::kChronicle, false);
  EXPECT_EQ(EncodeLaterItem(ring, 105).error().why, "a chronicle without its flag (bit 28)");
  ring.SetFlag(flag::kChronicle, true);
  ring.SetFlag(flag::kCompactChronicle, true);
  auto bytes = EncodeLaterItem(ring, 105);
  EXPECT_FALSE(bytes.has_value());
  Bytes compact = Hex105(
      "10 00 80 30 cd 1d e0 fc d8 a0 14 dd e4 3d be 91 07 1c a0 b1 81 c2 87 "
      "41 49 f9 1f 00 00 93 5f 38 00 00");
  EXPECT_EQ(DecodeLaterItem(compact, 105).error().why,
            "a compact chronicle (flag bit 29), whose layout is not known");
}

}  // namespace
}  // namespace satchelry
