/*
 * Finds where the character's item list starts in a save's bytes, and seals an edited image with a
 * matching size and checksum. ReadLaterHeader goes through the file in order, since each step
 * needs the one before: signature, version, size and checksum, edition or expansion, then the
 * "gf", "if" and "JM" markers. The stats section has no stored length, so StatsEnd measures it by
 * reading it. Reading and sealing share one checksum routine, so both agree on what is summed.
 */
#include "model/latersave.h"

#include <bit>

#include "model/recordfields.h"

namespace satchelry {
namespace {

constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kSizeAt = 8;
constexpr std::size_t kChecksumAt = 12;
// Where the stats section begins: after the fixed part of 130 bytes in 87 and 89, 335 later,
// and the quest, waypoint and NPC blocks.
constexpr std::size_t kStatsAt87 = 560;
constexpr std::size_t kStatsAt92 = 765;
constexpr std::size_t kStatsAt105 = 833;
constexpr std::size_t kSkillCountAt105 = 26;  // how many class-skill bytes "if" holds
constexpr std::size_t kStatusAt87 = 24;
constexpr std::size_t kStatusAt92 = 36;
constexpr std::uint8_t kExpansionBit = 0x20;
constexpr std::size_t kSkillBytes = 30;
// In the stats stream of 96 and later: a 9-bit id, then the value in the width of its id.
constexpr std::size_t kStatIdBits = 9;
constexpr std::uint64_t kEndOfStats = 511;
// Indexed by stat id, 0 to 15: id 6, for example, is followed by a 21-bit value. One wrong width
// would shift every later id in the stream.
constexpr std::size_t kCharacterStatBits[16] = {10, 10, 10, 10, 10, 8,  21, 21,
                                                21, 21, 21, 21, 7,  32, 25, 25};

// Little-endian, with no bounds check: the caller must know that four bytes lie at `at`. The casts
// come before the shifts so that a high byte of 0x80 or more does not land in the sign bit of an
// int.
std::uint32_t U32At(std::span<const std::uint8_t> image, std::size_t at) {
  return static_cast<std::uint32_t>(image[at]) | static_cast<std::uint32_t>(image[at + 1]) << 8 |
         static_cast<std::uint32_t>(image[at + 2]) << 16 |
         static_cast<std::uint32_t>(image[at + 3]) << 24;
}

std::unexpected<Error> NotAt(const std::string& what, std::size_t at) {
  return Fail(ErrorCode::kNoItemList, what + " is not at byte " + std::to_string(at) +
                                          ", where the file's sections put it");
}

// The length is tested first, so an offset past the end gives false instead of a read outside the
// image.
bool Marker(std::span<const std::uint8_t> image, std::size_t at, char a, char b) {
  return at + 2 <= image.size() && image[at] == static_cast<std::uint8_t>(a) &&
         image[at + 1] == static_cast<std::uint8_t>(b);
}

// Where the bytes after the stats section begin; none where it runs past the file or holds
// an id that is no character stat.
std::optional<std::size_t> StatsEnd(std::span<const std::uint8_t> image, std::size_t at,
                                    std::uint32_t version) {
  at += 2;  // "gf"
  if (version < kVersion110) {
    // A mask of the stats present, one u32 each; 87 and 89 keep one more byte after the mask.
    if (at + 2 > image.size()) return std::nullopt;
    const unsigned mask = image[at] | image[at + 1] << 8;
    // For kVersion109, a mask of 0x0005 has two bits set, so the section takes 2 + 2 * 4 = 10
    // bytes after "gf".
    const std::size_t end = at + 2 + (version < kVersion109 ? 1 : 0) +
                            4 * static_cast<std::size_t>(std::popcount(mask));
    return end <= image.size() ? std::optional(end) : std::nullopt;
  }
  const auto stream = image.subspan(at);
  std::size_t bit = 0;
  for (;;) {
    const auto id = ReadBits(stream, {bit, kStatIdBits});
    if (!id) return std::nullopt;
    bit += kStatIdBits;
    // The end id has no value after it, so the loop must stop before the table lookup.
    if (*id == kEndOfStats) break;
    // Keeps the index inside the table; an id without a known width could not be stepped over
    // anyway.
    if (*id >= std::size(kCharacterStatBits)) return std::nullopt;
    const BitField value{bit, kCharacterStatBits[*id]};
    // Read only to learn whether the value lies within the file; the number itself is dropped.
    if (!ReadBits(stream, value)) return std::nullopt;
    bit = value.EndBit();
  }
  // The next section starts on a whole byte: one 10-bit stat gives 9 + 10 + 9 = 28 bits, rounded
  // up to 4 bytes.
  return at + (bit + 7) / 8;
}

}  // namespace

const char* EditionName(std::uint8_t edition) {
  switch (edition) {
    case 1:
      return "classic";
    case 2:
      return "expansion (Lord of Destruction)";
    default:
      return "Reign of the Warlock";
  }
}

bool HoldsSizeAndChecksum(std::uint32_t version) { return version >= kVersion109; }

std::uint32_t SaveChecksum(std::span<const std::uint8_t> image) {
  return ChecksumSkipping(image, kChecksumAt);
}

// The sum is rotated before each byte is added, so order counts: bytes 1, 2 give 4, while 2, 1
// give 5. The four bytes at `at` count as zero but still rotate the sum; leaving them out
// altogether would give another result.
std::uint32_t ChecksumSkipping(std::span<const std::uint8_t> image, std::size_t at) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    const bool field = i >= at && i < at + 4;
    sum = std::rotl(sum, 1) + (field ? 0u : image[i]);
  }
  return sum;
}

// Does not look at the version, so it is meant for images for which HoldsSizeAndChecksum is true;
// bytes 8 to 15 are overwritten.
Result<Bytes> WithSizeAndChecksum(Bytes image) {
  if (image.size() < kChecksumAt + 4) {
    return Fail(ErrorCode::kBadRecord, "The save is too short to hold its size and checksum.");
  }
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k)
      image[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
  };
  // The size goes in first because the checksum covers its bytes.
  put(kSizeAt, static_cast<std::uint32_t>(image.size()));
  put(kChecksumAt, SaveChecksum(image));
  return image;
}

Result<LaterHeader> ReadLaterHeader(std::span<const std::uint8_t> image) {
  // The length test also covers the U32At reads below, the last of which ends at byte 16.
  if (image.size() < kChecksumAt + 4 || image[0] != 0x55 || image[1] != 0xAA || image[2] != 0x55 ||
      image[3] != 0xAA) {
    return Fail(ErrorCode::kNoItemList, "it is no save of the game");
  }
  LaterHeader header;
  header.version = U32At(image, kVersionAt);
  const std::uint32_t v = header.version;
  if (v != kVersion107 && v != kVersion108 && v != kVersion109 && v != kVersion110 &&
      v != kVersionRemaster && v != kVersion98 && v != kVersion99 && v != kVersion105) {
    return Fail(ErrorCode::kNoItemList, "its version, " + std::to_string(v) +
                                            ", is none of 87, 89, 92, 96, 97, 98, 99 and 105");
  }
  // A mismatch is only noted and reading goes on, so the lists of a damaged save can still be
  // walked. The checksum is compared only when the size agrees.
  if (HoldsSizeAndChecksum(v)) {
    header.sizeField = U32At(image, kSizeAt);
    header.checksum = U32At(image, kChecksumAt);
    if (*header.sizeField != image.size()) {
      header.mismatch = "its size field says " + std::to_string(*header.sizeField) +
                        " bytes, but it holds " + std::to_string(image.size());
    } else if (*header.checksum != SaveChecksum(image)) {
      header.mismatch = "its checksum does not match its bytes";
    }
  }
  const std::size_t statusAt = v < kVersion109 ? kStatusAt87 : kStatusAt92;
  const std::size_t statsAt = v >= kVersion105  ? kStatsAt105
                              : v < kVersion109 ? kStatsAt87
                                                : kStatsAt92;
  // Besides the marker, this bounds the reads of the status, edition and skill count bytes, which
  // all lie before the stats section; it has to stay ahead of them.
  if (statsAt + 2 > image.size()) return NotAt("The stats section (\"gf\")", statsAt);
  std::size_t skillBytes = kSkillBytes;
  if (v >= kVersion105) {
    // 105 tells the edition at byte 248; its status bit 5 is no longer the expansion's.
    const std::uint8_t edition = image[kEditionAt105];
    if (edition < 1 || edition > kEditionReignOfTheWarlock) {
      return Fail(ErrorCode::kNoItemList, "its edition, at byte " + std::to_string(kEditionAt105) +
                                              ", is " + std::to_string(edition) +
                                              ", none of 1, 2 and 3");
    }
    header.edition = edition;
    header.expansion = edition >= 2;
    skillBytes = image[kSkillCountAt105];
  } else {
    // For kVersion108 the bit is ignored and the expansion flag is false.
    header.expansion = v != kVersion108 && (image[statusAt] & kExpansionBit) != 0;
  }
  if (!Marker(image, statsAt, 'g', 'f')) return NotAt("The stats section (\"gf\")", statsAt);
  const auto skills = StatsEnd(image, statsAt, v);
  if (!skills)
    return Fail(ErrorCode::kNoItemList, "its stats section, from byte " + std::to_string(statsAt) +
                                            ", cannot be read to its end");
  if (!Marker(image, *skills, 'i', 'f')) return NotAt("The skills section (\"if\")", *skills);
  // With kVersion107 and an empty mask, "if" is at 560 + 2 + 2 + 1 = 565 and the list at 565 + 2 +
  // 30 = 597. The marker test that follows refuses a skill count that leads elsewhere.
  header.listOffset = *skills + 2 + skillBytes;
  if (!Marker(image, header.listOffset, 'J', 'M'))
    return NotAt("The item list (\"JM\")", header.listOffset);
  return header;
}

}  // namespace satchelry
