// The save document of 1.07 and later: every save decodes and encodes back byte for byte, a
// changed document encodes as the file the game writes for it, and what cannot be walked is
// not decoded.

#include "model/savedocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "model/latersave.h"
#include "support/fixtures.h"
#include "support/latervectors.h"

namespace satchelry {
namespace {

std::vector<std::pair<std::string, Bytes>> EverySave() {
  std::vector<std::pair<std::string, Bytes>> saves;
  for (const std::uint32_t v : {87u, 89u, 92u, 96u, 97u, 98u, 99u}) {
    saves.emplace_back("version " + std::to_string(v), test::LaterGameSaveOf(v));
  }
  saves.emplace_back("a standard character of 96",
                     test::LaterGameSave(96, 1, {"T10 @1451"}, /*expansion=*/false));
  saves.emplace_back("96 with a corpse, a mercenary and a golem", test::LaterSaveWithSections(96));
  saves.emplace_back("99 with a corpse, a mercenary and a golem", test::LaterSaveWithSections(99));
  saves.emplace_back("an empty list of 92", test::LaterGameSave(92, 0, {}));
  return saves;
}

TEST(SaveDocument, EverySaveDecodesAndEncodesByteForByte) {
  for (const auto& [name, image] : EverySave()) {
    const auto doc = DecodeSave(image);
    ASSERT_TRUE(doc.has_value()) << name << ": " << doc.error().message;
    const auto encoded = EncodeSave(*doc);
    ASSERT_TRUE(encoded.has_value()) << name << ": " << encoded.error().message;
    EXPECT_EQ(*encoded, image) << name;
  }
  // What each part holds, for the save with every section.
  const SaveDocument doc = DecodeSave(test::LaterSaveWithSections(96)).value();
  EXPECT_EQ(doc.version, 96u);
  ASSERT_EQ(doc.items.size(), 1u);
  EXPECT_EQ(doc.items[0].item.code, "cm1");
  ASSERT_TRUE(doc.corpse.has_value());
  EXPECT_EQ((*doc.corpse)[0], 0xF8);
  ASSERT_EQ(doc.corpseItems.size(), 1u);
  EXPECT_EQ(doc.corpseItems[0].item.code, "amu");
  ASSERT_TRUE(doc.mercenary.has_value());
  EXPECT_EQ(doc.mercenary->size(), 1u);
  ASSERT_TRUE(doc.golem.has_value());
  EXPECT_EQ(doc.golem->item.code, "ibk");
  EXPECT_TRUE(doc.tail.empty());
  // 1.07 keeps the bytes after its corpse section.
  EXPECT_EQ(DecodeSave(test::LaterGameSaveOf(87)).value().tail.size(), 14u);
}

// A document changed gives the save the game writes: an item taken out gives the save built
// without it, its count, size and checksum set; a socket's item taken out is counted by its
// parent's record.
TEST(SaveDocument, AChangedDocumentEncodesAsTheGameWritesIt) {
  SaveDocument doc = DecodeSave(test::LaterGameSaveOf(96)).value();
  doc.items.erase(doc.items.begin());  // the magic amulet
  EXPECT_EQ(EncodeSave(doc).value(),
            test::LaterGameSave(96, 7,
                                {"T5 @1242", "T6 @1614", "T7 @1224", "T8 @895", "T8 child @949",
                                 "T8 child @963", "T8 child @977", "T8 child @991", "T9 @1772",
                                 "T9 child @1814", "T9 child @1828", "T10 @1451", "T11 @1634"}));
  ASSERT_EQ(doc.items[3].sockets.size(), 4u);  // the runeword armour's four runes
  doc.items[3].sockets.pop_back();
  const SaveDocument again = DecodeSave(EncodeSave(doc).value()).value();
  EXPECT_EQ(again.items[3].item.socketedItems, 3u);
  EXPECT_EQ(again.items[3].sockets.size(), 3u);
  EXPECT_EQ(again.items.size(), 7u);
  // An item the version cannot hold is refused by name.
  doc.items[0].item.level = 200;
  EXPECT_EQ(EncodeSave(doc).error().message,
            "Item 0 (Ring) cannot be written: the item level 200 does not fit its 7 bits.");
}

// Every seed of the fuzz targets that read saves: each one that decodes encodes back byte for
// byte, and the saves of every version among them decode (1.00 to 1.06 with records of every
// kind, items in sockets, a corpse with items).
TEST(SaveDocument, EveryFuzzSeedThatDecodesEncodesByteForByte) {
  const std::set<std::string> mustDecode = {
      "game-records.d2s", "mixed-kinds.d2s", "sockets-every-kind.d2s", "corpse-with-items.d2s",
      "later-87.d2s",     "later-89.d2s",    "later-92.d2s",           "later-96.d2s",
      "later-97.d2s",     "later-98.d2s",    "later-99.d2s",           "sections-96.d2s",
      "sections-99.d2s"};
  std::set<std::string> decoded;
  for (const char* target : {"open_character", "rebuild_unchanged", "save_document"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(SATCHELRY_CORPUS) + "/" + target)) {
      const Bytes image = test::ReadFile(entry.path().string());
      const auto doc = DecodeSave(image);
      if (!doc) continue;
      decoded.insert(entry.path().filename().string());
      EXPECT_EQ(EncodeSave(*doc).value(), image) << entry.path();
    }
  }
  for (const std::string& name : mustDecode) EXPECT_TRUE(decoded.contains(name)) << name;
  // A list of 1.00 to 1.06 changed: its count byte follows its records.
  SaveDocument doc =
      DecodeSave(test::ReadFile(std::string(SATCHELRY_CORPUS) + "/open_character/mixed-kinds.d2s"))
          .value();
  ASSERT_EQ(doc.version, 71u);
  const std::size_t count = doc.fixedItems.size();
  ASSERT_TRUE(std::any_of(doc.fixedItems.begin(), doc.fixedItems.end(),
                          [](const FixedGroup& g) { return !g.sockets.empty(); }));  // the armour
  doc.fixedItems.erase(doc.fixedItems.begin());
  const Bytes fewer = EncodeSave(doc).value();
  EXPECT_EQ(fewer[doc.header.size() - 2], count - 1);
  const SaveDocument again = DecodeSave(fewer).value();
  EXPECT_EQ(again.fixedItems, doc.fixedItems);
  EXPECT_EQ(again.tail, doc.tail);
}

TEST(SaveDocument, WhatCannotBeWalkedIsNotDecoded) {
  Bytes broken = test::LaterGameSaveOf(96);
  broken[12] ^= 1;
  EXPECT_EQ(DecodeSave(broken).error().message,
            "The save's header does not match the file: its checksum does not match its bytes");
  const Bytes good = test::LaterGameSaveOf(96);
  const Bytes cut(good.begin(), good.begin() + 1190);  // in the last record
  EXPECT_FALSE(DecodeSave(WithSizeAndChecksum(cut).value()).has_value());
}

}  // namespace
}  // namespace satchelry
