#pragma once

// Writing single fields of one record: the whole file is read once, changed in memory and
// replaced, so either every field is written or none.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/fileservice.h"
#include "model/itemtable.h"

namespace satchelry {

// A value for one bit field of a record; one that does not fit the field is refused.
struct FieldValue {
  BitField field;
  std::uint64_t value;
};

// The record with each value set in its field, no other bit changed; a value that does not
// fit its field refuses them all.
[[nodiscard]] Result<Bytes> WithFieldValues(Bytes record, const std::vector<FieldValue>& values);

// A record of 1.07 and later in `version` with each value set in its typed field (the
// identified flag, the place, the slot, the column, the row, the panel) and encoded anew;
// a value that does not fit, or a field no write changes, refuses them all.
[[nodiscard]] Result<Bytes> WithLaterValues(std::span<const std::uint8_t> record,
                                            std::uint32_t version,
                                            const std::vector<FieldValue>& values);

// What to write into a record, given the record as it is and its layout; it may refuse, and
// then nothing is written.
using RecordWrite = std::function<Result<std::vector<FieldValue>>(
    std::span<const std::uint8_t> record, const RecordLayout& layout)>;

// Writes the fields into the record of an item file, which must begin with a whole record,
// read by its bits. Every other bit of the file is kept; when no bit changes, the file is not
// written. Both functions give the record's bytes as they are now.
[[nodiscard]] Result<Bytes> PatchItemFile(FileService& files, const std::string& path,
                                          const RecordWrite& write);

// Writes the fields into the row's own record, and into its From file: in the open character
// the bytes this editor holds are changed and written, refused when the character is
// read-only or its file has changed on disk since; the held bytes follow the write. For a row
// added from an item file, the item file's record is written too where `itemFile` says so
// (the command line's add leaves it as it is). The row's texts follow its record.
enum class ItemFileWrite { kWrite, kLeave };
[[nodiscard]] Result<Bytes> PatchRowRecord(FileService& files, ItemTable& table, int row,
                                           const RecordWrite& write,
                                           ItemFileWrite itemFile = ItemFileWrite::kWrite);

// Puts `record` in the place of the row's record, in its From file as PatchRowRecord does: a
// record of 1.07 and later, encoded anew, whose length may differ from the old one's. In the
// character the records after it move with it, its size and checksum are set, and the new bytes
// must read again as the rows meant; in an item file the record's bytes are replaced where they
// lie. The row's field map follows its new bits.
[[nodiscard]] Result<Bytes> ReplaceRowRecord(FileService& files, ItemTable& table, int row,
                                             Bytes record,
                                             ItemFileWrite itemFile = ItemFileWrite::kWrite);

}  // namespace satchelry
