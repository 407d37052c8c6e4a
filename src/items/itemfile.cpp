#include "items/itemfile.h"

#include <algorithm>

#include "items/windows1252.h"
#include "model/programinfo.h"

namespace satchelry {

std::string SignatureLine() {
  return std::string("Extracted with Satchelry, the Diablo II item editor - ") + kWebSiteAddress;
}

namespace {

// A byte that would start a new line, move the cursor or stop a terminal in a listed name.
bool IsControlByte(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

Result<Bytes> StoredName(std::string_view name) {
  auto encoded = ToWindows1252(name);
  if (!encoded || std::any_of(encoded->begin(), encoded->end(), IsControlByte)) {
    return Fail(ErrorCode::kRefused, "The item name \"" + std::string(name) +
                                         "\" holds a character that an item file cannot store.");
  }
  if (encoded->size() > itemfile::kMaxNameLength) {
    return Fail(ErrorCode::kRefused, "The item name \"" + std::string(name) + "\" is " +
                                         std::to_string(encoded->size()) +
                                         " bytes long; an item file holds at most 30.");
  }
  return std::move(*encoded);
}

}  // namespace

bool IsStorableItemName(std::string_view name) { return StoredName(name).has_value(); }

Result<void> CheckItemName(std::string_view name) {
  auto stored = StoredName(name);
  if (!stored) return std::unexpected(stored.error());
  return {};
}

Result<Bytes> ItemFileImage(std::span<const std::uint8_t> sourceBytes, std::string_view name) {
  auto encoded = StoredName(name);
  if (!encoded) return std::unexpected(encoded.error());

  Bytes image(sourceBytes.begin(), sourceBytes.end());
  image.resize(image.size() + itemfile::kNameAfterRecords - 1, 0x00);
  image.insert(image.end(), encoded->begin(), encoded->end());
  image.push_back(0x00);
  const std::string signature = SignatureLine();
  image.insert(image.end(), signature.begin(), signature.end());
  return image;
}

Result<void> WriteItemFile(FileService& files, const std::string& destination,
                           std::span<const std::uint8_t> sourceBytes, std::string_view name) {
  auto image = ItemFileImage(sourceBytes, name);
  if (!image) return std::unexpected(image.error());
  return files.ReplaceAtomically(destination, *image);
}

Result<ItemFileContent> ReadItemFile(FileService& files, const std::string& path) {
  auto image = files.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  if (image->size() < record::kRecordSize) {
    return Fail(ErrorCode::kBadRecord,
                "\"" + path + "\" is not an item file: it holds " + std::to_string(image->size()) +
                    " bytes, fewer than one 27-byte item record.");
  }
  const auto group = GroupAt(*image, itemfile::kRecordAt, true);
  if (!group) {
    if (group.error().pastTheEnd && group.error().at == 0) {
      return Fail(ErrorCode::kBadRecord,
                  "\"" + path + "\" is not an item file: it holds " + std::to_string(image->size()) +
                      " bytes, fewer than its item record's " +
                      std::to_string(LayoutOf(*image, true).length) + ".");
    }
    return Fail(ErrorCode::kBadRecord,
                "\"" + path + "\" is not an item file: it does not begin with the \"JM\" of "
                "an item record.");
  }
  ItemFileContent content;
  content.fields = ReadRecordFields(*image, itemfile::kRecordAt, *group->layout);
  content.nameAt = group->length + itemfile::kNameAfterRecords;
  if (image->size() > content.nameAt) {
    const auto first = image->begin() + static_cast<std::ptrdiff_t>(content.nameAt);
    const auto limit = first + static_cast<std::ptrdiff_t>(
                                   std::min(itemfile::kMaxNameLength, image->size() - content.nameAt));
    content.name = FromWindows1252(std::span<const std::uint8_t>(&*first, static_cast<std::size_t>(std::find(first, limit, 0x00) - first)));
  }
  content.image = std::move(*image);
  return content;
}

}  // namespace satchelry
