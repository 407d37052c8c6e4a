// Record trees as item files hold them: the encoding told from the bytes alone, and a tree
// converted between the encodings of 87 to 99 and back, byte for byte, or refused by name.

#include "model/itemtree.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/gametables.h"
#include "support/treevectors.h"

namespace satchelry {
namespace {

using test::Hex;
using test::kChainMail96;
using test::TreeVector;
using test::Vector;

ItemGroup TreeOf(const std::string& hex, std::uint32_t version) {
  const Bytes bytes = Hex(hex);
  auto decoded = DecodeItemTree(bytes, version);
  EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error().Message());
  if (!decoded) return {};
  EXPECT_EQ(decoded->length, bytes.size());
  return decoded->tree;
}

// Every form of every vector converts into every other form the vector gives, byte for byte:
// the item version mapped, the widths of defense, durability, names and properties changed,
// each property's value kept.
TEST(ItemTree, TheVectorsConvertIntoEachOthersForms) {
  for (const Vector& v : test::TreeVectors()) {
    for (const auto& [from, source] : v.forms) {
      const ItemGroup tree = TreeOf(source, from);
      auto same = EncodeItemTree(tree, from);
      ASSERT_TRUE(same.has_value()) << v.name;
      EXPECT_EQ(*same, Hex(source)) << v.name << " in " << from;
      for (const auto& [to, target] : v.forms) {
        auto converted = ConvertItemTree(tree, from, to);
        ASSERT_TRUE(converted.has_value())
            << v.name << " " << from << " -> " << to << ": " << converted.error().why;
        auto encoded = EncodeItemTree(converted->tree, to);
        ASSERT_TRUE(encoded.has_value()) << v.name << " " << from << " -> " << to;
        EXPECT_EQ(*encoded, Hex(target)) << v.name << " " << from << " -> " << to;
        EXPECT_FALSE(converted->realmDropped);
      }
    }
  }
}

// 1.09 never wrote the item versions of 1.10 and later: into 92 they become 1.09's own, so a
// tree of 96 comes back from 92 with 100 where it had 101.
TEST(ItemTree, AnItemVersionOf110BecomesThatOf109) {
  const ItemGroup mail = TreeOf(kChainMail96, 96);
  auto into92 = ConvertItemTree(mail, 96, 92);
  ASSERT_TRUE(into92.has_value()) << into92.error().why;
  EXPECT_EQ(into92->tree.item.itemVersion, 1u);          // 2, the standard game's
  EXPECT_EQ(into92->tree.sockets[0].itemVersion, 1u);    // 2
  EXPECT_EQ(into92->tree.sockets[1].itemVersion, 100u);  // 101
  auto back = ConvertItemTree(into92->tree, 92, 96);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->tree.sockets[1].itemVersion, 100u);
  // 331 bits: two fewer for the defense and the durability of 1.09.
  auto encoded = EncodeItemTree(ItemGroup{into92->tree.item, {}}, 92);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(encoded->size(), 42u);
}

// A bare tree is read in the encoding the rule gives, and with the values it was written with
// whichever of the encodings that read it to its end is taken.
TEST(ItemTree, ABareTreeIsReadWithItsOwnValues) {
  struct Case {
    std::string vector;
    std::uint32_t written;
    std::uint32_t taken;
    std::vector<std::uint32_t> readsAs;
  };
  const std::vector<Case> cases = {
      {"rune", 96, 96, {96, 92, 87}},       // item version 100: 1.09 wrote it too
      {"rune", 99, 99, {99, 98, 97, 105}},  // the same bits in every remaster encoding
      {"ring", 96, 96, {96}},               // item version 101: only 1.10 and later
      {"ring", 97, 98, {98, 97}},           // 97 and 98 are one layout for it
      {"ring", 99, 99, {99}},               // the resist's 9 bits read in no other
      {"chain mail", 97, 97, {97}},         // its 7-bit name
      {"chain mail", 98, 98, {98, 97}},     // 97 reads it too, with other values
      {"chain mail", 99, 99, {99}},
      {"buckler", 92, 92, {92, 87}},  // the widths of 1.09, which 1.07 shares for it
      {"buckler", 96, 96, {96}},
  };
  for (const Case& c : cases) {
    const Bytes bytes = Hex(TreeVector(c.vector).forms.at(c.written));
    auto read = ReadBareTree("item.d2i", bytes);
    ASSERT_TRUE(read.has_value()) << c.vector << " " << c.written << ": " << read.error().message;
    EXPECT_EQ(read->version, c.taken) << c.vector << " " << c.written;
    EXPECT_EQ(read->readsAs, c.readsAs) << c.vector << " " << c.written;
    // The same item as the form it was written in, whatever encoding was taken.
    auto as = ConvertItemTree(read->tree, read->version, c.written);
    ASSERT_TRUE(as.has_value());
    EXPECT_EQ(EncodeItemTree(as->tree, c.written).value(), bytes) << c.vector << " " << c.written;
  }
}

// Of two readings to the last byte, the less odd is taken, though the other is tried first: the
// ring of 98 with a second stat (80, magic find, stored 192) reads in 99 as well, where the
// resistance's ninth bit shifts the list into stats out of order.
TEST(ItemTree, TheLeastOddReadingIsTakenOverAnEarlierOne) {
  ItemGroup ring = DecodeItemTree(Hex(TreeVector("ring").forms.at(98)), 98)->tree;
  ring.item.properties.push_back({80, {{0, 192}}});
  const Bytes bytes = EncodeItemTree(ring, 98).value();
  auto read = ReadBareTree("item.d2i", bytes);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->readsAs, (std::vector<std::uint32_t>{99, 98, 97}));
  EXPECT_EQ(read->version, 98u);
  EXPECT_EQ(read->tree, ring);
  auto as99 = DecodeItemTree(bytes, 99);
  ASSERT_TRUE(as99.has_value());
  EXPECT_NE(as99->tree, ring);  // the reading not taken had other values
}

TEST(ItemTree, WhatNoEncodingReadsToItsEndIsRefusedNamingTheFile) {
  const Bytes mail = Hex(kChainMail96);
  const struct {
    Bytes bytes;
    std::string message;
  } cases[] = {
      {Hex("4a 4d 10 00 a0 00 64 00 00 2a 27 23 03 02 00"),
       "\"item.d2i\" is not an item file this editor reads: its 15 bytes read to their end as no "
       "item record of 1.10-1.14d, 1.09, 1.07-1.08 with the items in its sockets."},
      {Hex("10 00 a0 00 03 00 f4 30"),
       "\"item.d2i\" is not an item file this editor reads: its 8 bytes read to their end as no "
       "item record of remaster 1.4+, remaster 1.2-1.3, remaster 1.0-1.1, Reign of the Warlock "
       "with the items in its sockets."},
      // The chain mail without its two socketed children.
      {Bytes(mail.begin(), mail.begin() + 42),
       "\"item.d2i\" is not an item file this editor reads: its 42 bytes read to their end as no "
       "item record of 1.10-1.14d with the items in its sockets."},
  };
  for (const auto& c : cases) {
    auto read = ReadBareTree("item.d2i", c.bytes);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, c.message);
  }
}

// What the target cannot hold is refused, naming the item, the field and the values.
TEST(ItemTree, WhatTheTargetCannotHoldIsRefusedByName) {
  const ItemGroup ring99 = TreeOf(TreeVector("ring").forms.at(99), 99);
  const ItemGroup mail98 = TreeOf(TreeVector("chain mail").forms.at(98), 98);
  const ItemGroup buckler96 = TreeOf(TreeVector("buckler").forms.at(96), 96);
  struct Case {
    std::string what;
    ItemGroup tree;
    std::uint32_t from, to;
    std::string why;
    bool realmOnly = false;
  };
  std::vector<Case> cases;
  {
    ItemGroup t = ring99;  // poison resist -75: 125 with 99's add of 200
    t.item.properties[0].values[0].stored = 125;
    cases.push_back({"a resistance below 96's range", t, 99, 96,
                     "Ring: poisonresist (stat 45) -75 does not fit a save of 1.10-1.14d, which "
                     "stores -50 to 205"});
  }
  {
    ItemGroup t = mail98;
    t.item.name[1] = 0xE4;  // "Wälter"
    cases.push_back({"an 8-bit name character into 97", t, 98, 97,
                     "Chain Mail: its personalized name holds the character 228, but a save of "
                     "remaster 1.0-1.1 stores names in 7-bit characters"});
  }
  {
    ItemGroup t = TreeOf(TreeVector("ring").forms.at(96), 96);
    t.item.realm = RawBits{96, Bytes(12, 0xA5)};
    cases.push_back({"realm data of 1.10-1.14d into the remaster", t, 96, 99,
                     "Ring: its realm data (96 bits) has no known counterpart in a save of "
                     "remaster 1.4+, which stores 128 bits",
                     true});
  }
  {
    ItemGroup t = buckler96;
    t.item.defense = 1352 + 10;
    cases.push_back({"a defense past 1.09's 10 bits", t, 96, 92,
                     "Buckler: its defense 1352 does not fit a save of 1.09, which stores 0 to "
                     "1013"});
  }
  {
    ItemGroup t = buckler96;
    t.item.currentDurability = 300;
    t.item.maxDurability = 250;
    cases.push_back({"a durability past 1.09's 8 bits", t, 96, 87,
                     "Buckler: its current durability 300 does not fit a save of 1.07-1.08, "
                     "which stores 0 to 255"});
  }
  {
    ItemGroup t = ring99;
    t.item.itemVersion = 6;
    cases.push_back({"an item version no legacy version has", t, 99, 96,
                     "Ring: its item version 6 has no counterpart in a save of 1.10-1.14d"});
  }
  {
    ItemGroup t = TreeOf(TreeVector("ring").forms.at(96), 96);
    t.item.properties.push_back({183, {{0, 1}}});
    cases.push_back({"a stat the remaster cannot store", t, 96, 99,
                     "Ring: lasthitreactframe (stat 183) cannot be stored in a save of remaster "
                     "1.4+"});
  }
  {
    ItemGroup t = mail98;  // the second perfect skull in its sockets
    t.sockets[1].itemVersion = 7;
    cases.push_back({"an item in a socket", t, 98, 96,
                     "Perfect Skull: its item version 7 has no counterpart in a save of "
                     "1.10-1.14d"});
  }
  for (const Case& c : cases) {
    auto converted = ConvertItemTree(c.tree, c.from, c.to);
    ASSERT_FALSE(converted.has_value()) << c.what;
    EXPECT_EQ(converted.error().why, c.why) << c.what;
    EXPECT_EQ(converted.error().realmOnly, c.realmOnly) << c.what;
  }
}

// Asked to, the realm data is dropped and its flag cleared; the rest converts as ever.
TEST(ItemTree, RealmDataIsDroppedOnlyWhenAsked) {
  ItemGroup ring = TreeOf(TreeVector("ring").forms.at(96), 96);
  ring.item.realm = RawBits{96, Bytes(12, 0xA5)};
  auto converted = ConvertItemTree(ring, 96, 99, {.dropRealmData = true});
  ASSERT_TRUE(converted.has_value()) << converted.error().why;
  EXPECT_TRUE(converted->realmDropped);
  EXPECT_FALSE(converted->tree.item.realm.has_value());
  EXPECT_EQ(EncodeItemTree(converted->tree, 99).value(), Hex(TreeVector("ring").forms.at(99)));
  // Between two versions of one realm width it is kept as it is.
  auto kept = ConvertItemTree(ring, 96, 92);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->tree.item.realm, ring.item.realm);
}

// A stat 1.10 to 98 call unused and 99 gives a use keeps its bits between them, and says so.
TEST(ItemTree, AStatOfThe99TablesKeepsItsBitsAndSaysWhatItDoes) {
  ItemGroup ring = TreeOf(TreeVector("ring").forms.at(99), 99);
  ring.item.properties.push_back({187, {{0, 30}}});  // pierce cold immunity, 10 bits in 99
  auto into96 = ConvertItemTree(ring, 99, 96);
  ASSERT_TRUE(into96.has_value()) << into96.error().why;
  EXPECT_EQ(into96->tree.item.properties.back().values[0].stored, 30u);
  ASSERT_EQ(into96->notes.size(), 1u);
  EXPECT_EQ(into96->notes[0],
            "Ring: item_pierce_cold_immunity (stat 187) keeps its value, but does nothing in "
            "1.10-1.14d until it goes back to remaster 1.4+.");
}

// Bits after a record's last field are kept in its own encoding; in another the record ends
// where that encoding's fields do, padded with zero bits.
TEST(ItemTree, PaddingBitsGoWithTheLayoutTheyPadded) {
  ItemGroup mail = DecodeItemTree(Hex(kChainMail96), 96)->tree;
  mail.item.padding = 1;
  EXPECT_EQ(ConvertItemTree(mail, 96, 96)->tree.item.padding, 1u);
  auto into99 = ConvertItemTree(mail, 96, 99);
  ASSERT_TRUE(into99.has_value());
  EXPECT_EQ(into99->tree.item.padding, 0u);
  EXPECT_EQ(EncodeItemTree(into99->tree, 99).value(), Hex(TreeVector("chain mail").forms.at(99)));
}

}  // namespace
}  // namespace satchelry
