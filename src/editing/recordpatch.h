#pragma once

// Writing single fields of one record: the whole file is read once, changed in memory and
// replaced, so either every field is written or none.

#include <functional>
#include <span>
#include <string>

#include "model/itemtable.h"
#include "model/fileservice.h"

namespace satchelry {

// A value for one bit field of a record; one that does not fit the field is refused.
struct FieldValue {
  BitField field;
  std::uint64_t value;
};

// A check of the record as it is about to be changed; a refusal writes nothing.
using RecordCheck = std::function<Result<void>(std::span<const std::uint8_t> record)>;

// Writes the fields into the record of an item file, which must begin with a whole record.
// Every other bit of the file is kept; when no bit changes, the file is not written. Both
// functions give the record's bytes as they are now.
[[nodiscard]] Result<Bytes> PatchItemFile(FileService& files, const std::string& path,
                                          std::span<const FieldValue> values,
                                          const RecordCheck& check = {});

// Writes the fields into the row's record, in its From file. In the open character the bytes
// this editor holds are changed and written, refused when the character is read-only or its
// file has changed on disk since; the held bytes follow the write.
[[nodiscard]] Result<Bytes> PatchRowRecord(FileService& files, ItemTable& table, int row,
                                           std::span<const FieldValue> values,
                                           const RecordCheck& check = {});

}  // namespace satchelry
