/*
 * Reads what a raw save image tells about itself before its items are touched, and refuses the
 * saves and edits the editor does not handle. The version check and the belt, cube and quality
 * checks act only on images with the save signature; for other bytes they return success. The item
 * list is found by one walk over the header, which yields either an offset or the text of a fault,
 * and two public functions each hand out one half of that result. The functions keep no state and
 * only read the image.
 */
#include "model/gamesave.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "model/record.h"

namespace satchelry {

// The size is compared first, since std::equal would otherwise read past the end of a short image;
// an empty image simply has no signature.
bool HasSaveSignature(std::span<const std::uint8_t> image) {
  return image.size() >= sizeof(record::kSaveSignature) &&
         std::equal(std::begin(record::kSaveSignature), std::end(record::kSaveSignature),
                    image.begin());
}

std::string GameVersionsOf(std::uint32_t version) {
  switch (version) {
    case 71:
      return "game versions 1.00 to 1.06";
    case 87:
      return "game versions 1.07 and the expansion's 1.08";
    case 89:
      return "the standard game's 1.08";
    case 92:
      return "game version 1.09";
    case 96:
      return "game versions 1.10 to 1.14d";
    case 97:
      return "the remastered game, 1.0 to 1.1";
    case 98:
      return "the remastered game, 1.2 and 1.3";
    case 99:
      return "the remastered game, 1.4 and later";
    case 105:
      return "the remastered game's Reign of the Warlock";
    default:
      // An unlisted number from 97 up, such as 100, still counts as the remaster's; a lower one,
      // such as 90, gives empty text, which CheckSaveVersion replaces with wording of its own.
      return version >= 97 ? "the remastered game" : "";
  }
}

std::optional<std::uint32_t> SaveVersionOf(std::span<const std::uint8_t> image) {
  constexpr std::size_t kVersionAt = 4;
  if (image.size() < kVersionAt + 4) return std::nullopt;
  // The bytes are little-endian: 60 00 00 00 gives 96. The top byte is cast before its shift
  // because, as a promoted signed int, a value of 0x80 or more would be moved into the sign bit.
  return image[kVersionAt] | (image[kVersionAt + 1] << 8) | (image[kVersionAt + 2] << 16) |
         (static_cast<std::uint32_t>(image[kVersionAt + 3]) << 24);
}

bool IsLaterVersion(std::uint32_t version) {
  return version == 87 || version == 89 || version == 92 || version == 96 || version == 97 ||
         version == 98 || version == 99 || version == 105;
}

Result<void> CheckSaveVersion(const std::string& path, std::span<const std::uint8_t> image) {
  if (!HasSaveSignature(image)) return {};
  const std::string only =
      "; this editor reads saves of game versions 1.00 to 1.14d and of the remastered game "
      "(versions 71, 87, 89, 92, 96, 97, 98, 99 and 105) only, and does not open it.";
  const auto read = SaveVersionOf(image);
  if (!read) {
    return Fail(ErrorCode::kNoItemList,
                "\"" + path + "\" is a save whose version is missing" + only);
  }
  const std::uint32_t version = *read;
  if (version == kReadVersion || IsLaterVersion(version)) return {};
  // Accepted versions have returned by now, so the text is either the general one for the remaster
  // or empty.
  const std::string games = GameVersionsOf(version);
  const std::string written =
      games.empty() ? "which no game version this editor knows of writes" : "written by " + games;
  return Fail(ErrorCode::kNoItemList, "\"" + path + "\" is a save of version " +
                                          std::to_string(version) + ", " + written + only);
}

namespace {

// Exactly one of the two is filled: a fault text goes with an absent offset, and an offset with
// empty text.
struct HeaderWalk {
  std::optional<std::size_t> listOffset;
  std::string fault;
};

HeaderWalk WalkHeader(std::span<const std::uint8_t> image) {
  constexpr std::size_t kStats = 560;
  constexpr std::size_t kStatsFixed = 5;  // "gf", the mask, one byte
  constexpr std::size_t kSkillsSize = 32;
  const auto starts = [&](std::size_t at, char a, char b) {
    // Comparing the offset with the size first keeps the unsigned subtraction from wrapping round.
    return at <= image.size() && image.size() - at >= 2 && image[at] == a && image[at + 1] == b;
  };
  const auto ends = [&](std::size_t at) {
    return "it ends at byte " + std::to_string(image.size()) + ", inside its header (offset " +
           std::to_string(at) + ")";
  };
  if (image.size() < kStats + kStatsFixed) return {std::nullopt, ends(kStats)};
  if (!starts(kStats, 'g', 'f')) {
    return {std::nullopt, "its stats section does not begin with \"gf\" at offset 560"};
  }
  const unsigned mask = image[kStats + 2] | (image[kStats + 3] << 8);
  // Each bit set in the mask moves the rest by 4 bytes: with 11 bits set, the skills section is at
  // 560 + 5 + 44 = 609 and the marker at 609 + 32 = 641.
  const std::size_t skills =
      kStats + kStatsFixed + 4 * static_cast<std::size_t>(std::popcount(mask));
  const std::size_t marker = skills + kSkillsSize;
  // The length is tested before the letters, so a file cut off here is reported as ending early,
  // not as lacking its "if" or its marker.
  if (marker + record::kMarkerSize > image.size()) return {std::nullopt, ends(skills)};
  if (!starts(skills, 'i', 'f')) {
    return {std::nullopt,
            "its skills section does not begin with \"if\" at offset " + std::to_string(skills)};
  }
  if (!starts(marker, static_cast<char>(record::kMarker[0]),
              static_cast<char>(record::kMarker[1]))) {
    return {std::nullopt, "no item list marker \"JM\" follows its skills section, at offset " +
                              std::to_string(marker)};
  }
  return {marker + record::kMarkerSize, {}};
}

}  // namespace

std::optional<std::size_t> ListOffsetByHeader(std::span<const std::uint8_t> image) {
  return WalkHeader(image).listOffset;
}

std::string ListOffsetByHeaderFault(std::span<const std::uint8_t> image) {
  return WalkHeader(image).fault;
}

Result<void> CheckBeltMoveAllowed(std::span<const std::uint8_t> character) {
  if (!HasSaveSignature(character)) return {};
  return Fail(ErrorCode::kRefused,
              "This editor does not move items into the Belt of a game save: how the game "
              "stores an item in its belt is not known well enough to write it safely. Nothing "
              "was written.");
}

// Owning a cube settles the matter before the signature is looked at; the caller has to work out
// `ownsCube` from the item list, as the header does not tell it.
Result<void> CheckCubeMoveAllowed(std::span<const std::uint8_t> character, bool ownsCube) {
  if (ownsCube || !HasSaveSignature(character)) return {};
  return Fail(ErrorCode::kRefused,
              "This character has no Horadric cube among its items, so nothing can be put into "
              "one. Nothing was written.");
}

// Only index 0 is refused here; any other number passes without a range check.
Result<void> CheckQualityAllowed(std::span<const std::uint8_t> character, unsigned quality) {
  if (quality != 0 || !HasSaveSignature(character)) return {};
  return Fail(ErrorCode::kRefused,
              "\"Cracked\" is no quality the game stores (its inferior items are \"Damaged\"), "
              "so this editor does not write it into a game save. Nothing was written.");
}

}  // namespace satchelry
