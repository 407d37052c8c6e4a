#pragma once

// Writing single fields of one record: the whole file is read once, changed in memory and
// replaced, so either every field is written or none.

#include <span>
#include <string>

#include "model/itemtable.h"
#include "model/fileservice.h"

namespace satchelry {

// A one-byte field takes the low byte of `value`; a two-byte one the word, low byte first.
struct FieldValue {
  Field field;
  std::uint16_t value;
};

// Writes the fields into the record of an item file, which must begin with a whole record.
[[nodiscard]] Result<void> PatchItemFile(FileService& files, const std::string& path,
                                         std::span<const FieldValue> values);

// Writes the fields into the row's record, in its From file. In the open character the bytes
// this editor holds are changed and written, refused when the character is read-only or its
// file has changed on disk since; the held bytes follow the write.
[[nodiscard]] Result<void> PatchRowRecord(FileService& files, ItemTable& table, int row,
                                          std::span<const FieldValue> values);

}  // namespace satchelry
