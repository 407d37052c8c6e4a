#include "model/recordfields.h"

#include <algorithm>

namespace satchelry {

std::optional<std::uint8_t> ReadByteField(std::span<const std::uint8_t> image, std::size_t base,
                                          Field field) {
  const std::size_t at = base + field.offset;
  if (at >= image.size()) return std::nullopt;
  return image[at];
}

std::optional<std::uint16_t> ReadWordField(std::span<const std::uint8_t> image, std::size_t base,
                                           Field field) {
  const std::size_t at = base + field.offset;
  if (at + 1 >= image.size()) return std::nullopt;
  return static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8));
}

RecordFields ReadRecordFields(std::span<const std::uint8_t> image, std::size_t base) {
  return RecordFields{
      .identified = ReadByteField(image, base, record::kIdentified),
      .socketed = ReadByteField(image, base, record::kSocketed),
      .location = ReadByteField(image, base, record::kLocation),
      .typeWord = ReadWordField(image, base, record::kTypeWord),
      .quality = ReadByteField(image, base, record::kQuality),
      .currentDurability = ReadByteField(image, base, record::kCurrentDurability),
      .maxDurability = ReadByteField(image, base, record::kMaxDurability),
      .position = ReadByteField(image, base, record::kPosition),
      .containerWord = ReadWordField(image, base, record::kContainerWord),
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

}  // namespace satchelry

namespace satchelry {

std::optional<bool> FlagState(std::optional<std::uint8_t> flagByte, std::uint8_t yesValue) {
  if (!flagByte) return std::nullopt;
  if (*flagByte == yesValue) return true;
  if (*flagByte == 0x00) return false;
  return std::nullopt;
}

}  // namespace satchelry

namespace satchelry {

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
