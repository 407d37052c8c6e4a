#pragma once

#include <optional>
#include <span>
#include <string>

#include "model/itemtable.h"
#include "platform/fileservice.h"

namespace satchelry {

// The list offset: just past the first "JM" that begins at an offset from 0 to `lastStart`.
std::optional<std::size_t> FindListOffset(std::span<const std::uint8_t> image,
                                          std::size_t lastStart);

// The item table of a character file image: one row per announced record.
[[nodiscard]] Result<ItemTable> ParseCharacter(const std::string& path,
                                               std::span<const std::uint8_t> image);

struct OpenedCharacter {
  ItemTable table;
  Bytes image;  // the file as it was read
};

// Reads the character once and builds its item table; nothing is written.
[[nodiscard]] Result<OpenedCharacter> OpenCharacter(FileService& files, const std::string& path);

// Copies the character to `backup`, never replacing an existing file.
[[nodiscard]] Result<void> BackupCharacter(FileService& files, const std::string& character,
                                           const std::string& backup);

}  // namespace satchelry
