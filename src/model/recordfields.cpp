#include "model/recordfields.h"

#include <algorithm>

namespace satchelry {
namespace {

bool Inside(std::size_t size, BitField field) { return field.EndBit() <= 8 * size; }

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
  const std::size_t last = (field.EndBit() - 1) / 8;
  std::uint64_t bytes = 0;
  for (std::size_t i = last + 1; i-- > first;) bytes = (bytes << 8) | record[i];
  return (bytes >> (field.first % 8)) & field.Max();
}

Result<void> WriteBits(std::span<std::uint8_t> record, BitField field, std::uint64_t value) {
  if (!Inside(record.size(), field)) {
    return Fail(ErrorCode::kBadRecord, "The item record ends before its field at bit " +
                                           std::to_string(field.first) + "; nothing was written.");
  }
  if (value > field.Max()) {
    return Fail(ErrorCode::kRefused, "The value " + std::to_string(value) + " does not fit the " +
                                         std::to_string(field.width) + "-bit field at bit " +
                                         std::to_string(field.first) +
                                         " of the item record (at most " +
                                         std::to_string(field.Max()) + "); nothing was written.");
  }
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

RecordFields ReadRecordFields(std::span<const std::uint8_t> image, std::size_t base) {
  const auto r = image.subspan(std::min(base, image.size()));
  return RecordFields{
      .identified = Read<bool>(r, record::kIdentified),
      .socketed = Read<bool>(r, record::kSocketed),
      .location = Read<std::uint8_t>(r, record::kLocationByte),
      .typeWord = Read<std::uint16_t>(r, record::kTypeWord),
      .quality = Read<std::uint8_t>(r, record::kQuality),
      .currentDurability = Read<std::uint8_t>(r, record::kCurrentDurability),
      .maxDurability = Read<std::uint8_t>(r, record::kMaxDurability),
      .positionByte = Read<std::uint8_t>(r, record::kPositionByte),
      .column = Read<std::uint8_t>(r, record::kColumn),
      .row = Read<std::uint8_t>(r, record::kRow),
      .containerWord = Read<std::uint16_t>(r, record::kContainerWord),
      .containerCode = Read<std::uint8_t>(r, record::kContainerCode),
  };
}

bool IsWholeRecord(std::span<const std::uint8_t> image, std::size_t base) {
  return base <= image.size() && image.size() - base >= record::kRecordSize &&
         image[base] == record::kMarker[0] && image[base + 1] == record::kMarker[1];
}

Bytes CopyBytes(std::span<const std::uint8_t> image, std::size_t base) {
  Bytes out(record::kCopySize, 0x00);
  if (base >= image.size()) return out;
  const std::size_t available = std::min(record::kCopySize, image.size() - base);
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(base), available, out.begin());
  return out;
}

Result<Bytes> RecordCopy(std::span<const std::uint8_t> fromBase, const std::string& path,
                         std::size_t base) {
  if (fromBase.size() < record::kRecordSize) {
    return Fail(ErrorCode::kBadRecord, "The item record at offset " + std::to_string(base) +
                                           " of \"" + path +
                                           "\" reaches past the end of the file.");
  }
  if (!IsWholeRecord(fromBase, 0)) {
    return Fail(ErrorCode::kBadRecord, "The bytes at offset " + std::to_string(base) + " of \"" +
                                           path + "\" do not begin with \"JM\": they are no "
                                           "item record this editor can copy.");
  }
  return CopyBytes(fromBase, 0);
}

}  // namespace satchelry
