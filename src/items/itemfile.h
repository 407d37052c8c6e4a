#pragma once

// The item file (.d2i): one item record, an item name and a signature line.
//
//   0    n   the record, byte for byte, and the records of the items in its sockets; n is
//            their length, from their bits (27 for a record of game versions 1.00 to 1.03)
//   n    1   the byte that followed them in their source
//   n+1  2   0x00 0x00
//   n+3  m   the item name, 0 to 30 bytes of Windows-1252, no terminator of its own
//   n+3+m 1  0x00
//   then     the signature line, no terminator, no line break; the file ends with it
//
// A record of a save of 1.07 to 1.14d has no length but the one its bits give, read in its
// save's version, so its item file begins with 8 bytes that say the version; the layout above
// follows them:
//
//   0    4   "SD2I"; a file of the first layout begins with the record's "JM"
//   4    4   the save version of the record, u32 little-endian: 87, 89, 92 or 96

#include <string>
#include <vector>

#include "model/error.h"
#include "model/fileservice.h"
#include "model/itemfilerecords.h"
#include "model/recordfields.h"

namespace satchelry {

namespace itemfile {
// From the end of the records: the trailing byte and two zero bytes, then the name.
inline constexpr std::size_t kNameAfterRecords = 3;
inline constexpr std::size_t kMaxNameLength = 30;
}  // namespace itemfile

// Written at the end of every item file; nothing reads it back. One line, no line break.
std::string SignatureLine();

// The bytes of an item file for the source bytes a copy moves (the records and the byte after
// them) and a name (UTF-8). The name is stored as
// Windows-1252; a name of more than 30 such bytes, or with a character Windows-1252 lacks or
// a control character, is refused (CheckItemName).
// Records of a save of 1.07 and later (`saveVersion` 87 to 96) get the 8 bytes that say it.
[[nodiscard]] Result<Bytes> ItemFileImage(std::span<const std::uint8_t> sourceBytes,
                                          std::string_view name, std::uint32_t saveVersion = 0);

// Writes an item file through the atomic replace: a failure leaves no partial file.
[[nodiscard]] Result<void> WriteItemFile(FileService& files, const std::string& destination,
                                         std::span<const std::uint8_t> sourceBytes,
                                         std::string_view name, std::uint32_t saveVersion = 0);

// The text with every control character (C0, DEL and the C1 range) written as \xHH, so that
// it can be shown; a text without one comes back as it is.
std::string EscapedControls(std::string_view text);

// True when every character of the name can be stored and it fits in 30 bytes.
bool IsStorableItemName(std::string_view name);
// The same, as the refusal to show.
[[nodiscard]] Result<void> CheckItemName(std::string_view name);

struct ItemFileContent {
  Bytes image;
  RecordFields fields;
  ItemFileRecords records;
  std::size_t nameAt = 0;  // where the name begins
  std::string name;        // UTF-8
};

// Reads an item file: the record's fields, by its bits, and the name (up to 30 bytes, ending at
// the first zero byte). A file that does not begin with whole records of the lengths their bits
// give, or whose name holds a control character, is refused.
[[nodiscard]] Result<ItemFileContent> ReadItemFile(FileService& files, const std::string& path);

}  // namespace satchelry
