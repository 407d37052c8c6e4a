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
#include "support/latervectors.h"

namespace satchelry {
namespace {

using test::LaterVector;
using Vector = test::LaterRecordVector;
const std::vector<Vector>& Vectors() { return test::LaterVectors(); }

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
    ASSERT_TRUE(walked.has_value()) << v.name << ": " << walked.error().Message();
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
  EXPECT_EQ(WalkLaterRecord(cut, 96).error().Message().rfind("at bit ", 0), 0u);
  Bytes unknownStat = amulet.bytes;
  ASSERT_TRUE(WriteBits(unknownStat, {182, 9}, 510).has_value());  // the first property's id
  EXPECT_EQ(WalkLaterRecord(unknownStat, 96).error().Message(),
            "at bit 182: stat 510 is not known to this program");
  Bytes unknownCode = amulet.bytes;
  ASSERT_TRUE(WriteBits(unknownCode, {76, 24}, 'q' | ('q' << 8) | ('q' << 16)).has_value());
  EXPECT_EQ(WalkLaterRecord(unknownCode, 96).error().Message(),
            "at bit 76: the type code \"qqq\" is not known to this program");
  // Realm data (96 bits) where the record has no room for it: refused, never read.
  Bytes realm = Vectors()[1].bytes;  // T2, a Hand Axe: its realm flag at bit 156
  ASSERT_TRUE(WriteBits(realm, {156, 1}, 1).has_value());
  EXPECT_EQ(WalkLaterRecord(realm, 87).error().Message(),
            "at bit 157: the record runs past the end of its bytes");
  Bytes noMarker = amulet.bytes;
  noMarker[0] = 0;
  EXPECT_EQ(WalkLaterRecord(noMarker, 96).error().Message(),
            "at bit 0: the record does not begin with \"JM\"");
}

Bytes List(std::uint16_t count, const std::vector<std::string>& records) {
  return test::LaterList(count, records);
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
  EXPECT_EQ(WalkLaterSave(test::LaterSaveImage(96, 765, test::StatsStream(), true, longer))->fault,
            "The file goes on after its last section, which ends at byte " +
                std::to_string(image.size()) + " of " + std::to_string(image.size() + 1));
  Bytes broken = lists;
  ASSERT_TRUE(WriteBits(std::span(broken).subspan(4), {182, 9}, 510)
                  .has_value());  // the amulet's first stat
  const auto stopped =
      WalkLaterSave(test::LaterSaveImage(96, 765, test::StatsStream(), true, broken));
  EXPECT_EQ(stopped->fault, "Item 0 (Amulet) at byte 809: stat 510 is not known to this program");
  EXPECT_TRUE(stopped->items.empty());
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
