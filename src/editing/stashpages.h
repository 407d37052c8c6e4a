#pragma once

// The pages of a stash file: the gold of a page of the remaster's shared stash, the name of a
// PlugY page, a PlugY page added at the end or an empty one taken away. Each write builds the
// file again from the rows it holds; rows added or deleted and not yet saved stay as they are.

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/fileservice.h"
#include "model/itemtable.h"

namespace satchelry {

// Page `page` (from 0) of the remaster's shared stash holds `gold`, 0 to 2,500,000.
[[nodiscard]] Result<void> SetPageGold(FileService& files, ItemTable& table, std::size_t page,
                                       std::uint32_t gold);
// Page `page` of a PlugY stash is named `name`: at most 20 characters of printable ASCII (the
// game's own 8-bit characters beyond it differ between code pages), or none.
[[nodiscard]] Result<void> SetPageName(FileService& files, ItemTable& table, std::size_t page,
                                       const std::string& name);
// A PlugY stash gets an empty page after its last: no name; flags where the file's pages
// have them, telling a shared page from a personal one as the others do.
[[nodiscard]] Result<void> AppendPage(FileService& files, ItemTable& table);
// Page `page` of a PlugY stash, which must hold no item, goes; the pages after it move up.
[[nodiscard]] Result<void> RemovePage(FileService& files, ItemTable& table, std::size_t page);

}  // namespace satchelry
