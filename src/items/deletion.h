#pragma once

#include "model/itemtable.h"

namespace satchelry {

// Removes the selected row (-1 for none) from the table; the other rows keep their order and
// IDs, and the item count stays as it was. No file is touched: a save rewrites the list.
[[nodiscard]] Result<void> DeleteSelectedItem(ItemTable& table, int row);

}  // namespace satchelry

namespace satchelry {

// Removes the rows with these IDs, as many deletes of one row would; an unknown or repeated
// ID refuses them all and leaves the table as it was.
[[nodiscard]] Result<void> DeleteItemsWithIds(ItemTable& table,
                                              const std::vector<std::string>& ids);

}  // namespace satchelry
