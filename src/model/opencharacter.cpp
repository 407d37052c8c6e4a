#include "model/opencharacter.h"

#include <algorithm>
#include <cctype>

namespace satchelry {
namespace {

// Why rewriting the list would damage the file, or empty when it is safe.
std::string UnsafeListMessage(const std::string& path, std::span<const std::uint8_t> image,
                              std::size_t listOffset, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = record::RecordOffset(listOffset, i);
    if (IsWholeRecord(image, at)) continue;
    const bool inside = at <= image.size() && image.size() - at >= record::kRecordSize;
    return "This character holds items this editor cannot rewrite; you can look at it and "
           "extract from it, but not change it. In \"" + path + "\", item " + std::to_string(i) +
           " (at offset " + std::to_string(at) + ")" +
           (inside ? " does not begin with \"JM\"" : " lies past the end of the file") +
           ": its items are not the fixed 27-byte records this editor rewrites, and changing it "
           "would corrupt it.";
  }
  return {};
}

// In a save, the offset of the first byte after the item list that a save would erase:
// a save writes there only its terminator and zeros, so anything else (a second item list,
// data this editor does not know) would be lost.
std::optional<std::size_t> DataAfterTheList(std::span<const std::uint8_t> image,
                                            std::size_t listEnd) {
  if (listEnd >= image.size()) return std::nullopt;
  const auto tail = image.subspan(listEnd);
  const std::size_t terminator = sizeof(record::kListTerminator);
  const bool terminated =
      tail.size() >= terminator &&
      std::equal(std::begin(record::kListTerminator), std::end(record::kListTerminator), tail.begin());
  const auto from = tail.begin() + static_cast<std::ptrdiff_t>(terminated ? terminator : 0);
  const auto kept = std::find_if(from, tail.end(), [](std::uint8_t b) { return b != 0x00; });
  if (kept == tail.end()) return std::nullopt;
  return listEnd + static_cast<std::size_t>(kept - tail.begin());
}

}  // namespace

std::optional<std::size_t> FindListOffset(std::span<const std::uint8_t> image,
                                          std::size_t lastStart) {
  const bool signedSave = HasSaveSignature(image);
  for (std::size_t p = 0; p <= lastStart && p + 1 < image.size(); ++p) {
    // In a save, no byte of the marker may be one of the character's name.
    const bool inName = p + 1 >= record::kNameField.offset &&
                        p < record::kNameField.offset + record::kNameField.width;
    if (signedSave && inName) continue;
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
  table.state.readOnlyMessage = UnsafeListMessage(path, image, *listOffset, count);
  if (table.state.readOnlyMessage.empty() && HasSaveSignature(image)) {
    if (const auto kept = DataAfterTheList(image, record::RecordOffset(*listOffset, count))) {
      table.state.readOnlyMessage =
          "This character holds data after its items that a save would erase; you can look at "
          "it and extract from it, but not change it. The first such byte is at offset " +
          std::to_string(*kept) + " of \"" + path + "\".";
    }
  }
  table.state.writable = table.state.readOnlyMessage.empty();
  table.state.image.assign(image.begin(), image.end());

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

Result<ItemTable> OpenCharacter(FileService& files, const std::string& path) {
  auto image = files.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  return ParseCharacter(path, *image);
}

Result<void> CheckUnchangedOnDisk(FileService& files, const CharacterState& state) {
  auto now = files.ReadAll(state.path);
  if (!now) return std::unexpected(now.error());
  if (*now != state.image) {
    return Fail(ErrorCode::kChangedOnDisk,
                "\"" + state.path + "\" has changed on disk since this editor last read or "
                "wrote it (another program may have saved it). Nothing was written: open the "
                "character again and make your changes there.");
  }
  return {};
}

std::string BackupSuggestion(const std::string& characterPath) {
  const std::string extension = ".d2s";
  std::string base = characterPath;
  if (base.size() >= extension.size() &&
      std::equal(extension.begin(), extension.end(), base.end() - 4,
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    base.resize(base.size() - extension.size());
  }
  return base + ".bak";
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
