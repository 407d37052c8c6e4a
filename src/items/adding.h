#pragma once

// Adding an item from an item file: a new row whose record stays in that file until the
// character is saved, and the place the add window writes into the file.

#include <string>

#include "editing/grid.h"
#include "model/itemtable.h"
#include "model/nametables.h"
#include "model/fileservice.h"

namespace satchelry {

struct AddedItem {
  ItemSize outline;  // in cells; one cell when the item type has no entry
  bool sizeKnown;
};

// Reads the item file once and appends its row: ID `in` + 1, or one more than the largest ID
// the table shows when that is larger (and `in` raised by one), Item base the
// file's item name, the other texts from its record, From file the path. A file that cannot
// be read, or is too short for the name's first byte, adds nothing.
[[nodiscard]] Result<AddedItem> AddItemFromFile(FileService& files, ItemTable& table,
                                                const std::string& itemFile);

inline constexpr const char* kNoLocation = "You must specify the item location first !";

// The add window's OK: writes the column, the row (both 0 for a location other than
// "Inventory/Stash") and the container code into the item file, together, and no other bit.
// Refuses an empty location, a body location some row shows, a place in the Inventory/Stash
// where the item does not lie wholly inside the container's grid or covers a cell another
// item there takes, and the Belt of a game save. Gives the position byte (byte
// 15) as it is now.
[[nodiscard]] Result<std::uint8_t> PlaceAddedItem(FileService& files, const ItemTable& table,
                                                  const std::string& itemFile,
                                                  const std::string& location,
                                                  Container container, Cell cell);

// The command line's add: adds the item at that place and saves the character. The item file
// is left as it is: the place is written into a copy of it held in memory.
[[nodiscard]] Result<void> AddItemToCharacter(FileService& files, ItemTable& table,
                                              const std::string& itemFile, Container container,
                                              Cell cell);

}  // namespace satchelry
