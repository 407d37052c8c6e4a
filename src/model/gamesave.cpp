#include "model/gamesave.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "model/record.h"

namespace satchelry {

bool HasSaveSignature(std::span<const std::uint8_t> image) {
  return image.size() >= sizeof(record::kSaveSignature) &&
         std::equal(std::begin(record::kSaveSignature), std::end(record::kSaveSignature),
                    image.begin());
}

std::optional<std::size_t> ListOffsetByHeader(std::span<const std::uint8_t> image) {
  constexpr std::size_t kStats = 560;
  constexpr std::size_t kStatsFixed = 5;  // "gf", the mask, one byte
  constexpr std::size_t kSkillsSize = 32;
  if (image.size() < kStats + kStatsFixed || image[kStats] != 'g' || image[kStats + 1] != 'f') {
    return std::nullopt;
  }
  const unsigned mask = image[kStats + 2] | (image[kStats + 3] << 8);
  const std::size_t skills = kStats + kStatsFixed + 4 * static_cast<std::size_t>(std::popcount(mask));
  const std::size_t marker = skills + kSkillsSize;
  if (marker + record::kMarkerSize > image.size() || image[skills] != 'i' || image[skills + 1] != 'f' ||
      image[marker] != record::kMarker[0] || image[marker + 1] != record::kMarker[1]) {
    return std::nullopt;
  }
  return marker + record::kMarkerSize;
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
