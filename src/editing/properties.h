#pragma once

// The item property editor: rarity, the identified and socketed flags, and the durabilities.

#include <optional>
#include <string>

#include "model/fileservice.h"
#include "model/itemtable.h"
#include "model/latercodec.h"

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
  // Records of 1.07 and later: the ethereal flag, the sockets and the most the type takes at
  // the item's level; whether they can change (the sockets of an item whose sockets hold
  // items cannot). None for a record that holds none of them.
  std::optional<bool> ethereal{};
  std::optional<unsigned> sockets{};
  unsigned maxSockets = 0;
  bool socketsChange = false;
};

// The row's values as its own record holds them: name, rarity, durabilities, the identified
// and socketed bits; refused for an item in a socket, which is edited with its parent.
[[nodiscard]] Result<ItemProperties> LoadItemProperties(const ItemTable& table, int row);

// What to write; a field left empty keeps its bits.
struct PropertyChanges {
  std::optional<bool> identified, socketed;
  std::optional<int> rarityIndex;  // 0 to 7: the quality code
  std::optional<std::uint16_t> maxDurability, currentDurability;
  // Records of 1.07 and later only: the ethereal flag, and how many sockets the item has (0 for
  // none), which changes the record's length.
  std::optional<bool> ethereal{};
  std::optional<unsigned> sockets{};
};

// The changes made to a typed record of 1.07 and later, as the game writes such an item: a
// maximum durability set to 0 takes its current durability away, one set from 0 brings it back
// (equal to the maximum unless given); sockets from 1 to the most its type takes at its level, on
// an item whose sockets are empty, and 0 for none; a rarity among Damaged, Normal and Superior,
// its data 0; the identified and ethereal flags. What the game would not write is refused,
// naming `base` and why, and the item is left as it was. Its type is looked up in `version`'s
// tables.
[[nodiscard]] Result<void> ChangeLaterItem(LaterItem& item, const PropertyChanges& changes,
                                           const std::string& base, std::uint32_t version = 99);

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

// The edit window's controls as they stand: the two flags, the durability boxes' texts, the
// rarity chosen (none where no entry of the list is), and for records of 1.07 and later the
// ethereal flag and the socket count (none where their controls are off).
struct EditorBoxes {
  bool identified = false, socketed = false;
  std::string maxText{}, actuText{};
  std::optional<int> rarityIndex{};
  std::optional<bool> ethereal{};
  std::optional<unsigned> sockets{};
};
// What the editor's Save writes into the row: both durability boxes are checked before
// anything is written, and read only where the record holds durabilities; with no rarity
// chosen the quality is kept.
[[nodiscard]] Result<PropertyChanges> EditorChanges(const ItemTable& table, int row,
                                                    const EditorBoxes& boxes);
// Writes the changes (ApplyProperties) and gives the message the editor shows for them.
[[nodiscard]] Result<std::string> SaveChanges(FileService& files, ItemTable& table, int row,
                                              const PropertyChanges& changes);
// The editor's Save: EditorChanges, then SaveChanges.
[[nodiscard]] Result<std::string> SaveItemProperties(FileService& files, ItemTable& table, int row,
                                                     const EditorBoxes& boxes);
// The same for the controls of records of 1.00 to 1.06.
[[nodiscard]] inline Result<std::string> SaveItemProperties(FileService& files, ItemTable& table,
                                                            int row, bool identified, bool socketed,
                                                            const std::string& maxText,
                                                            const std::string& actuText,
                                                            std::optional<int> rarityIndex) {
  return SaveItemProperties(files, table, row,
                            EditorBoxes{identified, socketed, maxText, actuText, rarityIndex});
}

// The command line's edit: each option given is checked before anything is written (a
// durability from 0 to 255, a rarity by name or index); an option left out keeps its bits.
struct PropertyOptions {
  std::optional<std::string> rarity{};
  std::optional<bool> identified{}, socketed{};
  std::optional<std::string> maxDurability{}, currentDurability{};
  std::optional<bool> ethereal{};
  std::optional<std::string> sockets{};
};
// The changes the options ask for, each checked (a durability within its field, a rarity by
// name or index, a whole number of sockets) before anything is written.
[[nodiscard]] Result<PropertyChanges> OptionChanges(const ItemTable& table, int row,
                                                    const PropertyOptions& options);
[[nodiscard]] Result<void> EditItem(FileService& files, ItemTable& table, int row,
                                    const PropertyOptions& options);

}  // namespace satchelry
