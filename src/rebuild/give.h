#pragma once

// An item carried from one file to another in one step: a character, a stash file, of the same
// version or, through the conversion of its records, of another. The destination is written
// first, then the source without the item; if the source cannot be written, the destination
// gets its bytes back. The item keeps its ids: it leaves the source, so no second copy of it
// is made.

#include <optional>
#include <string>
#include <vector>

#include "editing/position.h"
#include "items/adding.h"
#include "model/fileservice.h"
#include "model/itemtable.h"

namespace satchelry {

// Where the item goes: a page (from 0) of a stash of pages, a container and a cell; what is
// left out, the first free place (the Inventory, then the Stash, of a character; the page
// given or the first page with room, of a stash).
struct GivePlace {
  std::optional<std::size_t> page;
  std::optional<Container> container;
  std::optional<Cell> cell;
  bool dropRealmData = false;
};

struct GivenItem {
  AddedItem added;     // what the conversion did
  bool paged = false;  // the destination is a stash of pages, and `page` its page
  std::size_t page = 0;
  Container container = Container::kInventory;
  Cell cell{0, 0};
};

// Gives the item of row `row` of `source` (with the items in its sockets) to `destination`.
[[nodiscard]] Result<GivenItem> GiveItem(FileService& files, const std::string& source, int row,
                                         const std::string& destination, const GivePlace& place);
// The same from a table of the source as read: it is written only if the file still holds
// what the table was read from.
[[nodiscard]] Result<GivenItem> GiveItem(FileService& files, const ItemTable& source, int row,
                                         const std::string& destination, const GivePlace& place);

}  // namespace satchelry
