#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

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

// The layout of the record that `record` begins with, by its bits (for the game's saves and
// for item files); where `byBits` is false, the fixed 27-byte record of files that are not
// the game's. Fewer than five bytes give the 27-byte layout.
const RecordLayout& LayoutOf(std::span<const std::uint8_t> record, bool byBits);

// A record and the records of the items in its sockets, which follow it at once.
struct RecordGroup {
  const RecordLayout* layout;
  std::size_t children;  // how many records follow it
  std::size_t length;    // its bytes and its children's
};
// The group at `base`; refused, with the offset of the record at fault, when a record does
// not begin with "JM" or reaches past the end.
struct GroupFault {
  std::size_t at;
  bool pastTheEnd;
};
std::expected<RecordGroup, GroupFault> GroupAt(std::span<const std::uint8_t> image,
                                               std::size_t base, bool byBits);

// The interpreted fields of one record, read from a file image at the record's base.
// A field that lies (even partly) past the end of the image, or that the kind does not
// have, is empty.
struct RecordFields {
  const RecordLayout* layout = &record::kLayout27;
  std::optional<std::uint32_t> typeCode;  // three characters, the first in the low byte
  std::optional<unsigned> quantity;
  std::optional<std::uint8_t> slot;
  std::optional<std::uint8_t> socketCount;
  std::optional<bool> notInGrid;
  std::optional<bool> identified;
  std::optional<bool> socketed;
  std::optional<std::uint8_t> location;  // the location byte
  std::optional<std::uint16_t> typeWord;
  std::optional<std::uint8_t> quality;             // the rarity index, 0 to 7
  std::optional<std::uint16_t> currentDurability;  // 9 bits in saves of 1.10 and later
  std::optional<std::uint16_t> maxDurability;
  std::optional<std::uint8_t> positionByte;
  std::optional<std::uint8_t> column;
  std::optional<std::uint8_t> row;
  std::optional<std::uint16_t> containerWord;
  std::optional<std::uint8_t> containerCode;
  std::optional<std::uint8_t> place;  // 1.07 and later: stored, worn, belt, cursor or socket
};

RecordFields ReadRecordFields(std::span<const std::uint8_t> image, std::size_t base,
                              const RecordLayout& layout = record::kLayout27);

// The item-type table's index of a record's type: from its type word or its type code.
std::optional<std::size_t> TypeIndexOf(const RecordFields& fields);
// The quantity of a stack (thrown weapons and potions, tomes, arrows, bolts, keys, gold), or
// none for a type that is no stack or a kind without a quantity.
std::optional<unsigned> QuantityOf(std::span<const std::uint8_t> record,
                                   const RecordFields& fields);
// The three letters of a type code.
std::string TypeCodeText(std::uint32_t code);

// True when all the record's bytes (27 for the 27-byte layout) lie inside the image and it
// begins with "JM".
// The same for a record of that field map: the remaster's records begin with no "JM".
bool IsWholeRecordOf(std::span<const std::uint8_t> image, std::size_t base,
                     const RecordLayout& layout);
bool IsWholeRecord(std::span<const std::uint8_t> image, std::size_t base,
                   std::size_t length = record::kRecordSize);

}  // namespace satchelry
