#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/error.h"
#include "model/record.h"

namespace satchelry {

// The value of a bit field of the record that `record` begins with; none when the field
// reaches past the end of the bytes.
std::optional<std::uint64_t> ReadBits(std::span<const std::uint8_t> record, BitField field);

// Stores `value` in the field and changes no other bit. A value that does not fit the field,
// or a field past the end of the bytes, is refused and nothing is changed.
[[nodiscard]] Result<void> WriteBits(std::span<std::uint8_t> record, BitField field,
                                     std::uint64_t value);

// The interpreted fields of one record, read from a file image at the record's base.
// A field that lies (even partly) past the end of the image is empty.
struct RecordFields {
  std::optional<bool> identified;
  std::optional<bool> socketed;
  std::optional<std::uint8_t> location;  // the location byte
  std::optional<std::uint16_t> typeWord;
  std::optional<std::uint8_t> quality;   // the rarity index, 0 to 7
  std::optional<std::uint8_t> currentDurability;
  std::optional<std::uint8_t> maxDurability;
  std::optional<std::uint8_t> positionByte;
  std::optional<std::uint8_t> column;
  std::optional<std::uint8_t> row;
  std::optional<std::uint16_t> containerWord;
  std::optional<std::uint8_t> containerCode;
};

RecordFields ReadRecordFields(std::span<const std::uint8_t> image, std::size_t base);

// True when all 27 bytes of the record lie inside the image and it begins with "JM".
bool IsWholeRecord(std::span<const std::uint8_t> image, std::size_t base);

// The 28 bytes a copy moves: the record and the byte after it. The record must lie wholly
// inside the image; the trailing byte alone may lie past its end and is then 0x00.
Bytes CopyBytes(std::span<const std::uint8_t> image, std::size_t base);

// The 28 bytes a copy moves, from `fromBase`: the bytes of `path` that begin at the record's
// first byte, `base`. Refused when the 27 record bytes do not all lie in the file or do not
// begin with "JM"; the trailing byte alone may lie past its end, and is then 0x00.
[[nodiscard]] Result<Bytes> RecordCopy(std::span<const std::uint8_t> fromBase,
                                       const std::string& path, std::size_t base);

}  // namespace satchelry
