#pragma once

// The parts of a save of game 1.07 and later (save versions 87 to 99 and 105) around its item list:
// the header fields that matter, the checksum, and the walk over the stats and skills sections
// to the list. Every offset is checked against the file before it is read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "model/error.h"
#include "model/record.h"

namespace satchelry {

// The save versions of game 1.07 and later.
inline constexpr std::uint32_t kVersion107 = 87;       // 1.07, and the expansion's 1.08
inline constexpr std::uint32_t kVersion108 = 89;       // the standard game's 1.08
inline constexpr std::uint32_t kVersion109 = 92;       // 1.09
inline constexpr std::uint32_t kVersion110 = 96;       // 1.10 to 1.14d
inline constexpr std::uint32_t kVersionRemaster = 97;  // the remaster's first
inline constexpr std::uint32_t kVersion98 = 98;        // the remaster's patch 2.4
inline constexpr std::uint32_t kVersion99 = 99;        // the remaster's patch 2.5 and later
inline constexpr std::uint32_t kVersion105 = 105;      // the remaster's Reign of the Warlock

// The offsets of a save of 105's header: its mercenary's id, and its edition.
inline constexpr std::size_t kMercenaryIdAt105 = 163;
inline constexpr std::size_t kEditionAt105 = 248;
inline constexpr std::uint8_t kEditionReignOfTheWarlock = 3;
// The edition's name: "classic", "expansion (Lord of Destruction)", "Reign of the Warlock".
const char* EditionName(std::uint8_t edition);

// True for the versions whose header holds the file's size at 8 and its checksum at 12.
bool HoldsSizeAndChecksum(std::uint32_t version);

// The checksum the game keeps at byte 12: over the whole file, bytes 12 to 15 counted as 0,
// each byte added to the sum rotated left by one bit, modulo 2^32.
std::uint32_t SaveChecksum(std::span<const std::uint8_t> image);
// The same sum with the four bytes from `at` counted as 0, as other files keep it.
std::uint32_t ChecksumSkipping(std::span<const std::uint8_t> image, std::size_t at);
// The file with its size at 8 and its checksum at 12 set, the size first, since the sum
// covers it. Refused for a file too short to hold them.
[[nodiscard]] Result<Bytes> WithSizeAndChecksum(Bytes image);

// What the header of a later save says.
struct LaterHeader {
  std::uint32_t version = 0;
  std::optional<std::uint32_t> sizeField;  // versions 92 and later
  std::optional<std::uint32_t> checksum;   // versions 92 and later
  bool expansion = false;  // the status byte's bit 5 (never for version 89); 105: edition 2 and 3
  // Version 105: the edition at byte 248, 1 classic, 2 expansion, 3 Reign of the Warlock.
  std::optional<std::uint8_t> edition;
  std::size_t listOffset = 0;  // where the item list's "JM" lies
  // What does not match in a header that still leads to the list: its size field or its
  // checksum ("its checksum does not match its bytes"); empty when both match.
  std::string mismatch;
};

// Reads the header and walks the stats ("gf") and skills ("if") sections to the item list.
// Refused, with what is wrong and where, for a file of another version or a section that is
// not where it must be; a size field or a checksum that does not match the file is told in
// `mismatch`.
[[nodiscard]] Result<LaterHeader> ReadLaterHeader(std::span<const std::uint8_t> image);

}  // namespace satchelry
