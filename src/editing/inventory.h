#pragma once

// The whole character as a picture shows it: where every item lies (a grid's cells, a worn
// slot, a socket of another item), and which of them a picture must mark as broken (outside
// their grid, or on cells another item takes).

#include <string>
#include <vector>

#include "editing/grid.h"
#include "editing/position.h"
#include "model/itemtable.h"

namespace satchelry {

enum class DrawnPlace {
  kGrid,      // in the Inventory, the Stash, the Horadrim cube or the potion belt
  kWorn,      // on the body, in the slot its Location names
  kSocket,    // in a socket of another item
  kUnplaced,  // kept in a grid, but its record is cut before its place
};

struct DrawnItem {
  int row = -1;  // the item table's row
  DrawnPlace place = DrawnPlace::kUnplaced;
  Container container = Container::kInventory;  // kGrid
  Cell cell{0, 0};                              // kGrid: its top-left cell
  ItemSize size{1, 1};                          // its type's, one cell for a type without one
  std::string slot{};                           // kWorn: its Location ("Head", "Right hand", ...)
  int parentRow = -1;                           // kSocket: the row of the item it is set in
  bool outside = false;   // some cell it covers lies outside its grid
  bool overlaps = false;  // it covers a cell another item of its grid covers, or its slot holds two
  bool operator==(const DrawnItem&) const = default;
};

// Every row of the table, in order, as a picture places it.
std::vector<DrawnItem> InventoryLayout(const ItemTable& table);

// Whether the row's item may be moved to that cell of that grid by the rule of "Accept
// changes" and `move`: an item kept in a grid, its every cell inside the grid and free, the
// Belt not in a game save, the cube only when the character owns one. Writes nothing.
[[nodiscard]] Result<void> CheckMoveTo(const ItemTable& table, int row, Container container, Cell cell);

}  // namespace satchelry
