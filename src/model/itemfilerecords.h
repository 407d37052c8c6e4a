#pragma once

// Where the records of an item file (.d2i, items/itemfile.h) lie and how they are read: at its
// first byte, in the encoding its bits give (a bare record tree of 1.07 and later) or as a
// record of 1.00 to 1.06; or after the 8 bytes that say its version. The editor's writes into
// an item file find its record here.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/record.h"

namespace satchelry {

namespace itemfile {
inline constexpr std::size_t kRecordAt = 0;
// "SD2I", then the save version, u32 little-endian; a file of the first layout begins with the
// record's "JM".
inline constexpr char kVersionedMark[4] = {'S', 'D', '2', 'I'};
inline constexpr std::size_t kVersionedRecordAt = 8;
}  // namespace itemfile

// Where an item file's records lie: their offset, the save version they were read in (0 for the
// first layout, whose kinds come from their bits), and each record's field map, the item's
// first, then those of the items in its sockets.
struct ItemFileRecords {
  std::size_t at = itemfile::kRecordAt;
  std::uint32_t saveVersion = 0;
  std::vector<FieldMap> maps;
  std::size_t length = 0;  // of all of them
  // A file that is the records and nothing else, as every editor of 1.07 and later writes
  // them: no name follows. `readsAs` is every version whose encoding reads it to its end, the
  // one taken (`saveVersion`) among them.
  bool bare = false;
  std::vector<std::uint32_t> readsAs;
};
// Refused, saying why, when the file does not begin with whole records (in their version's
// layout, for a file that says its version), is empty, or is a save or a shared stash. A file
// that does not say its version is read as a bare record tree of 1.07 and later first, and
// only then as this editor's item file of 1.00 to 1.06.
[[nodiscard]] Result<ItemFileRecords> ItemFileRecordsOf(const std::string& path,
                                                        std::span<const std::uint8_t> image);

}  // namespace satchelry
