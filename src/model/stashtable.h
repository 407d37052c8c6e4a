#pragma once

// A stash file as the item table: a row for every record of its pages, each with its page,
// and the file made again from the rows.

#include <span>
#include <string>
#include <vector>

#include "model/itemtable.h"

namespace satchelry {

// Opens a stash file. What does not walk opens read-only with the rows read before it,
// saying where and why.
[[nodiscard]] Result<ItemTable> ParseStash(const std::string& path,
                                           std::span<const std::uint8_t> image);

// The page of the stash `state` holds that an item can go on: `page` (from 0), or the first
// that holds items; refused for a file without pages, a page it does not have, or one kept as
// its bytes.
[[nodiscard]] Result<std::size_t> ItemPageOf(const CharacterState& state,
                                             std::optional<std::size_t> page);

// The file the rows make of the stash `state` holds: `records[i]` is the record of
// `rows[i]`, and each row lies on its page (the first, for a row without one), in row order,
// the items in its sockets after it. Walked again before it is given: the pages must hold
// exactly these records. Gives each row's new offset.
struct StashImage {
  Bytes image;
  std::vector<std::size_t> offsets;
};
[[nodiscard]] Result<StashImage> RebuildStashImage(const CharacterState& state,
                                                   const std::vector<ItemRow>& rows,
                                                   const std::vector<Bytes>& records);

}  // namespace satchelry
