#include "model/laterrecord.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/gametables.h"
#include "model/latersave.h"
#include "model/recordfields.h"
#include "model/typecode.h"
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
  ASSERT_EQ(Vectors().size(), 24u);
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
    // The typed record encodes back to the game's bytes.
    const auto encoded = EncodeLaterItem(walked->item, v.version);
    ASSERT_TRUE(encoded.has_value()) << v.name << ": " << encoded.error().Message();
    EXPECT_EQ(*encoded, v.bytes) << v.name;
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
  // Bytes that are no printable text are quoted as \xNN, so that the message is UTF-8.
  Bytes unprintable = amulet.bytes;
  ASSERT_TRUE(WriteBits(unprintable, {76, 24}, '@' | (0xA0 << 8) | (0xA1 << 16)).has_value());
  EXPECT_EQ(WalkLaterRecord(unprintable, 96).error().Message(),
            "at bit 76: the type code \"@\\xa0\\xa1\" is not known to this program");
  EXPECT_EQ(Printable("a\\b\n\x7f\xc3\xa9"), "a\\x5cb\\x0a\\x7f\\xc3\\xa9");
  // Realm data (96 bits) where the record has no room for it: refused, never read.
  Bytes realm = Vectors()[1].bytes;  // T2, a Hand Axe: its realm flag at bit 156
  ASSERT_TRUE(WriteBits(realm, {156, 1}, 1).has_value());
  EXPECT_EQ(WalkLaterRecord(realm, 87).error().Message(),
            "at bit 157: the record runs past the end of its bytes");
  Bytes gold = Vectors()[0].bytes;  // T1, a simple potion, made gold
  ASSERT_TRUE(WriteBits(gold, {76, 24}, 'g' | ('l' << 8) | ('d' << 16)).has_value());
  EXPECT_EQ(WalkLaterRecord(gold, 87).error().Message(),
            "at bit 108: a record of gold, whose layout in these versions is not known");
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

namespace satchelry {
namespace {

// Builds a record of version 96 field by field as the format lays it out, so that the walk
// can be held to the builder's last bit.
class Builder {
 public:
  explicit Builder(const char* code, std::uint32_t flags = 0) {
    Put('J', 8).Put('M', 8);
    Put(flags | 1u << 23, 32);  // flag 23 is set in every record
    Put(101, 10).Put(0, 3).Put(0, 4).Put(0, 4).Put(0, 4).Put(1, 3);  // stored in the Inventory
    for (int k = 0; k < 3; ++k) Put(static_cast<std::uint8_t>(code[k]), 8);
    Put(' ', 8);
  }
  Builder& Put(std::uint64_t value, std::size_t width) {
    for (std::size_t k = 0; k < width; ++k) {
      if (bit_ / 8 >= bytes_.size()) bytes_.push_back(0);
      if ((value >> k) & 1)
        bytes_[bit_ / 8] = static_cast<std::uint8_t>(bytes_[bit_ / 8] | 1 << (bit_ % 8));
      ++bit_;
    }
    return *this;
  }
  // The extended part to the quality, with no picture and no class data.
  Builder& Extended(unsigned quality, unsigned socketed = 0) {
    return Put(socketed, 3).Put(0x12345678, 32).Put(40, 7).Put(quality, 4).Put(0, 1).Put(0, 1);
  }
  Builder& EndOfList() { return Put(511, 9); }
  std::size_t Bits() const { return bit_; }
  const Bytes& Bytes_() const { return bytes_; }

 private:
  Bytes bytes_;
  std::size_t bit_ = 0;
};

constexpr std::uint32_t kSocketedFlag = 1u << 11, kPersonalizedFlag = 1u << 24,
                        kRunewordFlag = 1u << 26;

// Every quality's data, a runeword, a personalized name, a tome, a stack, realm data, set lists
// and properties that carry the next ids' values or a parameter: each record built is walked to
// the builder's last bit, and its fields lie where the builder put them.
TEST(LaterRecord, HandBuiltRecordsAreWalkedToTheirLastBit) {
  std::vector<std::pair<std::string, Builder>> cases;
  const auto add = [&](std::string name, Builder b) {
    cases.emplace_back(std::move(name), std::move(b));
  };
  // Inferior: 3 bits of its kind; a Hand Axe has a maximum durability, then a current one.
  add("inferior hand axe",
      std::move(Builder("hax").Extended(1).Put(2, 3).Put(0, 1).Put(20, 8).Put(7, 9).EndOfList()));
  // A normal charm: 12 bits.
  add("normal charm", std::move(Builder("cm1").Extended(2).Put(0xABC, 12).Put(0, 1).EndOfList()));
  add("superior ring", std::move(Builder("rin").Extended(3).Put(5, 3).Put(0, 1).EndOfList()));
  // Magic: two affixes; strength (8 bits), maximum damage % with the minimum's value after it,
  // fire resistance (8 bits), a single skill (a 9-bit parameter, then 3 bits).
  add("magic amulet", std::move(Builder("amu")
                                    .Extended(4)
                                    .Put(100, 11)
                                    .Put(200, 11)
                                    .Put(0, 1)
                                    .Put(0, 9)
                                    .Put(40, 8)
                                    .Put(17, 9)
                                    .Put(30, 9)
                                    .Put(30, 9)
                                    .Put(39, 9)
                                    .Put(80, 8)
                                    .Put(107, 9)
                                    .Put(36, 9)
                                    .Put(2, 3)
                                    .EndOfList()));
  // Set: 12 bits, a set mask of lists 0 and 2 after the main list.
  add("set ring", std::move(Builder("rin")
                                .Extended(5)
                                .Put(77, 12)
                                .Put(0, 1)
                                .Put(0b101, 5)
                                .EndOfList()
                                .Put(7, 9)
                                .Put(300, 9)
                                .EndOfList()
                                .EndOfList()));
  // Rare and crafted: two names, then six affix flags, two of them set.
  for (const unsigned quality : {6u, 8u}) {
    add("rare or crafted ring " + std::to_string(quality), std::move(Builder("rin")
                                                                         .Extended(quality)
                                                                         .Put(3, 8)
                                                                         .Put(9, 8)
                                                                         .Put(1, 1)
                                                                         .Put(55, 11)
                                                                         .Put(0, 1)
                                                                         .Put(0, 1)
                                                                         .Put(1, 1)
                                                                         .Put(66, 11)
                                                                         .Put(0, 1)
                                                                         .Put(0, 1)
                                                                         .Put(0, 1)  // realm
                                                                         .EndOfList()));
  }
  add("unique amulet", std::move(Builder("amu").Extended(7).Put(120, 12).Put(0, 1).EndOfList()));
  // A personalized Buckler: 7-bit characters to a 0; defense (11), durabilities (8, 9).
  add("personalized buckler", std::move(Builder("buc", kPersonalizedFlag)
                                            .Extended(2)
                                            .Put('B', 7)
                                            .Put('u', 7)
                                            .Put('c', 7)
                                            .Put('k', 7)
                                            .Put(0, 7)
                                            .Put(0, 1)
                                            .Put(16, 11)
                                            .Put(12, 8)
                                            .Put(12, 9)
                                            .EndOfList()));
  // A runeword in a socketed Buckler: its id and 4 bits, total sockets, then its own list.
  add("runeword buckler", std::move(Builder("buc", kRunewordFlag | kSocketedFlag)
                                        .Extended(2, 2)
                                        .Put(27, 12)
                                        .Put(5, 4)
                                        .Put(0, 1)
                                        .Put(16, 11)
                                        .Put(12, 8)
                                        .Put(12, 9)
                                        .Put(2, 4)
                                        .EndOfList()
                                        .Put(16, 9)
                                        .Put(25, 9)
                                        .EndOfList()));
  // A tome: its spell (5 bits), then its quantity (9 bits).
  add("tome", std::move(Builder("tbk").Extended(2).Put(0, 5).Put(0, 1).Put(12, 9).EndOfList()));
  // A stack of javelins with a maximum durability of 0: no current durability follows.
  add("javelins", std::move(Builder("jav").Extended(2).Put(0, 1).Put(0, 8).Put(60, 9).EndOfList()));
  // Realm data of 96 bits on a ring.
  add("realm ring", std::move(Builder("rin")
                                  .Extended(2)
                                  .Put(1, 1)
                                  .Put(0xFFFFFFFF, 32)
                                  .Put(0xFFFFFFFF, 32)
                                  .Put(0xFFFFFFFF, 32)
                                  .EndOfList()));
  for (const auto& [name, b] : cases) {
    const auto walked = WalkLaterRecord(b.Bytes_(), 96);
    ASSERT_TRUE(walked.has_value()) << name << ": " << walked.error().Message();
    EXPECT_EQ(walked->bits, b.Bits()) << name;
    EXPECT_EQ(walked->length, (b.Bits() + 7) / 8) << name;
    EXPECT_EQ(walked->fields.quality.first, 150u) << name;
    EXPECT_EQ(EncodeLaterItem(walked->item, 96).value(), b.Bytes_()) << name;
  }
  // The durabilities of the inferior Hand Axe, the defense and durabilities of the Buckler, the
  // quantity of the javelins, where the builder put them.
  const auto fields = [&](std::size_t i) {
    return WalkLaterRecord(cases[i].second.Bytes_(), 96)->fields;
  };
  EXPECT_EQ(fields(0).maxDurability.first, 160u);
  EXPECT_EQ(fields(0).currentDurability.first, 168u);
  EXPECT_EQ(fields(8).defense.first, 192u);
  EXPECT_EQ(fields(8).maxDurability.first, 203u);
  EXPECT_EQ(fields(11).currentDurability.width, 0u);
  EXPECT_EQ(fields(11).quantity.first, 165u);
}

}  // namespace
}  // namespace satchelry

namespace satchelry {
namespace {

// The remaster's type codes: every code of the game's table is coded and read back to the same
// letters and length, and the format's example decodes as it says; a code that runs past the
// record is refused.
TEST(TypeCode, EveryCodeOfTheTableRoundTrips) {
  for (const ItemCode& item : GameItemCodes()) {
    const auto bits = EncodeTypeCode(item.code);
    ASSERT_TRUE(bits.has_value()) << item.code;
    Bytes record(8, 0xFF);  // other bits set, so a read past the code shows
    for (std::size_t i = 0; i < bits->size(); ++i) {
      ASSERT_TRUE(WriteBits(record, {5 + i, 1}, (*bits)[i] ? 1 : 0).has_value());
    }
    const auto decoded = DecodeTypeCode(record, 5);
    ASSERT_TRUE(decoded.has_value()) << item.code;
    EXPECT_EQ(decoded->code, item.code);
    EXPECT_EQ(decoded->bits, bits->size()) << item.code;
  }
  // T12's code from bit 53: 11010 (g) 11001 (p) 00000 (w) 10 (space), ending at bit 70.
  const auto gem = DecodeTypeCode(LaterVector("T12 @1216").bytes, 53);
  ASSERT_TRUE(gem.has_value());
  EXPECT_EQ(gem->code, "gpw");
  EXPECT_EQ(gem->bits, 17u);
  EXPECT_EQ(EncodeTypeCode("gpw"),
            (std::vector<bool>{1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_FALSE(EncodeTypeCode("GPW").has_value());                 // no capital letters
  EXPECT_FALSE(DecodeTypeCode(Bytes{0xFF, 0xFF}, 0).has_value());  // 'o', 'o', then 2 bits
  EXPECT_FALSE(DecodeTypeCode(Bytes{0x00}, 0).has_value());        // runs past the bytes
}

}  // namespace
}  // namespace satchelry
