#include "model/opencharacter.h"

namespace satchelry {
namespace {

// Why rewriting the list would damage the file, or empty when it is safe.
std::string UnsafeListReason(std::span<const std::uint8_t> image, std::size_t listOffset,
                             std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = record::RecordOffset(listOffset, i);
    if (IsWholeRecord(image, at)) continue;
    const std::string where = "item " + std::to_string(i) + " (at offset " + std::to_string(at) + ")";
    const bool inside = at <= image.size() && image.size() - at >= record::kRecordSize;
    return where + (inside ? " does not begin with \"JM\"" : " lies past the end of the file") +
           ". Its items are not the fixed 27-byte records this editor rewrites, so changing it "
           "would corrupt it.";
  }
  return {};
}

}  // namespace

std::optional<std::size_t> FindListOffset(std::span<const std::uint8_t> image,
                                          std::size_t lastStart) {
  for (std::size_t p = 0; p <= lastStart && p + 1 < image.size(); ++p) {
    if (image[p] == record::kMarker[0] && image[p + 1] == record::kMarker[1]) {
      return p + record::kMarkerSize;
    }
  }
  return std::nullopt;
}

Result<ItemTable> ParseCharacter(const std::string& path, std::span<const std::uint8_t> image) {
  const auto listOffset = FindListOffset(image, record::kOpenSearchLast);
  if (!listOffset) {
    return Fail(ErrorCode::kNoItemList,
                "\"" + path + "\" is not a character this editor can open: no item list marker "
                "\"JM\" begins in its first 1301 bytes.");
  }
  if (*listOffset + record::kCountByte >= image.size()) {
    return Fail(ErrorCode::kNoItemList,
                "\"" + path + "\" is not a character this editor can open: its item list marker "
                "ends the file, with no item count after it.");
  }

  ItemTable table;
  const std::size_t count = image[*listOffset + record::kCountByte];
  table.state.path = path;
  table.state.listOffset = *listOffset;
  table.state.itemCount = static_cast<long long>(count);
  table.state.notWritableReason = UnsafeListReason(image, *listOffset, count);
  table.state.writable = table.state.notWritableReason.empty();

  table.rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = record::RecordOffset(*listOffset, i);
    ItemRow row;
    row.id = std::to_string(i);
    FillRowTexts(row, ReadRecordFields(image, at));
    row.fromFile = path;
    row.sourceOffset = std::to_string(at);
    table.rows.push_back(std::move(row));
  }
  return table;
}

Result<OpenedCharacter> OpenCharacter(FileService& files, const std::string& path) {
  auto image = files.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  auto table = ParseCharacter(path, *image);
  if (!table) return std::unexpected(table.error());
  return OpenedCharacter{std::move(*table), std::move(*image)};
}

Result<void> BackupCharacter(FileService& files, const std::string& character,
                             const std::string& backup) {
  auto copied = files.CopyNoOverwrite(character, backup);
  if (!copied) {
    return Fail(copied.error().code, "No backup was created. " + copied.error().message);
  }
  return {};
}

}  // namespace satchelry
