#pragma once

// Restoring an item's place from its record and writing a new place into it.

#include <array>
#include <optional>
#include <vector>
#include <string>

#include "editing/grid.h"
#include "model/itemtable.h"
#include "model/nametables.h"
#include "model/fileservice.h"

namespace satchelry {

struct RestoredPosition {
  std::uint8_t positionByte;     // byte 15, what `tval` shows
  Container container;
  GridPlace place;
  std::optional<ItemSize> size;  // none when the item type has no entry
};

// Reads the row's column, row, container and type index: from the bytes this editor holds
// of the character, or from the row's item file (one read).
[[nodiscard]] Result<RestoredPosition> RestorePosition(FileService& files, const ItemTable& table,
                                                       int row);

// Said when the place chosen is a body location some row already shows.
inline constexpr const char* kPlaceTaken =
    "An item is already stored in the place you selected, select another place and try again.";
inline constexpr const char* kPositionSaved = "New item position has been saved";

// Refuses a location other than "Inventory/Stash" that some row already shows.
[[nodiscard]] Result<void> CheckPlaceFree(const ItemTable& table, const std::string& location);

// Writes the place into the row's record: its column, its row (0 for a location other than
// "Inventory/Stash") and its container code, together, and no other bit. A location other
// than "Inventory/Stash" that a row shows is refused first, and so is a move into the Belt of
// a game save. Gives the position byte (byte 15) as it is now.
[[nodiscard]] Result<std::uint8_t> AcceptPosition(FileService& files, ItemTable& table, int row,
                                                  GridPlace place, const std::string& location,
                                                  Container container);

// The command line's move: AcceptPosition for the row's own location, refusing a place
// outside the container's grid first.
[[nodiscard]] Result<std::uint8_t> MoveItem(FileService& files, ItemTable& table, int row,
                                            Container container, Cell cell);

// Where the rows kept in the Inventory/Stash lie, but `exceptRow` (-1 for none), container by
// container (indexed by Container): place and size from their records, one cell for a type
// without an entry; a row whose record cannot be read is left out. Reads each item file once.
struct TakenCells {
  GridPlace place;
  ItemSize size;
  bool operator==(const TakenCells&) const = default;
};
using CellsByContainer = std::array<std::vector<TakenCells>, 4>;
[[nodiscard]] CellsByContainer CellsTaken(FileService& files, const ItemTable& table,
                                          int exceptRow);

}  // namespace satchelry
