#pragma once

// Rules that hold only for the game's own saves: files that begin with 55 AA 55 AA. Files
// without that signature (item lists a tool made, test files) keep the editor's plain rules.

#include <cstdint>
#include <span>

#include "model/error.h"

namespace satchelry {

// True when the image begins with the signature the game writes at the start of every save.
bool HasSaveSignature(std::span<const std::uint8_t> image);

// In a game save, refuses a move into the Belt: how the game stores an item there (its belt
// slot, the belt flag, the rows the worn belt allows) is not known well enough to write.
[[nodiscard]] Result<void> CheckBeltMoveAllowed(std::span<const std::uint8_t> character);

// In a game save, refuses the rarity index 0 ("Cracked"), a quality code the game never
// stores (its inferior items have code 1).
[[nodiscard]] Result<void> CheckQualityAllowed(std::span<const std::uint8_t> character,
                                               unsigned quality);

}  // namespace satchelry
