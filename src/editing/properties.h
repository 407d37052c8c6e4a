#pragma once

// The item property editor: rarity, the identified and socketed flags, and the durabilities.

#include <optional>
#include <string>

#include "model/fileservice.h"
#include "model/itemtable.h"

namespace satchelry {

struct ItemProperties {
  std::string base;                     // the Item base, as the list names it
  std::optional<std::uint8_t> quality;  // the rarity index; none where there is none
  // The durabilities, 0 for an indestructible item or a type that wears not; none where the
  // record holds none.
  std::optional<std::uint16_t> maxDurability, currentDurability;
  std::optional<bool> identified, socketed;      // their bits; none past the end of the file
  bool hasQuality = true, hasDurability = true;  // false for a kind without them
  std::optional<unsigned> quantity{};            // a stack's size; none for other types
  std::string style{};                           // the Style the list shows
};

// The row's values as its own record holds them: name, rarity, durabilities, the identified
// and socketed bits; refused for an item in a socket, which is edited with its parent.
[[nodiscard]] Result<ItemProperties> LoadItemProperties(const ItemTable& table, int row);

// What to write; a field left empty keeps its bits.
struct PropertyChanges {
  std::optional<bool> identified, socketed;
  std::optional<int> rarityIndex;  // 0 to 7: the quality code
  std::optional<std::uint16_t> maxDurability, currentDurability;
};

// A durability typed in a box: a whole number from 0 to `most` (255, a byte; 511 for the
// current durability of a save of 1.10 and later), or a refusal naming the box.
[[nodiscard]] Result<std::uint16_t> DurabilityValue(const std::string& text, const std::string& box,
                                                    unsigned most = 255);
// A rarity's index from its name in the rarity table, or from the index itself ("0" to "7").
[[nodiscard]] Result<int> RarityIndexOf(const std::string& text);

// Writes the fields together into the row's record, then sets its Style, DMAX and DACT.
// In a game save the rarity "Cracked" is refused first.
[[nodiscard]] Result<void> ApplyProperties(FileService& files, ItemTable& table, int row,
                                           const PropertyChanges& changes);

inline constexpr const char* kItemUpdated = "The item has been updated";
inline constexpr const char* kRarityKept =
    ". Its rarity was left as it was, since no rarity of the list was chosen.";

// The editor's Save: both durability boxes are checked before anything is written; with no
// rarity chosen (`rarityIndex` none) the quality is kept. Gives the message to show.
[[nodiscard]] Result<std::string> SaveItemProperties(FileService& files, ItemTable& table, int row,
                                                     bool identified, bool socketed,
                                                     const std::string& maxText,
                                                     const std::string& actuText,
                                                     std::optional<int> rarityIndex);

// The command line's edit: each option given is checked before anything is written (a
// durability from 0 to 255, a rarity by name or index); an option left out keeps its bits.
struct PropertyOptions {
  std::optional<std::string> rarity;
  std::optional<bool> identified, socketed;
  std::optional<std::string> maxDurability, currentDurability;
};
[[nodiscard]] Result<void> EditItem(FileService& files, ItemTable& table, int row,
                                    const PropertyOptions& options);

}  // namespace satchelry
