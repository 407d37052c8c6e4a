#include "model/laterrecord.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/latersave.h"
#include "model/recordfields.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

// Records of versions 87 to 96 as the game wrote them, each with its length in bytes and in
// bits, its type code, the records in its sockets and the first bit of the fields it holds.
struct Vector {
  const char* name;
  std::uint32_t version;
  std::size_t length, bits;
  const char* code;
  std::size_t socketed;
  std::map<std::string, std::size_t> firstBits;
  Bytes bytes;
};

const std::vector<Vector>& Vectors() {
  static const std::vector<Vector> vectors = {
      {"T1 @645",
       87,
       14,
       109,
       "hp1",
       0,
       {},
       {0x4a, 0x4d, 0x10, 0x20, 0xa2, 0x00, 0x64, 0x08, 0x00, 0x80, 0x06, 0x17, 0x03, 0x02}},
      {"T2 @729",
       87,
       23,
       182,
       "hax",
       0,
       {{"quality", 150}, {"maxDurability", 157}, {"itemId", 111}, {"level", 143}},
       {0x4a, 0x4d, 0x10, 0x20, 0x82, 0x00, 0x64, 0x84, 0x00, 0x80, 0x16, 0x86,
        0x07, 0x02, 0x0e, 0xc1, 0xb4, 0xbb, 0x80, 0x80, 0x83, 0xe3, 0x3f}},
      {"T3 @956",
       92,
       24,
       192,
       "buc",
       0,
       {{"quality", 150},
        {"defense", 157},
        {"maxDurability", 167},
        {"itemId", 111},
        {"level", 143}},
       {0x4a, 0x4d, 0x10, 0x20, 0x82, 0x00, 0x64, 0xa4, 0x00, 0x20, 0x56, 0x37,
        0x06, 0x82, 0x33, 0x36, 0x57, 0xd0, 0x80, 0x00, 0x02, 0x06, 0x86, 0xff}},
      {"T4 @1053",
       96,
       28,
       223,
       "amu",
       0,
       {{"quality", 150}, {"itemId", 111}, {"level", 143}},
       {0x4a, 0x4d, 0x10, 0x00, 0x80, 0x00, 0x02, 0x00, 0xa2, 0x1a, 0xd6, 0x56, 0x07, 0x82,
        0x87, 0x43, 0x22, 0x86, 0x0d, 0x15, 0xb9, 0xf8, 0xc1, 0x88, 0xe1, 0x84, 0xcf, 0x7f}},
      {"T5 @1242",
       96,
       42,
       329,
       "rin",
       0,
       {{"quality", 150}, {"itemId", 111}, {"level", 143}},
       {0x4a, 0x4d, 0x10, 0x00, 0x80, 0x00, 0x02, 0xc4, 0x0c, 0x20, 0x97, 0xe6, 0x06, 0x82,
        0xbe, 0xf8, 0x74, 0xdd, 0x8b, 0x15, 0x61, 0xc0, 0xa1, 0xd9, 0x87, 0xf3, 0x38, 0x16,
        0x3d, 0x62, 0x42, 0x1c, 0x23, 0x04, 0x1e, 0x03, 0x28, 0x6a, 0x8a, 0x02, 0xff, 0x01}},
      {"T6 @1614",
       96,
       41,
       325,
       "sml",
       0,
       {{"quality", 150},
        {"defense", 169},
        {"maxDurability", 180},
        {"itemId", 111},
        {"level", 143}},
       {0x4a, 0x4d, 0x10, 0x00, 0x80, 0x00, 0x65, 0x00, 0xc2, 0x3a, 0xd7, 0xc6, 0x06, 0x02,
        0xc1, 0x06, 0x91, 0x20, 0x44, 0x71, 0x00, 0x26, 0xf0, 0xff, 0x2f, 0x7c, 0xd8, 0x80,
        0x9b, 0xaf, 0xff, 0x27, 0x82, 0x52, 0x04, 0xad, 0x08, 0x6a, 0x11, 0xf4, 0x1f}},
      {"T7 @1224",
       96,
       41,
       326,
       "amu",
       0,
       {{"quality", 150}, {"itemId", 111}, {"level", 143}},
       {0x4a, 0x4d, 0x10, 0x00, 0x80, 0x00, 0x65, 0x44, 0x04, 0x10, 0xd6, 0x56, 0x07, 0x82,
        0x08, 0x70, 0x78, 0xef, 0xf1, 0x05, 0x88, 0x00, 0xa0, 0x24, 0x40, 0x49, 0x40, 0x69,
        0x40, 0xe9, 0x04, 0x54, 0x0a, 0xa8, 0x15, 0x50, 0x2d, 0xa0, 0xfe, 0xe8, 0x3f}},
      {"T8 @895",
       96,
       54,
       427,
       "utp",
       4,
       {{"quality", 150},
        {"defense", 176},
        {"maxDurability", 187},
        {"totalSockets", 204},
        {"itemId", 111},
        {"level", 143}},
       {0x4a, 0x4d, 0x10, 0x08, 0x80, 0x04, 0x64, 0x00, 0xa0, 0x5a, 0x47, 0x07, 0x07, 0x42,
        0x4a, 0x7d, 0xf0, 0x34, 0xed, 0x10, 0x14, 0x28, 0x16, 0xe2, 0xe1, 0x41, 0x10, 0x1e,
        0x2c, 0x19, 0xfd, 0x07, 0x40, 0x03, 0xc1, 0xc8, 0x09, 0xb2, 0x14, 0x64, 0x2b, 0xc8,
        0x5a, 0x90, 0xf1, 0x40, 0xe4, 0xe1, 0xa6, 0x07, 0xcf, 0x1f, 0xfd, 0x07}},
      {"T8 child @949",
       96,
       14,
       109,
       "r14",
       0,
       {},
       {0x4a, 0x4d, 0x10, 0x00, 0xa0, 0x00, 0x64, 0x18, 0x00, 0x20, 0x17, 0x43, 0x03, 0x02}},
      {"T8 child @963",
       96,
       14,
       109,
       "r22",
       0,
       {},
       {0x4a, 0x4d, 0x10, 0x00, 0xa0, 0x00, 0x64, 0x18, 0x02, 0x20, 0x27, 0x23, 0x03, 0x02}},
      {"T8 child @977",
       96,
       14,
       109,
       "r30",
       0,
       {},
       {0x4a, 0x4d, 0x10, 0x00, 0xa0, 0x00, 0x64, 0x18, 0x04, 0x20, 0x37, 0x03, 0x03, 0x02}},
      {"T8 child @991",
       96,
       14,
       109,
       "r24",
       0,
       {},
       {0x4a, 0x4d, 0x10, 0x00, 0xa0, 0x00, 0x64, 0x18, 0x06, 0x20, 0x27, 0x43, 0x03, 0x02}},
      {"T9 @1772",
       96,
       42,
       333,
       "chn",
       2,
       {{"quality", 150},
        {"defense", 218},
        {"maxDurability", 229},
        {"totalSockets", 246},
        {"itemId", 111},
        {"level", 143}},
       {0x4a, 0x4d, 0x10, 0x08, 0x80, 0x01, 0x02, 0x64, 0x06, 0x30, 0x86, 0xe6, 0x06, 0xa2,
        0xe7, 0x48, 0xbe, 0x20, 0xcd, 0x51, 0x05, 0xd7, 0x30, 0x9b, 0x5e, 0x96, 0x03, 0x58,
        0xe1, 0x9f, 0x9f, 0x40, 0xa8, 0x92, 0x02, 0x4a, 0x46, 0x40, 0x01, 0xa0, 0xf5, 0x1f}},
      {"T9 child @1814",
       96,
       14,
       109,
       "skz",
       0,
       {},
       {0x4a, 0x4d, 0x10, 0x00, 0xa0, 0x00, 0x02, 0x18, 0x00, 0x30, 0xb7, 0xa6, 0x07, 0x02}},
      {"T9 child @1828",
       96,
       14,
       109,
       "skz",
       0,
       {},
       {0x4a, 0x4d, 0x10, 0x00, 0xa0, 0x00, 0x65, 0x18, 0x02, 0x30, 0xb7, 0xa6, 0x07, 0x02}},
      {"T10 @1451",
       96,
       23,
       180,
       "ibk",
       0,
       {{"quality", 150}, {"quantity", 162}, {"itemId", 111}, {"level", 143}},
       {0x4a, 0x4d, 0x10, 0x00, 0x80, 0x00, 0x65, 0x00, 0x40, 0x92, 0x26, 0xb6,
        0x06, 0x82, 0xb6, 0x6e, 0xb8, 0x51, 0x86, 0x10, 0x44, 0xf8, 0x0f}},
      {"T11 @1634",
       96,
       35,
       277,
       "cm1",
       0,
       {{"quality", 150}, {"itemId", 111}, {"level", 143}},
       {0x4a, 0x4d, 0x10, 0x00, 0x80, 0x00, 0x64, 0x00, 0x12, 0x32, 0xd6, 0x16,
        0x03, 0x02, 0x32, 0x04, 0x21, 0x80, 0x31, 0x95, 0xa7, 0x64, 0xc5, 0x01,
        0x1a, 0x27, 0x6e, 0x52, 0xdc, 0xac, 0xb8, 0x69, 0x71, 0xf3, 0x1f}},
  };
  return vectors;
}

std::map<std::string, BitField> Named(const LaterFields& f) {
  return {{"quality", f.quality},
          {"defense", f.defense},
          {"maxDurability", f.maxDurability},
          {"totalSockets", f.totalSockets},
          {"quantity", f.quantity},
          {"itemId", f.itemId},
          {"level", f.level}};
}

// Every record is walked to its last bit, the property lists to their ends included, and its
// fields are found where the game put them.
TEST(LaterRecord, TheGamesRecordsAreWalkedToTheirLastBit) {
  ASSERT_EQ(Vectors().size(), 17u);
  for (const Vector& v : Vectors()) {
    ASSERT_EQ(v.bytes.size(), v.length) << v.name;
    const auto walked = WalkLaterRecord(v.bytes, v.version);
    ASSERT_TRUE(walked.has_value()) << v.name << ": " << walked.error().message;
    EXPECT_EQ(walked->bits, v.bits) << v.name;
    EXPECT_EQ(walked->length, v.length) << v.name;
    EXPECT_EQ(walked->code, v.code) << v.name;
    EXPECT_EQ(walked->socketedItems, v.socketed) << v.name;
    const auto fields = Named(walked->fields);
    for (const auto& [field, first] : v.firstBits) {
      EXPECT_EQ(fields.at(field).first, first) << v.name << " " << field;
    }
  }
}

// A record that does not hold what its bits promise is refused, naming the bit: cut short, a
// stat id the table does not know, a type code it does not know, no "JM".
TEST(LaterRecord, WhatCannotBeWalkedIsRefusedWithItsBit) {
  const Vector& amulet = Vectors()[3];  // T4, a magic amulet with properties
  ASSERT_EQ(std::string(amulet.code), "amu");
  const Bytes cut(amulet.bytes.begin(), amulet.bytes.end() - 2);
  EXPECT_EQ(WalkLaterRecord(cut, 96).error().message.rfind("at bit ", 0), 0u);
  Bytes unknownStat = amulet.bytes;
  ASSERT_TRUE(WriteBits(unknownStat, {182, 9}, 510).has_value());  // the first property's id
  EXPECT_EQ(WalkLaterRecord(unknownStat, 96).error().message,
            "at bit 182: stat 510 is not known to this program");
  Bytes unknownCode = amulet.bytes;
  ASSERT_TRUE(WriteBits(unknownCode, {76, 24}, 'q' | ('q' << 8) | ('q' << 16)).has_value());
  EXPECT_EQ(WalkLaterRecord(unknownCode, 96).error().message,
            "at bit 76: the type code \"qqq\" is not known to this program");
  // Realm data (96 bits) where the record has no room for it: refused, never read.
  Bytes realm = Vectors()[1].bytes;  // T2, a Hand Axe: its realm flag at bit 156
  ASSERT_TRUE(WriteBits(realm, {156, 1}, 1).has_value());
  EXPECT_EQ(WalkLaterRecord(realm, 87).error().message,
            "at bit 157: the record runs past the end of its bytes");
  Bytes noMarker = amulet.bytes;
  noMarker[0] = 0;
  EXPECT_EQ(WalkLaterRecord(noMarker, 96).error().message,
            "at bit 0: the record does not begin with \"JM\"");
}

const Vector& Named(const std::string& name) {
  for (const Vector& v : Vectors()) {
    if (v.name == name) return v;
  }
  throw std::logic_error("no vector " + name);
}

// "JM", the count of top-level records, then the records, each with its sockets'.
Bytes List(std::uint16_t count, const std::vector<std::string>& records) {
  Bytes list = {'J', 'M', static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
  for (const std::string& name : records) {
    const Bytes& bytes = Named(name).bytes;
    list.insert(list.end(), bytes.begin(), bytes.end());
  }
  return list;
}

// A version-96 list of three items, the second with four runes in its sockets, then no corpse
// and no mercenary or golem: every record where it lies, the sockets' under their parent, and
// the file walked to its last byte.
TEST(LaterRecord, AWholeSaveIsWalkedToItsEnd) {
  Bytes lists = List(3, {"T4 @1053", "T8 @895", "T8 child @949", "T8 child @963", "T8 child @977",
                         "T8 child @991", "T10 @1451"});
  lists.insert(lists.end(), {'J', 'M', 0, 0, 'j', 'f', 'k', 'f', 0});
  const Bytes image = test::LaterSaveImage(96, 765, test::StatsStream(), true, lists);
  const auto save = WalkLaterSave(image);
  ASSERT_TRUE(save.has_value()) << save.error().message;
  ASSERT_EQ(save->items.size(), 7u);
  std::size_t at = 805 + 4;
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(save->items[i].offset, at) << i;
    at += save->items[i].record.length;
    EXPECT_EQ(save->items[i].parent,
              (i >= 2 && i <= 5) ? std::optional<std::size_t>(1) : std::nullopt)
        << i;
  }
  EXPECT_EQ(save->items[1].record.code, "utp");
  EXPECT_EQ(save->items[6].record.code, "ibk");
  EXPECT_EQ(save->listEnd, at);
  EXPECT_EQ(save->unexplainedFrom, image.size());

  // One byte more than its sections, and a record that cannot be walked: refused by name.
  Bytes longer = lists;
  longer.push_back(0);
  EXPECT_EQ(WalkLaterSave(test::LaterSaveImage(96, 765, test::StatsStream(), true, longer))
                .error()
                .message,
            "The file goes on after its last section, which ends at byte " +
                std::to_string(image.size()) + " of " + std::to_string(image.size() + 1));
  Bytes broken = lists;
  ASSERT_TRUE(WriteBits(std::span(broken).subspan(4), {182, 9}, 510)
                  .has_value());  // the amulet's first stat
  EXPECT_EQ(WalkLaterSave(test::LaterSaveImage(96, 765, test::StatsStream(), true, broken))
                .error()
                .message,
            "Item 0 at byte 809: at bit 182: stat 510 is not known to this program");
}

// A version-87 save ends, after its corpse section, with bytes no rule explains: the walk stops
// there and says where they begin.
TEST(LaterRecord, TheUnexplainedEndOfA107SaveIsLeftAsItIs) {
  Bytes lists = List(2, {"T1 @645", "T2 @729"});
  lists.insert(lists.end(), {'J', 'M', 0, 0});
  const std::size_t corpseEnd = 641 + lists.size();
  lists.insert(lists.end(),
               {0x00, 0xFF, 0x00, 0x64, 0x00, 0x72, 0x42, 0xFF, 0x00, 0x06, 0x02, 'J', 'M', 0xFF});
  const auto save =
      WalkLaterSave(test::LaterSaveImage(87, 560, test::MaskedStats(true), true, lists));
  ASSERT_TRUE(save.has_value()) << save.error().message;
  EXPECT_EQ(save->items.size(), 2u);
  EXPECT_EQ(save->unexplainedFrom, corpseEnd);
}

}  // namespace
}  // namespace satchelry
