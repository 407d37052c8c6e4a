#include "model/gamesave.h"

#include <algorithm>
#include <iterator>

#include "model/record.h"

namespace satchelry {

bool HasSaveSignature(std::span<const std::uint8_t> image) {
  return image.size() >= sizeof(record::kSaveSignature) &&
         std::equal(std::begin(record::kSaveSignature), std::end(record::kSaveSignature),
                    image.begin());
}

Result<void> CheckBeltMoveAllowed(std::span<const std::uint8_t> character) {
  if (!HasSaveSignature(character)) return {};
  return Fail(ErrorCode::kRefused,
              "This editor does not move items into the Belt of a game save: how the game "
              "stores an item in its belt is not known well enough to write it safely. Nothing "
              "was written.");
}

Result<void> CheckQualityAllowed(std::span<const std::uint8_t> character, unsigned quality) {
  if (quality != 0 || !HasSaveSignature(character)) return {};
  return Fail(ErrorCode::kRefused,
              "\"Cracked\" is no quality the game stores (its inferior items are \"Damaged\"), "
              "so this editor does not write it into a game save. Nothing was written.");
}

}  // namespace satchelry
