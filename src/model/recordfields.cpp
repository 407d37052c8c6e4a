/*
 * Turns the packed bits of item records into typed values and back, and works out how long a
 * record and its socketed items are. LayoutOf picks a fixed layout from a few leading bits,
 * GroupAt uses it to step from a record over its children, and ReadRecordFields applies a given
 * layout to fill a RecordFields. TypeIndexOf and QuantityOf then interpret those fields, so they
 * need the result of ReadRecordFields first. Nothing is kept between calls, but a RecordFields
 * points at its layout, which must outlive it.
 */
#include "model/recordfields.h"

#include <algorithm>

#include "model/latersave.h"
#include "model/nametables.h"

namespace satchelry {
namespace {

// A field may end exactly at the last bit: in 27 bytes (216 bits) the container word, bits 200 to
// 215, still fits.
bool Inside(std::size_t size, BitField field) { return field.EndBit() <= 8 * size; }

// The cast narrows without a check, so T must be wide enough for the field.
template <typename T>
std::optional<T> Read(std::span<const std::uint8_t> record, BitField field) {
  const auto value = ReadBits(record, field);
  if (!value) return std::nullopt;
  return static_cast<T>(*value);
}

}  // namespace

std::optional<std::uint64_t> ReadBits(std::span<const std::uint8_t> record, BitField field) {
  if (!Inside(record.size(), field)) return std::nullopt;
  // The bytes the field touches, little-endian (at most five for a field of 32 bits), then
  // shifted down to the field's first bit and masked to its width.
  const std::size_t first = field.first / 8;
  // The width must be at least 1 here, or the subtraction could wrap. For the field {58, 24} the
  // bytes are 7 to 10, and the result is shifted down by 2.
  const std::size_t last = (field.EndBit() - 1) / 8;
  std::uint64_t bytes = 0;
  // Runs from the highest byte down, so that byte `first` ends up lowest; testing before the
  // decrement lets it stop at byte 0 without wrapping.
  for (std::size_t i = last + 1; i-- > first;) bytes = (bytes << 8) | record[i];
  return (bytes >> (field.first % 8)) & field.Max();
}

Result<void> WriteBits(std::span<std::uint8_t> record, BitField field, std::uint64_t value) {
  if (!Inside(record.size(), field)) {
    return Fail(ErrorCode::kBadRecord, "The item record ends before its field at bit " +
                                           std::to_string(field.first) + "; nothing was written.");
  }
  // Both refusals come before the first bit is stored, so a failed write leaves no half-changed
  // field.
  if (value > field.Max()) {
    return Fail(ErrorCode::kRefused, "The value " + std::to_string(value) + " does not fit the " +
                                         std::to_string(field.width) + "-bit field at bit " +
                                         std::to_string(field.first) +
                                         " of the item record (at most " +
                                         std::to_string(field.Max()) + "); nothing was written.");
  }
  // Sets or clears one bit at a time, which keeps neighbouring fields that share the first or last
  // byte.
  for (std::size_t k = 0; k < field.width; ++k) {
    const std::size_t bit = field.first + k;
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    if ((value >> k) & 1u) {
      record[bit / 8] = static_cast<std::uint8_t>(record[bit / 8] | mask);
    } else {
      record[bit / 8] = static_cast<std::uint8_t>(record[bit / 8] & ~mask);
    }
  }
  return {};
}

const RecordLayout& LayoutOf(std::span<const std::uint8_t> record, bool byBits) {
  if (!byBits) return record::kLayout27;
  const auto format = ReadBits(record, record::kRecordFormat);
  const auto ear = ReadBits(record, record::kEar);
  const auto compact = ReadBits(record, record::kCompact);
  if (!format || !ear || !compact) return record::kLayout27;
  // The ear bit is tested before the compact bit, so an ear is never taken for a 15-byte record.
  // Any format other than 0 gets the later fixed layouts.
  if (*format == 0) return *ear ? record::kLayoutEar27 : record::kLayout27;
  if (*ear) return record::kLayoutEar26;
  return *compact ? record::kLayout15 : record::kLayout31;
}

// Goes one level deep: a child's own socket count is not followed. A 31-byte record announcing two
// 15-byte children has them at base + 31 and base + 46, and a group length of 61.
std::expected<RecordGroup, GroupFault> GroupAt(std::span<const std::uint8_t> image,
                                               std::size_t base, bool byBits) {
  const auto whole = [&](std::size_t at, const RecordLayout& layout) -> std::optional<GroupFault> {
    // Comparing `at` with the size first keeps the unsigned subtraction from wrapping.
    if (at > image.size() || image.size() - at < layout.length) return GroupFault{at, true};
    if (!IsWholeRecord(image, at, layout.length)) return GroupFault{at, false};
    return std::nullopt;
  };
  // Clamped because subspan needs an offset within the image; past the end it gives an empty span,
  // which `whole` then reports as a fault.
  const auto record = [&](std::size_t at) { return image.subspan(std::min(at, image.size())); };
  const RecordLayout& layout = LayoutOf(record(base), byBits);
  if (auto fault = whole(base, layout)) return std::unexpected(*fault);
  RecordGroup group{&layout, 0, layout.length};
  // The dereference relies on `whole` having found all the layout's bytes present.
  const std::size_t children =
      layout.socketCount.width == 0
          ? 0
          : static_cast<std::size_t>(*ReadBits(record(base), layout.socketCount));
  for (std::size_t i = 0; i < children; ++i) {
    const std::size_t at = base + group.length;
    const RecordLayout& child = LayoutOf(record(at), byBits);
    if (auto fault = whole(at, child)) return std::unexpected(*fault);
    group.length += child.length;
    ++group.children;
  }
  return group;
}

RecordFields ReadRecordFields(std::span<const std::uint8_t> image, std::size_t base,
                              const RecordLayout& layout) {
  const auto r = image.subspan(std::min(base, image.size()));
  const auto read = [&]<typename T>(BitField field, T) -> std::optional<T> {
    // An absent field is {0, 0}, which passes the bounds test in ReadBits, so it must be stopped
    // here.
    if (field.width == 0) return std::nullopt;
    return Read<T>(r, field);
  };
  return RecordFields{
      .layout = &layout,
      .typeCode = read(layout.typeCode, std::uint32_t{}),
      .quantity = read(layout.quantity, unsigned{}),
      .slot = read(layout.slot, std::uint8_t{}),
      .socketCount = read(layout.socketCount, std::uint8_t{}),
      .notInGrid = read(layout.notInGrid, bool{}),
      .identified = read(layout.identified, bool{}),
      .socketed = read(layout.socketed, bool{}),
      .location = read(layout.locationByte, std::uint8_t{}),
      .typeWord = read(layout.typeWord, std::uint16_t{}),
      .quality = read(layout.quality, std::uint8_t{}),
      .currentDurability = read(layout.currentDurability, std::uint16_t{}),
      .maxDurability = read(layout.maxDurability, std::uint16_t{}),
      .positionByte = read(layout.positionByte, std::uint8_t{}),
      .column = read(layout.column, std::uint8_t{}),
      .row = read(layout.row, std::uint8_t{}),
      .containerWord = read(layout.containerWord, std::uint16_t{}),
      .containerCode = read(layout.containerCode, std::uint8_t{}),
      .place = read(layout.place, std::uint8_t{}),
  };
}

std::optional<unsigned> QuantityOf(std::span<const std::uint8_t> record,
                                   const RecordFields& fields) {
  const BitField field = fields.layout->quantity;
  // From 1.07 on only a stack's record holds a quantity.
  if (fields.layout->kind == RecordKind::kLater) return fields.quantity;
  const auto index = TypeIndexOf(fields);
  // The compact layout has a type code but no quantity; without the width test, gold would be read
  // from bit 0.
  if (field.width == 0 || !index) return std::nullopt;
  const std::size_t i = *index;
  constexpr std::size_t kGold = 282;
  const bool stack = (i >= 43 && i <= 51) || (i >= 80 && i <= 85) || (i >= 136 && i <= 144) ||
                     i == 277 || i == 278 || i == 285 || i == 287 || i == 302;
  if (i == kGold) {
    // Reads past the 9-bit field's end: an amount of 600 would come out as 88 from 9 bits alone.
    const auto gold = ReadBits(record, {field.first, 12});  // gold counts to 4095
    return gold ? std::optional<unsigned>(static_cast<unsigned>(*gold)) : std::nullopt;
  }
  return stack ? fields.quantity : std::nullopt;
}

// The low byte comes first, so 0x636261 gives "abc". The result always has three characters, even
// where a byte is 0.
std::string TypeCodeText(std::uint32_t code) {
  return {static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
          static_cast<char>((code >> 16) & 0xFF)};
}

std::optional<std::size_t> TypeIndexOf(const RecordFields& fields) {
  // From 1.07 on the walk read the code's letters.
  if (fields.layout->kind == RecordKind::kLater)
    return ItemTypeIndexOfCode(fields.layout->code.data());
  if (fields.typeWord) return ItemTypeIndex(*fields.typeWord);
  if (fields.typeCode) return ItemTypeIndexOfCode(TypeCodeText(*fields.typeCode));
  return std::nullopt;
}

bool IsWholeRecordOf(std::span<const std::uint8_t> image, std::size_t base,
                     const RecordLayout& layout) {
  // With no marker to test, only the bounds are left; a length of 0 would pass them even at the
  // end of the image, so it is refused.
  if (layout.kind == RecordKind::kLater && layout.saveVersion >= kVersionRemaster)
    return base <= image.size() && image.size() - base >= layout.length && layout.length > 0;
  return IsWholeRecord(image, base, layout.length);
}

// The order of the tests matters: the size and minimum length checks make sure both marker bytes
// exist before they are read.
bool IsWholeRecord(std::span<const std::uint8_t> image, std::size_t base, std::size_t length) {
  return base <= image.size() && image.size() - base >= length && length >= record::kMarkerSize &&
         image[base] == record::kMarker[0] && image[base + 1] == record::kMarker[1];
}

}  // namespace satchelry
