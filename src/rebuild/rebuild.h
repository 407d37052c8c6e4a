#pragma once

// Saving the character: the item table becomes the character's item list again.
//
// With L the list offset, n rows and E = L + 2 + 27n, the new file holds: everything before L
// unchanged, n at L, the byte at L + 1 unchanged, row i's record at L + 2 + 27i, the list
// terminator "JM" 00 00 "JM" at E, then zeros up to M + 5, M being the larger of the old
// length and E + 4. The file never shrinks.

#include <string>
#include <vector>

#include "model/fileservice.h"
#include "model/gamesave.h"
#include "model/itemtable.h"

namespace satchelry {

struct RebuiltCharacter {
  Bytes image;                // the whole new character file
  std::vector<ItemRow> rows;  // every row pointing at its new record in the character
  long long itemCount = 0;    // what `in` shows afterwards: n - 1, n the items not in sockets
  std::size_t listEnd = 0;    // in a game save, where the new list's records end
  std::shared_ptr<const StashFile> stashFrame{};  // in a stash file, the new file's frame
};

// Builds the new character in memory from the bytes the table holds of it: each row's own
// record, in row order (in a game save each item's followed by those in its sockets). An
// added row that OK never placed is placed by the same rule, or the save is refused naming
// it. Reads and writes nothing.
[[nodiscard]] Result<RebuiltCharacter> RebuildCharacter(const ItemTable& table);

// Rebuilds and writes the character through the atomic replace, then points the rows at it.
// Refused when the file on disk is no longer what the table was read from or last wrote.
// On any failure the file, the rows and the state are as they were.
[[nodiscard]] Result<void> SaveCharacter(FileService& files, ItemTable& table);

}  // namespace satchelry
