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

namespace {

std::string CannotRewrite(const std::string& path, std::size_t item, std::size_t at, bool pastTheEnd,
                          bool gameSave) {
  return "This character holds items this editor cannot rewrite; you can look at it and "
         "extract from it, but not change it. In \"" + path + "\", item " + std::to_string(item) +
         " (at offset " + std::to_string(at) + ")" +
         (pastTheEnd ? " lies past the end of the file" : " does not begin with \"JM\"") +
         (gameSave ? ": the list is out of step there, and changing it would corrupt it."
                   : ": its items are not the fixed 27-byte records this editor rewrites, and "
                     "changing it would corrupt it.");
}

// A game save's list: records of any kind, each followed by those in its sockets, then the
// corpse and mercenary sections, which a save carries as they are.
void WalkGameList(const std::string& path, std::span<const std::uint8_t> image, ItemTable& table,
                  std::size_t count) {
  CharacterState& state = table.state;
  std::size_t at = state.listOffset + record::kListHeaderSize;
  for (std::size_t i = 0; i < count; ++i) {
    const auto group = GroupAt(image, at, true);
    if (!group) {
      state.readOnlyMessage = CannotRewrite(path, i, group.error().at, group.error().pastTheEnd, true);
      return;
    }
    std::size_t offset = at;
    for (std::size_t k = 0; k <= group->children; ++k) {
      const RecordLayout& layout = LayoutOf(image.subspan(offset), true);
      ItemRow row;
      row.id = std::to_string(table.rows.size());
      FillRowTexts(row, ReadRecordFields(image, offset, layout));
      if (k > 0) row.location = kSocketLocation;
      row.fromFile = path;
      row.sourceOffset = std::to_string(offset);
      table.rows.push_back(std::move(row));
      offset += layout.length;
    }
    at += group->length;
  }
  const auto tail = image.subspan(at);
  if (!tail.empty() && (tail.size() < record::kMarkerSize || tail[0] != record::kMarker[0] ||
                        tail[1] != record::kMarker[1])) {
    state.readOnlyMessage =
        "This character holds items this editor cannot rewrite; you can look at it and extract "
        "from it, but not change it. In \"" + path + "\", its item list does not end at the "
        "corpse section's marker \"JM\" (offset " + std::to_string(at) + "), so the list is out "
        "of step.";
  }
}

}  // namespace

Result<ItemTable> ParseCharacter(const std::string& path, std::span<const std::uint8_t> image) {
  if (auto version = CheckSaveVersion(path, image); !version) return std::unexpected(version.error());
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
  CharacterState& state = table.state;
  state.path = path;
  state.listOffset = *listOffset;
  state.itemCount = static_cast<long long>(count);
  if (HasSaveSignature(image)) {
    WalkGameList(path, image, table, count);
    const auto byHeader = ListOffsetByHeader(image);
    if (byHeader != listOffset) {
      state.readOnlyMessage =
          "This character's item list is not where its header says; you can look at it and "
          "extract from it, but not change it. In \"" + path + "\" the list marker is found at "
          "offset " + std::to_string(*listOffset - record::kMarkerSize) + ", but the header " +
          (byHeader ? "places it at offset " + std::to_string(*byHeader - record::kMarkerSize)
                    : std::string("cannot be walked to the list")) + ".";
    } else if (*listOffset + kCountHighByte < image.size() && image[*listOffset + kCountHighByte] != 0) {
      state.readOnlyMessage =
          "This character counts more items than this editor can write (the second byte of its "
          "item count is " + std::to_string(image[*listOffset + kCountHighByte]) + "); you can "
          "look at it and extract from it, but not change it.";
    }
  } else {
    state.readOnlyMessage = UnsafeListMessage(path, image, *listOffset, count);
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
  }
  state.writable = state.readOnlyMessage.empty();
  state.image.assign(image.begin(), image.end());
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
