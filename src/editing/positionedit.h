#pragma once

// Restoring an item's place from its record and writing a new place into it.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "editing/grid.h"
#include "editing/recordpatch.h"
#include "model/fileservice.h"
#include "model/itemtable.h"
#include "model/nametables.h"

namespace satchelry {

struct RestoredPosition {
  std::uint8_t positionByte;  // byte 15, what `tval` shows
  Container container;
  Cell place;
  std::optional<ItemSize> size;  // none when the item type has no entry
};

// Reads the row's column, row, container and type index: from the bytes this editor holds
// of the character, or from the row's item file (one read).
[[nodiscard]] Result<RestoredPosition> RestorePosition(const ItemTable& table, int row);

// Refuses a move of a row that is no item kept in a grid or the potion belt: one in a socket
// (it goes with its parent), one worn. Both are named.
[[nodiscard]] Result<void> CheckMovable(const ItemTable& table, int row);

// Said when the place chosen is a body location some row already shows.
inline constexpr const char* kPlaceTaken =
    "An item is already stored in the place you selected, select another place and try again.";
inline constexpr const char* kPositionSaved = "New item position has been saved";

// Refuses a body location other than "Inventory/Stash" where some row's item is worn, by its
// worn-slot bits: a potion in the belt does not take the worn "Belt".
[[nodiscard]] Result<void> CheckPlaceFree(const ItemTable& table, const Placement& placement);

// Writes the place into the row's record: its column, its row (0 for a location other than
// "Inventory/Stash") and its container code, together, and no other bit. Refused first: a
// location other than "Inventory/Stash" that a row shows; for an item kept in the
// Inventory/Stash, a place where the item does not lie wholly inside the grid or covers a
// cell another item of that container takes; a move into the Belt of a game save. Gives the
// position byte (byte 15) as it is now. A row added from an item file keeps the place at save;
// its item file is written too where `itemFile` says so.
[[nodiscard]] Result<std::uint8_t> AcceptPosition(FileService& files, ItemTable& table, int row,
                                                  Cell place, const Placement& placement,
                                                  Container container,
                                                  ItemFileWrite itemFile = ItemFileWrite::kWrite);

// The command line's move: AcceptPosition for the row's own location.
[[nodiscard]] Result<std::uint8_t> MoveItem(FileService& files, ItemTable& table, int row,
                                            Container container, Cell cell,
                                            ItemFileWrite itemFile = ItemFileWrite::kWrite);

// In a stash of pages: MoveItem onto page `page` (from 0), the items in its sockets with it;
// refused for a page the file does not have or that holds no items, and a place taken there.
[[nodiscard]] Result<std::uint8_t> MoveItemToPage(FileService& files, ItemTable& table, int row,
                                                  std::size_t page, Cell cell);

// Whether MoveItem would write that place, by its own checks, in its order; writes nothing.
// What the inventory picture's outline shows while an item is carried.
[[nodiscard]] Result<void> CheckMoveTo(const ItemTable& table, int row, Container container,
                                       Cell cell);

// Where the rows kept in the Inventory/Stash lie, but `exceptRow` (-1 for none), container by
// container (indexed by Container): place and size from their records, one cell for a type
// without an entry; a row whose record cannot be read is left out.
struct TakenCells {
  Cell place;
  ItemSize size;
  std::string id;  // the row's ID and Item base, to name it
  std::string base;
  bool operator==(const TakenCells&) const = default;
};
using CellsByContainer = std::array<std::vector<TakenCells>, 4>;
[[nodiscard]] CellsByContainer CellsTaken(const ItemTable& table, int exceptRow);

// Refuses a place where the item would cover a cell one of `others` takes, naming it.
[[nodiscard]] Result<void> CheckCellsFree(const std::vector<TakenCells>& others,
                                          Container container, Cell cell, ItemSize size);

// The one rule for a place in the Inventory/Stash, for Accept, the add window's OK, `add` and
// `move`: every cell the item of `record` covers lies inside the container's grid, and none
// is a cell another item there takes (but the row `self`, -1 for none). A row of the open
// character is written into its file at once, so its cells are checked against every item
// the file still holds, those deleted from the table and not yet saved included.
[[nodiscard]] Result<void> CheckPlaceFits(const ItemTable& table, int self, Container container,
                                          Cell cell, std::span<const std::uint8_t> record,
                                          const RecordLayout& layout);

// Refuses to put a Horadric cube into the cube: the game holds no cube inside one.
[[nodiscard]] Result<void> CheckNotACubeIntoTheCube(const ItemTable& table, int row,
                                                    Container container);

// What Accept and the add window's OK write into the record of row `self`, of any kind: its
// column, row and container code, the place checked first by CheckPlaceFits where `checkFits`
// is true; a record read by its bits put into a grid also becomes a stored item (its worn
// slot and its worn, belt and socket flags cleared). In a game save the Horadrim cube is
// refused unless the character owns one.
RecordWrite PlaceWrite(const ItemTable& table, int self, Container container, Cell cell,
                       bool checkFits);
// True when a Horadric cube is among the character's items.
bool OwnsHoradricCube(const ItemTable& table);

// What `tval` shows of a place: the 27-byte record's byte 15; for other kinds the value that
// byte would have, 64 x row + 2 x column.
std::uint8_t PositionValue(const RecordFields& fields);

// The size an item's outline has: its type's, or one cell for a type without an entry.
// The cells an item of a record's type covers: from 1.07 on by the game's table of every code,
// before by the item-type table; none for a type neither knows.
std::optional<ItemSize> KnownSize(const RecordFields& fields);
ItemSize OutlineSize(const RecordFields& fields);

}  // namespace satchelry
