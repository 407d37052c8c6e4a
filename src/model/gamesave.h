#pragma once

// Rules that hold only for the game's own saves: files that begin with 55 AA 55 AA. Files
// without that signature (item lists a tool made, test files) keep the editor's plain rules.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "model/error.h"

namespace satchelry {

// True when the image begins with the signature the game writes at the start of every save.
bool HasSaveSignature(std::span<const std::uint8_t> image);

// The save version of game versions 1.00 to 1.06, whose records have fixed lengths.
inline constexpr std::uint32_t kReadVersion = 71;
// The most items a list holds: its count has a byte, and from 1.07 on 16 bits.
inline constexpr std::size_t kMaxListRows = 255;
inline constexpr std::size_t kMaxLaterListRows = 0xFFFF;
// The save version at offset 4 of a game save; none for a file too short to hold one.
std::optional<std::uint32_t> SaveVersionOf(std::span<const std::uint8_t> image);
// True for the versions whose records are walked bit by bit and that this editor reads: 87, 89,
// 92 and 96 (game 1.07 to 1.14d), 97, 98 and 99 (the remaster).
bool IsLaterVersion(std::uint32_t version);
// The game versions a save version stands for ("game versions 1.10 to 1.14"), or empty for
// one no game version this editor knows of writes.
std::string GameVersionsOf(std::uint32_t version);
// Refuses a game save of a version this editor does not read (any but 71, 87, 89, 92, 96, 97,
// 98 and 99), naming its version and the game's.
[[nodiscard]] Result<void> CheckSaveVersion(const std::string& path,
                                            std::span<const std::uint8_t> image);

// Where a save's item list begins, found by walking its header: the stats section ("gf", a
// 16-bit mask, one byte, then 4 bytes for each bit set in the mask) at offset 560, then the
// 32-byte skills section ("if"); the list's marker follows. Gives the list offset, just past
// the marker, or none when the header does not read so.
std::optional<std::size_t> ListOffsetByHeader(std::span<const std::uint8_t> image);
// Why the header does not lead to the list ("its skills section does not begin with "if" at
// offset 609"), or empty text when it does.
std::string ListOffsetByHeaderFault(std::span<const std::uint8_t> image);

// In a save, the item count is the low byte of a 16-bit field: its second byte.
inline constexpr std::size_t kCountHighByte = 1;

// In a game save, refuses a move into the Belt: how the game stores an item there (its belt
// slot, the belt flag, the rows the worn belt allows) is not known well enough to write.
[[nodiscard]] Result<void> CheckBeltMoveAllowed(std::span<const std::uint8_t> character);

// In a game save, refuses a move into the Horadrim cube when the character owns no cube
// (`ownsCube`: one is among its items): the game would hold the item in a cube it has not.
[[nodiscard]] Result<void> CheckCubeMoveAllowed(std::span<const std::uint8_t> character,
                                                bool ownsCube);

// In a game save, refuses the rarity index 0 ("Cracked"), a quality code the game never
// stores (its inferior items have code 1).
[[nodiscard]] Result<void> CheckQualityAllowed(std::span<const std::uint8_t> character,
                                               unsigned quality);

}  // namespace satchelry
