#pragma once

#include <string>

#include "model/fileservice.h"
#include "model/itemtable.h"

namespace satchelry {

// Only items kept in the Inventory/Stash (or the potion belt) may be extracted, and an item in a
// socket only with its parent; `row` is -1 for no selection.
[[nodiscard]] Result<void> CheckExtractable(const ItemTable& table, int row);

// Writes the row's own record and those of the items in its sockets, with the byte that
// followed them, into a new item file named `itemName`. Refuses a name an item file cannot hold and
// a destination that is the character or a file a row is read from. An existing destination is
// replaced only when the caller says so: a silent replace could destroy the only copy of another
// item.
// An item of a save of 1.07 and later is written as every editor of those versions reads it:
// the records alone (ItemFileFormat::kBare); kSatchelry writes this editor's own layout, which
// says the version and holds the name. An item of 1.00 to 1.06 always has this editor's layout.
enum class Replace { kNo, kYes };
enum class ItemFileFormat { kBare, kSatchelry };
[[nodiscard]] Result<void> ExtractItem(FileService& files, const ItemTable& table, int row,
                                       const std::string& destination, const std::string& itemName,
                                       Replace replace,
                                       ItemFileFormat format = ItemFileFormat::kBare);

}  // namespace satchelry
