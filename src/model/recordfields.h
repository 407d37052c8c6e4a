#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/error.h"
#include "model/record.h"

namespace satchelry {

// The interpreted fields of one record, read from a file image at the record's base.
// A field that lies (even partly) past the end of the image is empty.
struct RecordFields {
  std::optional<std::uint8_t> identified;
  std::optional<std::uint8_t> socketed;
  std::optional<std::uint8_t> location;
  std::optional<std::uint16_t> typeWord;
  std::optional<std::uint8_t> quality;
  std::optional<std::uint8_t> currentDurability;
  std::optional<std::uint8_t> maxDurability;
  std::optional<std::uint8_t> position;
  std::optional<std::uint16_t> containerWord;
};

RecordFields ReadRecordFields(std::span<const std::uint8_t> image, std::size_t base);

// The value of a one- or two-byte field, or none past the end of the image.
std::optional<std::uint8_t> ReadByteField(std::span<const std::uint8_t> image, std::size_t base,
                                          Field field);
std::optional<std::uint16_t> ReadWordField(std::span<const std::uint8_t> image, std::size_t base,
                                           Field field);

// True when all 27 bytes of the record lie inside the image and it begins with "JM".
bool IsWholeRecord(std::span<const std::uint8_t> image, std::size_t base);

// The 28 bytes a copy moves: the record and the byte after it. The record must lie wholly
// inside the image; the trailing byte alone may lie past its end and is then 0x00.
Bytes CopyBytes(std::span<const std::uint8_t> image, std::size_t base);

}  // namespace satchelry

namespace satchelry {

// A flag byte read as yes (the set value), no (0x00) or neither (any other value, or none).
std::optional<bool> FlagState(std::optional<std::uint8_t> flagByte, std::uint8_t yesValue);

}  // namespace satchelry

namespace satchelry {

// The 28 bytes a copy moves, from `fromBase`: the bytes of `path` that begin at the record's
// first byte, `base`. Refused when the 27 record bytes do not all lie in the file or do not
// begin with "JM"; the trailing byte alone may lie past its end, and is then 0x00.
[[nodiscard]] Result<Bytes> RecordCopy(std::span<const std::uint8_t> fromBase,
                                       const std::string& path, std::size_t base);

}  // namespace satchelry
