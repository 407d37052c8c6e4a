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
  kGrid,       // in the Inventory, the Stash, the Horadrim cube or the potion belt
  kWorn,       // on the body, in the slot its Location names
  kSocket,     // in a socket of another item
  kUnplaced,   // kept in a grid, but its record is cut before its place
  kOtherPage,  // on another page of a stash than the one drawn
};

struct DrawnItem {
  int row = -1;  // the item table's row
  DrawnPlace place = DrawnPlace::kUnplaced;
  Container container = Container::kInventory;  // kGrid
  Cell cell{0, 0};                              // kGrid: its top-left cell
  ItemSize size{1, 1};                          // its type's, one cell for a type without one
  std::optional<WornSlot> slot{};               // kWorn: its slot, none for a byte that names none
  int parentRow = -1;                           // kSocket: the row of the item it is set in
  bool outside = false;                         // some cell it covers lies outside its grid
  bool overlaps = false;  // it covers a cell another item of its grid covers, or its slot holds two
  bool operator==(const DrawnItem&) const = default;
};

// Every row of the table, in order, as a picture places it; of a stash of pages, when a page
// (from 0) is given, the rows of the others as on another page.
std::vector<DrawnItem> InventoryLayout(const ItemTable& table,
                                       std::optional<std::size_t> page = std::nullopt);

// What a picture says of the broken places among `items` (InventoryLayout's), in their order:
// "Item 3 (Long Sword) lies partly outside the Stash, column 5, row 0."
std::vector<std::string> BrokenPlaces(const ItemTable& table, const std::vector<DrawnItem>& items);

}  // namespace satchelry
