#pragma once

// Layout of the item list inside a character file and of one item record.
// Offsets of record fields count from the record's first byte; words are little-endian.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace satchelry {

using Bytes = std::vector<std::uint8_t>;

struct Field {
  std::size_t offset;
  std::size_t width;
};

namespace record {

// The first four bytes of every save the game writes.
inline constexpr std::uint8_t kSaveSignature[4] = {0x55, 0xAA, 0x55, 0xAA};
// In such a save, the character's name: 16 bytes from offset 8.
inline constexpr Field kNameField{8, 16};

// "JM": starts the item list and every record.
inline constexpr std::uint8_t kMarker[2] = {0x4A, 0x4D};
inline constexpr std::size_t kMarkerSize = 2;
// The list marker must begin at one of the offsets 0 to this, when a character is opened.
inline constexpr std::size_t kOpenSearchLast = 1300;

// At the list offset: the count byte, then one byte that is never read or written.
inline constexpr std::size_t kCountByte = 0;
inline constexpr std::size_t kListHeaderSize = 2;

inline constexpr std::size_t kRecordSize = 27;
// Copies move the record and the one byte that follows it in its source.
inline constexpr std::size_t kCopySize = 28;

inline constexpr Field kListMarker{0, 2};
inline constexpr Field kIdentified{2, 1};      // 0x10 identified, 0x00 not
inline constexpr Field kSocketed{3, 1};        // 0x08 socketed, 0x00 not
inline constexpr Field kLocation{6, 1};        // see LocationName
// Bits 4 to 13 of the type word index the item-type table; bits 14 and 15 carry other data
// in saves the game wrote, and bits 0 to 3 are not interpreted.
inline constexpr Field kTypeWord{8, 2};
inline constexpr Field kQuality{10, 1};        // quality byte >> 1 indexes the rarity table
inline constexpr Field kCurrentDurability{13, 1};  // 0 means indestructible
inline constexpr Field kMaxDurability{14, 1};      // 0 means indestructible
inline constexpr Field kPosition{15, 1};       // 64 x row + 2 x column
inline constexpr Field kContainerWord{25, 2};  // which grid holds the item

inline constexpr std::uint8_t kIdentifiedYes = 0x10;
inline constexpr std::uint8_t kIdentifiedNo = 0x00;
inline constexpr std::uint8_t kSocketedYes = 0x08;
inline constexpr std::uint8_t kSocketedNo = 0x00;

// What a save writes right after the last record; zeros follow it.
inline constexpr std::uint8_t kListTerminator[6] = {0x4A, 0x4D, 0x00, 0x00, 0x4A, 0x4D};

// Offset of record `index` from the list offset.
constexpr std::size_t RecordOffset(std::size_t listOffset, std::size_t index) {
  return listOffset + kListHeaderSize + kRecordSize * index;
}

}  // namespace record
}  // namespace satchelry
