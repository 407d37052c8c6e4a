#include "model/nametables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace satchelry {
namespace {

struct TextCase {
  const char* what;
  std::string got;
  std::string expected;
};

TEST(NameTables, NamedExamplesGiveTheirTexts) {
  const TextCase cases[] = {
      {"quality 7", RarityName(7), "Unique item (gold)"},
      {"quality 0", RarityName(0), "Cracked"},
      {"quality 2", RarityName(2), "Normal"},
      {"quality 4", RarityName(4), "Magic (bleue)"},
      {"quality 8", RarityName(8), ""},
      {"quality 0xFF", RarityName(0xFF), ""},
      {"type 0x0000", ItemTypeName(0x0000), "Hand Axe"},
      {"type 0x000F", ItemTypeName(0x000F), "Hand Axe"},
      {"type 0x1680", ItemTypeName(0x1680), "Perfect Skull"},
      {"type 0x1690", ItemTypeName(0x1690), ""},
      {"type 0x1FFF", ItemTypeName(0x1FFF), ""},
      {"type 0x2000", ItemTypeName(0x2000), "Unknow item"},
      {"type 0xFFFF", ItemTypeName(0xFFFF), "Unknow item"},
      {"type 0x10C0", ItemTypeName(0x10C0), "\"Not translated\""},
      {"type 0x10F0", ItemTypeName(0x10F0), "\"Not translated\""},
      {"type 0x10B0", ItemTypeName(0x10B0), "Elixir of Mana"},
      {"type 0x1100", ItemTypeName(0x1100), "Stamina potion"},
      {"type 0x0270", ItemTypeName(0x0270), "Dagger"},
      // Bits 14 and 15 are not part of the index: the game sets them in real saves.
      {"type 0x95A0", ItemTypeName(0x95A0), "Minor Healing Potion"},
      {"type 0x42F0", ItemTypeName(0x42F0), "Javelin"},
      {"type 0x4C50", ItemTypeName(0x4C50), "Buckler"},
      {"location 28", LocationName(28), "Body"},
      {"location 12", LocationName(12), "Head"},
      {"location 3", LocationName(3), ""},
      {"location 1", LocationName(1), ""},
      {"location 0", LocationName(0), "Inventory/Stash"},
      {"location 10", LocationName(10), "Glove"},
      {"location 0x8C", LocationName(0x8C), ""},
      // The game's order of the body parts, with the Eye at 293 and no "Skeleton Key".
      {"index 292", ItemTypeName(292 << 4), "Skeleton Jaw"},
      {"index 293", ItemTypeName(293 << 4), "Skeleton EYZ"},
      {"index 294", ItemTypeName(294 << 4), "Skeleton HRN"},
      {"index 300", ItemTypeName(300 << 4), "Skeleton SCZ"},
      {"index 301", ItemTypeName(301 << 4), "Skeleton SPE"},
      {"index 302", ItemTypeName(302 << 4), "Key"},
      // A whole byte of the table keeps its name; any other names the game's slot.
      {"byte 0x1C", ItemLocationName(0x1C), "Body"},
      {"byte 0x0C", ItemLocationName(0x0C), "Head"},
      {"slot 3", ItemLocationName(0x03), "Body"},
      {"slot 1", ItemLocationName(0x01), "Head"},
      {"slot 3, a socket", ItemLocationName(0x23), "Body"},
      {"slot 5, bit 52", ItemLocationName(0x15), "Right hand"},
      {"slot 0, a socket", ItemLocationName(0x20), "Inventory/Stash"},
      {"slot 11", ItemLocationName(0x0B), ""},
      {"slot 9, bit 55", ItemLocationName(0x89), "Foot"},
      {"durability 0", DurabilityText(0), "Indest."},
      {"durability 7", DurabilityText(7), "7"},
      {"durability 255", DurabilityText(255), "255"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(NameTables, ItemTypeSizeReadsHeightAndWidthFromTheEntry) {
  EXPECT_EQ(ItemTypeSize(213 << 4), (ItemSize{1, 2}));        // Sash :1x2
  EXPECT_EQ(ItemTypeSize(33 << 4), (ItemSize{4, 1}));         // Two Handed Sword :4x1
  EXPECT_EQ(ItemTypeSize((8 << 4) | 0xF), (ItemSize{4, 2}));  // Great Axe :4x2
  EXPECT_EQ(ItemTypeSize(360 << 4), (ItemSize{1, 1}));        // Perfect Skull :1x1
  EXPECT_EQ(ItemTypeSize(361 << 4), std::nullopt);
  EXPECT_EQ(ItemTypeSize(0xFFFF), std::nullopt);
  EXPECT_EQ(ItemTypeSize(0x42F0), (ItemSize{3, 1}));    // Javelin, bit 14 set
  EXPECT_EQ(ItemTypeSize(0x4C50), (ItemSize{2, 2}));    // Buckler
  EXPECT_EQ(ItemTypeSize(0x2000), std::nullopt);        // index 512
  EXPECT_EQ(ItemTypeSize(171 << 4), (ItemSize{4, 2}));  // Ballista
}

// Every type word against the rule: the index is bits 4 to 13; an index below 361 gives the
// entry less its " :HxW" suffix; any other gives empty text below 0x2000, "Unknow item" from
// 0x2000 on.
TEST(NameTables, EveryTypeWordFollowsTheRule) {
  for (unsigned word = 0; word <= 0xFFFF; ++word) {
    const auto typeWord = static_cast<std::uint16_t>(word);
    const std::size_t index = (word / 16) % 1024;
    std::string expected;
    if (index >= kItemTypeCount) {
      expected = word >= 0x2000 ? "Unknow item" : "";
      ASSERT_EQ(ItemTypeSize(typeWord), std::nullopt) << word;
    } else {
      const std::string entry = ItemTypeEntry(index);
      ASSERT_GE(entry.size(), 6u) << index;
      ASSERT_EQ(entry.substr(entry.size() - 5, 2), " :") << index;
      ASSERT_EQ(entry[entry.size() - 2], 'x') << index;
      expected = entry.substr(0, entry.size() - 5);
      const auto size = ItemTypeSize(typeWord);
      ASSERT_TRUE(size.has_value()) << index;
      ASSERT_EQ(size->height, static_cast<unsigned>(entry[entry.size() - 3] - '0')) << index;
      ASSERT_EQ(size->width, static_cast<unsigned>(entry[entry.size() - 1] - '0')) << index;
      ASSERT_TRUE(size->height >= 1 && size->height <= 4 && size->width >= 1 && size->width <= 2)
          << index;
    }
    ASSERT_EQ(ItemTypeName(typeWord), expected) << "type word " << word;
  }
}

TEST(NameTables, EveryQualityAndLocationByteFollowsTheRule) {
  const char* const rarities[] = {"Cracked",
                                  "Damaged",
                                  "Normal",
                                  "Superior",
                                  "Magic (bleue)",
                                  "Set Item (green)",
                                  "Rare item (yellow)",
                                  "Unique item (gold)"};
  // The location table's eleven whole bytes; any other byte names the game's equipped slot
  // in its low four bits, slot 1 "Head" and slot 3 "Body".
  const std::map<unsigned, std::string> table = {
      {0x00, "Inventory/Stash"}, {0x02, "Neck"},        {0x04, "Left hand"}, {0x05, "Right hand"},
      {0x06, "Left wrist"},      {0x07, "Right wrist"}, {0x08, "Belt"},      {0x09, "Foot"},
      {0x0A, "Glove"},           {0x0C, "Head"},        {0x1C, "Body"}};
  const char* const bySlot[16] = {"Inventory/Stash",
                                  "Head",
                                  "Neck",
                                  "Body",
                                  "Left hand",
                                  "Right hand",
                                  "Left wrist",
                                  "Right wrist",
                                  "Belt",
                                  "Foot",
                                  "Glove",
                                  "",
                                  "Head",
                                  "",
                                  "",
                                  ""};
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    const auto value = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(RarityName(value), byte < 8 ? rarities[byte] : "") << byte;
    const auto named = table.find(byte);
    EXPECT_EQ(LocationName(value), named != table.end() ? named->second : "") << byte;
    EXPECT_EQ(ItemLocationName(value), named != table.end() ? named->second : bySlot[byte & 0x0F])
        << byte;
  }
}

// Every worn slot is named as the Location column names it, and read back from that name; a
// name that is no slot's (the grids', a socket's) gives none.
TEST(NameTables, EveryWornSlotIsReadBackFromItsName) {
  const std::vector<std::string> names = {"Head",
                                          "Neck",
                                          "Body",
                                          "Left hand",
                                          "Right hand",
                                          "Left wrist",
                                          "Right wrist",
                                          "Belt",
                                          "Foot",
                                          "Glove",
                                          "Left hand (second set)",
                                          "Right hand (second set)"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto slot = static_cast<WornSlot>(i);
    EXPECT_EQ(WornSlotName(slot), names[i]);
    EXPECT_EQ(WornSlotNamed(names[i]), slot) << names[i];
  }
  for (const char* other : {kKeptLocation, "Socket", "", "head"})
    EXPECT_EQ(WornSlotNamed(other), std::nullopt) << other;
}

}  // namespace
}  // namespace satchelry
