#pragma once

// Layout of the item list inside a character file and of one item record.
//
// A record is a string of bits: bit i is bit (i mod 8) of record byte i / 8, bit 0 the least
// significant, byte 0 the "J" of the record's own "JM". A field is a run of bits (first bit,
// width), little-endian, and may straddle bytes. Every read and write of a record goes
// through ReadBits and WriteBits (recordfields.h), so a write changes its field's bits only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace satchelry {

using Bytes = std::vector<std::uint8_t>;

// A run of whole bytes of a file (not of a record).
struct Field {
  std::size_t offset;
  std::size_t width;
};

// A run of bits of a record.
struct BitField {
  std::size_t first;
  std::size_t width;

  constexpr std::size_t EndBit() const { return first + width; }
  // The largest value the field holds; fields are 1 to 32 bits wide.
  constexpr std::uint64_t Max() const { return (std::uint64_t{1} << width) - 1; }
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

// The 27-byte record of game versions 1.00 to 1.03. Bits not named here are carried as they
// are; so are the named ones that no operation writes.
inline constexpr BitField kListMarker{0, 16};    // "JM"
inline constexpr BitField kIdentified{20, 1};    // 1: identified
inline constexpr BitField kSocketed{27, 1};      // 1: has sockets
inline constexpr BitField kNewItem{29, 1};       // 1: picked up since the last save
inline constexpr BitField kLocationByte{48, 8};  // slot, then socket count: see ItemLocationName
inline constexpr BitField kEquippedSlot{48, 4};  // 0 when not worn; 1 head, 3 torso, ...
inline constexpr BitField kSocketCount{53, 2};   // items in sockets, whose records follow
inline constexpr BitField kItemLevel{56, 8};     // 1 to 255
inline constexpr BitField kTypeWord{64, 16};     // bits 4 to 13 are the type index
inline constexpr BitField kTypeIndex{68, 10};    // the item-type table's index
inline constexpr BitField kWorn{78, 1};          // 1 in an equipped slot
inline constexpr BitField kInBelt{79, 1};        // 1 in the potion belt
inline constexpr BitField kQuality{81, 3};       // 1 inferior ... 7 unique: the rarity index
inline constexpr BitField kQuantity{85, 9};      // stackable types only
inline constexpr BitField kCurrentDurability{105, 8};  // 0 with a maximum of 0: indestructible
inline constexpr BitField kMaxDurability{113, 8};      // its top bit shares byte 15 with the place
inline constexpr BitField kPositionByte{120, 8};       // byte 15: 64 x row + 2 x column + bit 120
inline constexpr BitField kColumn{121, 5};             // grid column of a stored item
inline constexpr BitField kRow{126, 2};                // grid row of a stored item
inline constexpr BitField kUniqueId{129, 8};           // unique or set id of quality 7 or 5
inline constexpr BitField kItemId{139, 32};            // first seed
inline constexpr BitField kSecondSeed{171, 32};        // its top 3 bits lie in byte 25
inline constexpr BitField kContainerWord{200, 16};     // bytes 25 and 26, as older files hold it
inline constexpr BitField kContainerCode{203, 8};      // 0 inventory, 4 stash, 3 cube, 0xFF none

// Container codes the game writes.
inline constexpr std::uint8_t kInventoryCode = 0;
inline constexpr std::uint8_t kStashCode = 4;
inline constexpr std::uint8_t kCubeCode = 3;
inline constexpr std::uint8_t kNotInAGridCode = 0xFF;

// What a save writes right after the last record; zeros follow it.
inline constexpr std::uint8_t kListTerminator[6] = {0x4A, 0x4D, 0x00, 0x00, 0x4A, 0x4D};

// Offset of record `index` from the list offset.
constexpr std::size_t RecordOffset(std::size_t listOffset, std::size_t index) {
  return listOffset + kListHeaderSize + kRecordSize * index;
}

}  // namespace record
}  // namespace satchelry

namespace satchelry {

// The kinds of record a list can hold. A record's kind, and so its length, comes from its own
// bits (LayoutOf, in recordfields.h): game versions 1.00 to 1.03 write 27 bytes, 1.04 to 1.06 31
// bytes, 15 for a compact item (potions, scrolls, gems) and 26 for an ear. From 1.07 on a
// record's length is found only by walking its bits (laterrecord.h): each has a map of its own.
enum class RecordKind { k27, kEar27, k31, k15, kEar26, kLater };

// Where each field of a kind lies; a field the kind does not have is empty (width 0).
struct RecordLayout {
  RecordKind kind;
  std::size_t length;
  const char* name;  // as `list --json` gives it
  BitField identified, socketed, locationByte, slot, socketCount, typeWord, typeCode, quality,
      quantity, currentDurability, maxDurability, positionByte, column, row, containerWord,
      containerCode, notInGrid;
  // The bits a stored item holds clear: its worn slot and the flags that put it on the body,
  // in the potion belt or in a socket. A move into a grid clears them.
  BitField storedClear[3];
  // The container codes the kind writes: Inventory, Stash, Horadrim cube, not in a grid.
  std::uint8_t inventoryCode, stashCode, cubeCode, notInAGridCode;
  // Records of 1.07 and later: the save version they were read from, the 3-bit field that says
  // where the item is (stored, worn, in the belt, in a socket), and the record's data bits.
  std::uint32_t saveVersion = 0;
  BitField place{};
  std::size_t bits = 0;
  // And the letters of its type code as the walk read them (the remaster codes them with bits
  // of their own), with a 0 after them.
  std::array<char, 4> code{};
};

namespace record {

// Bits 16 to 47, the same in every kind.
inline constexpr BitField kEar{32, 1};           // 1: an ear
inline constexpr BitField kRecordFormat{35, 2};  // 0: 1.00 to 1.03; 3: 1.04 to 1.06
inline constexpr BitField kCompact{37, 1};       // 1.04 to 1.06: 1 for a 15-byte record

inline constexpr RecordLayout kLayout27{
    .kind = RecordKind::k27,
    .length = 27,
    .name = "1.00-1.03",
    .identified = kIdentified,
    .socketed = kSocketed,
    .locationByte = kLocationByte,
    .slot = kEquippedSlot,
    .socketCount = kSocketCount,
    .typeWord = kTypeWord,
    .typeCode = {},
    .quality = kQuality,
    .quantity = kQuantity,
    .currentDurability = kCurrentDurability,
    .maxDurability = kMaxDurability,
    .positionByte = kPositionByte,
    .column = kColumn,
    .row = kRow,
    .containerWord = kContainerWord,
    .containerCode = kContainerCode,
    .notInGrid = {},
    .storedClear = {kEquippedSlot, {78, 2}, {}},  // slot; worn and belt flags
    .inventoryCode = 0,
    .stashCode = 4,
    .cubeCode = 3,
    .notInAGridCode = 0xFF};

// The 31-byte record of 1.04 to 1.06: a three-letter type code in place of the type word.
inline constexpr RecordLayout kLayout31{
    .kind = RecordKind::k31,
    .length = 31,
    .name = "1.04-1.06",
    .identified = kIdentified,
    .socketed = kSocketed,
    .locationByte = {},
    .slot = {90, 4},
    .socketCount = {95, 3},
    .typeWord = {},
    .typeCode = {58, 24},
    .quality = {113, 4},
    .quantity = {117, 9},
    .currentDurability = {137, 8},
    .maxDurability = {145, 8},
    .positionByte = {},
    .column = {153, 5},
    .row = {158, 2},
    .containerWord = {},
    .containerCode = {235, 8},
    .notInGrid = {},
    .storedClear = {{90, 4}, {110, 1}, {56, 2}},  // slot, worn flag, the two bits a move clears
    .inventoryCode = 0,
    .stashCode = 4,
    .cubeCode = 3,
    .notInAGridCode = 0xFF};

// The 15-byte compact record: no quality, level, quantity, durability or sockets.
inline constexpr RecordLayout kLayout15{
    .kind = RecordKind::k15,
    .length = 15,
    .name = "1.04-1.06 compact",
    .identified = kIdentified,
    .socketed = kSocketed,
    .locationByte = {},
    .slot = {},
    .socketCount = {},
    .typeWord = {},
    .typeCode = {82, 24},
    .quality = {},
    .quantity = {},
    .currentDurability = {},
    .maxDurability = {},
    .positionByte = {},
    .column = {66, 5},
    .row = {71, 2},
    .containerWord = {},
    .containerCode = {74, 3},
    .notInGrid = {64, 1},
    .storedClear = {{64, 1}, {77, 3}, {80, 2}},  // not-in-grid flag, its 3 bits, belt marker
    .inventoryCode = 0,
    .stashCode = 4,
    .cubeCode = 3,
    .notInAGridCode = 7};

// Ears: always stored, with a column, a row and a container of their own.
inline constexpr RecordLayout kLayoutEar26{.kind = RecordKind::kEar26,
                                           .length = 26,
                                           .name = "ear",
                                           .identified = kIdentified,
                                           .socketed = kSocketed,
                                           .locationByte = {},
                                           .slot = {},
                                           .socketCount = {},
                                           .typeWord = {},
                                           .typeCode = {},
                                           .quality = {},
                                           .quantity = {},
                                           .currentDurability = {},
                                           .maxDurability = {},
                                           .positionByte = {},
                                           .column = {66, 5},
                                           .row = {71, 2},
                                           .containerWord = {},
                                           .containerCode = {74, 3},
                                           .notInGrid = {},
                                           .storedClear = {},
                                           .inventoryCode = 0,
                                           .stashCode = 4,
                                           .cubeCode = 3,
                                           .notInAGridCode = 0};
inline constexpr RecordLayout kLayoutEar27{.kind = RecordKind::kEar27,
                                           .length = 27,
                                           .name = "ear",
                                           .identified = kIdentified,
                                           .socketed = kSocketed,
                                           .locationByte = {},
                                           .slot = {},
                                           .socketCount = {},
                                           .typeWord = {},
                                           .typeCode = {},
                                           .quality = {},
                                           .quantity = {},
                                           .currentDurability = {},
                                           .maxDurability = {},
                                           .positionByte = {},
                                           .column = {66, 5},
                                           .row = {71, 2},
                                           .containerWord = {},
                                           .containerCode = {85, 2},
                                           .notInGrid = {},
                                           .storedClear = {},
                                           .inventoryCode = 0,
                                           .stashCode = 2,
                                           .cubeCode = 3,
                                           .notInAGridCode = 0};

}  // namespace record

namespace later {

// What the 3-bit place field of a record of 1.07 and later says.
inline constexpr std::uint8_t kStored = 0;
inline constexpr std::uint8_t kWorn = 1;
inline constexpr std::uint8_t kInBelt = 2;
inline constexpr std::uint8_t kOnCursor = 4;
inline constexpr std::uint8_t kInSocket = 6;
// The expansion's second weapon set: its weapon hand and its shield hand.
inline constexpr std::uint8_t kSecondSetRight = 11;
inline constexpr std::uint8_t kSecondSetLeft = 12;

}  // namespace later

// A record's field map: where each of its fields lies in that record. For the fixed kinds above
// it is their table, shared by every record of the kind; a reader of records whose fields lie
// where the record's own bits say makes one for each record as it walks it.
using FieldMap = std::shared_ptr<const RecordLayout>;
// The field map of a fixed kind: its table, owned by nobody.
inline FieldMap FixedMap(const RecordLayout& layout) {
  return FieldMap(std::shared_ptr<void>(), &layout);
}

}  // namespace satchelry
