#pragma once

// A stash file as the item table: a row for every record of its pages, each with its page,
// and the file made again from the rows.

#include <span>
#include <string>
#include <vector>

#include "model/fileservice.h"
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

// The frame of the stash `state` holds, as read or last written; refused for one that is
// read-only.
[[nodiscard]] Result<StashFile> StashFrameOf(const CharacterState& state);

// The file the rows make with `frame`: `records[i]` is the record of `rows[i]`, and each row
// lies on its page (the first that holds items, for a row without one), in row order, the
// items in its sockets after it. Walked again before it is given: the pages must hold
// exactly these records. Gives each row's new offset.
struct StashImage {
  Bytes image;
  std::vector<std::size_t> offsets;
  std::shared_ptr<const StashFile> frame;  // the new file's, as its walk found it
};
[[nodiscard]] Result<StashImage> RebuildStashImage(const CharacterState& state,
                                                   const StashFile& frame,
                                                   const std::vector<ItemRow>& rows,
                                                   const std::vector<Bytes>& records);

// Writes the file that `inFile` (the rows the file is to hold, with their records and pages)
// makes with `frame`, under the lock and only if the file still holds what was read; then the
// table's rows that the file holds, and its rows of the file, point at their new offsets.
// Rows the table holds and the file does not (added, deleted, not yet saved) stay as they are.
[[nodiscard]] Result<void> WriteStash(FileService& files, ItemTable& table,
                                      std::vector<ItemRow> inFile, const StashFile& frame);

}  // namespace satchelry
