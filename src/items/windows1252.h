#pragma once

// Item names are stored as single bytes of Windows-1252, the code page the game's own tools
// wrote them in. The editor holds texts as UTF-8.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/record.h"

namespace satchelry {

// The Windows-1252 bytes of a UTF-8 text, or none when a character has no such byte (or is
// the zero character, which ends a stored name).
std::optional<Bytes> ToWindows1252(std::string_view utf8);

// The UTF-8 text of Windows-1252 bytes; the five bytes the code page leaves undefined are
// taken as the control characters of the same value.
std::string FromWindows1252(std::span<const std::uint8_t> bytes);

}  // namespace satchelry
