#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace satchelry {

inline constexpr std::size_t kItemTypeCount = 361;
inline constexpr std::size_t kRarityCount = 8;
// Saves of 1.07 and later also store quality 8, a crafted item, which the table has not.
inline constexpr std::uint8_t kCraftedQuality = 8;
inline constexpr const char* kCraftedName = "Crafted item (orange)";

// "Inventory/Stash" for location code 0; items carried in the grids all have it.
inline constexpr const char* kKeptLocation = "Inventory/Stash";

// The slots an item is worn in, as the location table and the expansion's second weapon set
// name them.
enum class WornSlot {
  kHead,
  kNeck,
  kBody,
  kLeftHand,
  kRightHand,
  kLeftWrist,
  kRightWrist,
  kBelt,
  kFoot,
  kGlove,
  kLeftHandSecondSet,
  kRightHandSecondSet,
};
// Its name in the Location column ("Left hand", "Right hand (second set)").
const char* WornSlotName(WornSlot slot);
// The slot of a Location name; none for a name that is no worn slot's.
std::optional<WornSlot> WornSlotNamed(std::string_view name);

// The name of a whole location byte of the table, or empty text.
std::string LocationName(std::uint8_t code);
// The Location column's text for a record's location byte: the table's name of the whole
// byte; for any other byte, the name of the game's equipped slot (its low four bits), with
// slot 1 "Head" and slot 3 "Body".
std::string ItemLocationName(std::uint8_t locationByte);
// The rarity table's entry for a quality code (the rarity index), or empty text past it.
std::string RarityName(std::uint8_t quality);
// The item-type table index of a type word: its bits 4 to 13.
std::size_t ItemTypeIndex(std::uint16_t typeWord);
std::string ItemTypeName(std::uint16_t typeWord);
std::string DurabilityText(unsigned durability);

struct ItemSize {
  unsigned height;
  unsigned width;
  bool operator==(const ItemSize&) const = default;
};
// Height and width in grid cells; none for a type index without an entry.
std::optional<ItemSize> ItemTypeSize(std::uint16_t typeWord);

// The stored entry ("Hand Axe :3x1"), or null past the table.
const char* ItemTypeEntry(std::size_t index);
// The name shown for an entry, and its size; empty and none past the table.
std::string ItemNameAt(std::size_t index);
std::optional<ItemSize> ItemSizeAt(std::size_t index);
// True when items of the type at `index` carry a durability: weapons and armour but bows,
// crossbows and thrown weapons (their durability bits hold something else, or nothing).
bool TypeHasDurability(std::size_t index);
// The Horadric cube's index ("box").
inline constexpr std::size_t kHoradricCubeIndex = 308;

// The entry of a game's three-letter type code ("hax" is 0, "buc" 197), or none.
std::optional<std::size_t> ItemTypeIndexOfCode(std::string_view code);

}  // namespace satchelry
