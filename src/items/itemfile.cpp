/*
 * Turns a name and source bytes into the image of an item file, and reads such a file back into
 * fields, records and name. Writing passes through StoredName, which encodes the name or refuses
 * it; ItemFileImage then lays out the bytes and WriteItemFile hands them to the file service.
 * Reading finds the records first, since the place of the name follows from their length. Both
 * ways detect control characters with EscapedControls, so a name refused for one on writing is
 * refused on reading too.
 */
#include "items/itemfile.h"

#include <algorithm>

#include "items/windows1252.h"
#include "model/gamesave.h"
#include "model/programinfo.h"

namespace satchelry {

std::string SignatureLine() {
  return std::string("Extracted with Satchelry, the Diablo II item editor - ") + kWebSiteAddress;
}

namespace {

// A byte that would start a new line, move the cursor or stop a terminal in a listed name.
bool IsControlByte(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// Gives the bytes to store for a name, or the refusal that CheckItemName and ItemFileImage pass
// on. An empty name is accepted and gives no bytes.
Result<Bytes> StoredName(std::string_view name) {
  auto encoded = ToWindows1252(name);
  const std::string shown = EscapedControls(name);
  // The escaped text differs from the name exactly when the name holds a control character.
  if (!encoded || shown != name) {
    return Fail(ErrorCode::kRefused, "The item name \"" + shown +
                                         "\" holds a character that an item file cannot store.");
  }
  // The limit counts encoded bytes: 30 euro signs are 90 bytes of UTF-8 but 30 stored ones, and
  // pass.
  if (encoded->size() > itemfile::kMaxNameLength) {
    return Fail(ErrorCode::kRefused, "The item name \"" + shown + "\" is " +
                                         std::to_string(encoded->size()) +
                                         " bytes long; an item file holds at most " +
                                         std::to_string(itemfile::kMaxNameLength) + ".");
  }
  return std::move(*encoded);
}

}  // namespace

std::string EscapedControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  const auto escape = [&](unsigned value) {
    out += "\\x";
    out += kHex[value >> 4];
    out += kHex[value & 0xF];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // Steps over the second byte too, so C2 85 comes out as the single escape \x85.
      escape(static_cast<unsigned char>(text[++i]));
    } else if (IsControlByte(byte)) {
      escape(byte);
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsStorableItemName(std::string_view name) { return StoredName(name).has_value(); }

Result<void> CheckItemName(std::string_view name) {
  auto stored = StoredName(name);
  if (!stored) return std::unexpected(stored.error());
  return {};
}

Result<Bytes> ItemFileImage(std::span<const std::uint8_t> sourceBytes, std::string_view name,
                            std::uint32_t saveVersion) {
  auto encoded = StoredName(name);
  if (!encoded) return std::unexpected(encoded.error());

  Bytes image;
  if (IsLaterVersion(saveVersion)) {
    image.assign(std::begin(itemfile::kVersionedMark), std::end(itemfile::kVersionedMark));
    // Lowest byte first: version 96 is stored as the hex bytes 60 00 00 00.
    for (int k = 0; k < 4; ++k) image.push_back(static_cast<std::uint8_t>(saveVersion >> (8 * k)));
  }
  image.insert(image.end(), sourceBytes.begin(), sourceBytes.end());
  // The source bytes already end with the byte that followed the records, so only two zeros are
  // added: 27 record bytes and that byte make 28, and the name begins at 30.
  image.resize(image.size() + itemfile::kNameAfterRecords - 1, 0x00);
  image.insert(image.end(), encoded->begin(), encoded->end());
  // Ends the name for ReadItemFile, which would otherwise run on into the signature.
  image.push_back(0x00);
  const std::string signature = SignatureLine();
  image.insert(image.end(), signature.begin(), signature.end());
  return image;
}

Result<void> WriteItemFile(FileService& files, const std::string& destination,
                           std::span<const std::uint8_t> sourceBytes, std::string_view name,
                           std::uint32_t saveVersion) {
  auto image = ItemFileImage(sourceBytes, name, saveVersion);
  if (!image) return std::unexpected(image.error());
  return files.ReplaceAtomically(destination, *image);
}

Result<ItemFileContent> ReadItemFile(FileService& files, const std::string& path) {
  auto image = files.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  auto records = ItemFileRecordsOf(path, *image);
  if (!records) return std::unexpected(records.error());
  ItemFileContent content;
  // The fields and the name's offset are taken before `records` is moved from below.
  content.fields = ReadRecordFields(*image, records->at, *records->maps.front());
  content.nameAt = records->at + records->length + itemfile::kNameAfterRecords;
  content.records = std::move(*records);
  // A file that ends before the place of the name is read with an empty name.
  if (image->size() > content.nameAt) {
    const auto first = image->begin() + static_cast<std::ptrdiff_t>(content.nameAt);
    // Without a zero byte the name ends after 30 bytes or with the file, whichever comes first.
    const auto limit = first + static_cast<std::ptrdiff_t>(std::min(
                                   itemfile::kMaxNameLength, image->size() - content.nameAt));
    content.name = FromWindows1252(std::span<const std::uint8_t>(
        &*first, static_cast<std::size_t>(std::find(first, limit, 0x00) - first)));
  }
  // A name is held to the rule it was written by: a control character would reach a
  // terminal or a list raw.
  if (const std::string shown = EscapedControls(content.name); shown != content.name) {
    return Fail(ErrorCode::kBadRecord, "\"" + path + "\" gives its item the name \"" + shown +
                                           "\", which holds a control character that an item "
                                           "file cannot store; it is not read.");
  }
  content.image = std::move(*image);
  return content;
}

}  // namespace satchelry
