#pragma once

// The codec of one record of a save of 1.07 and later (save versions 87 to 99): the record's
// bits decoded into a typed item, and a typed item encoded into the bits the game writes for
// it. Decoding a record and encoding the result gives the record byte for byte.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/bits.h"
#include "model/gametables.h"
#include "model/record.h"

namespace satchelry {

// One value of a property as it is stored: its parameter (0 where the stat has none) and the
// number the record holds, which is the value plus the stat's add in the record's version.
struct StoredValue {
  std::uint32_t param = 0;
  std::uint32_t stored = 0;

  bool operator==(const StoredValue&) const = default;
};

// A property: its stat id, then its value and those of the ids it carries along (id + 1, ...),
// which are stored after it without an id of their own.
struct ItemStat {
  unsigned id = 0;
  std::vector<StoredValue> values;

  bool operator==(const ItemStat&) const = default;
};
using PropertyList = std::vector<ItemStat>;

// The data of a record's quality; only the fields of its quality are written.
struct QualityData {
  std::uint8_t kind = 0;     // inferior (0 crude ... 3 low quality) and superior: 3 bits
  std::uint16_t charm = 0;   // normal charms: 12 bits
  std::uint16_t prefix = 0;  // magic: 11 bits each, 0 for none
  std::uint16_t suffix = 0;
  std::uint16_t setOrUnique = 0;        // set and unique: the 12-bit id
  std::array<std::uint8_t, 2> names{};  // rare, crafted, tempered: the two name ids
  std::array<std::optional<std::uint16_t>, 6> affixes{};  // prefix, suffix, prefix, ...

  bool operator==(const QualityData&) const = default;
};

// Quality codes of these versions.
namespace quality {
inline constexpr std::uint8_t kInferior = 1, kNormal = 2, kSuperior = 3, kMagic = 4, kSet = 5,
                              kRare = 6, kUnique = 7, kCrafted = 8, kTempered = 9;
}

// Flag bits, counted from the first of the 32.
namespace flag {
inline constexpr unsigned kIdentified = 4, kSocketed = 11, kEar = 16, kSimple = 21, kEthereal = 22,
                          kPersonalized = 24, kRuneword = 26, kChronicle = 28,
                          kCompactChronicle = 29;
}

// Version 105: who found the item and when, after its property lists (flag bit 28).
struct Chronicle {
  std::uint16_t source = 0;               // the string id of what dropped it
  std::uint32_t minutes = 0;              // when it was found, in minutes since 1970-01-01 UTC
  std::vector<std::uint64_t> recipients;  // the accounts told when it is identified, 4-bit count

  bool operator==(const Chronicle&) const = default;
};

struct LaterItem {
  std::uint32_t flags = 0;        // the 32 flag bits, unknown ones kept
  std::uint16_t itemVersion = 0;  // 10 bits in 87 to 96, 3 in the remaster
  std::uint8_t location = 0, slot = 0, column = 0, row = 0, panel = 0;
  std::string code;                             // three letters, as the table has them
  std::optional<std::uint8_t> questDifficulty;  // quest types: 2 bits
  std::uint8_t socketedItems = 0;               // records in its sockets, which follow it

  // Extended records only (flag 21 clear).
  std::uint32_t id = 0;
  std::uint8_t level = 0;
  std::uint8_t qualityCode = 0;
  std::optional<std::uint8_t> picture;     // 3 bits
  std::optional<std::uint16_t> classData;  // 11 bits
  QualityData qualityData;
  std::uint16_t runewordId = 0;  // 12 bits, then 4 more
  std::uint8_t runewordExtra = 0;
  std::vector<std::uint8_t> name;  // personalized: its characters, without the 0 that ends them
  std::optional<std::uint16_t> bookOrBody;  // a tome's spell (5 bits), a body part's monster (10)
  std::optional<RawBits> realm;
  std::uint16_t defense = 0;  // stored, with its add of 10
  std::uint8_t maxDurability = 0;
  std::uint16_t currentDurability = 0;  // there only when the maximum is above 0
  std::uint16_t quantity = 0;
  std::uint8_t totalSockets = 0;  // there only when socketed
  std::uint8_t setMask = 0;       // set items: which of the five set lists follow
  PropertyList properties;
  std::vector<PropertyList> setLists;  // one per bit of the set mask, bit 0 first
  PropertyList runewordProperties;

  // Version 105 only. An extended record says whether a quantity follows its durability (its
  // flag, in place of the type's rule), holds its chronicle when flag bit 28 is set, and every
  // record ends with a stack flag and, when it is set, an 8-bit stack count.
  bool quantityHeld = false;
  std::optional<Chronicle> chronicle;
  std::optional<std::uint8_t> stackCount;

  std::uint8_t padding = 0;  // the bits after the last field, up to a whole byte

  bool Flag(unsigned n) const { return ((flags >> n) & 1u) != 0; }
  void SetFlag(unsigned n, bool on) { flags = on ? flags | (1u << n) : flags & ~(1u << n); }
  bool Simple() const { return Flag(flag::kSimple); }

  bool operator==(const LaterItem&) const = default;
};

// Where the fields a command reads and writes lie in the record, for the record model.
struct LaterFields {
  BitField identified{20, 1}, socketed{27, 1}, simple{37, 1};
  BitField location{58, 3}, slot{61, 4}, column{65, 4}, row{69, 4}, panel{73, 3};
  BitField typeCode{76, 32};
  BitField socketedItems{}, itemId{}, level{}, quality{};
  BitField defense{}, maxDurability{}, currentDurability{}, quantity{}, totalSockets{};
  BitField stackCount{};  // version 105: the materials tab's count
};

// Why a record cannot be decoded or encoded: the bit where it stopped, and what was wrong there.
struct LaterFault {
  std::size_t bit = 0;
  std::string why;  // "stat 511 is not known to this program"
  std::string Message() const { return "at bit " + std::to_string(bit) + ": " + why; }
};

struct DecodedItem {
  LaterItem item;
  LaterFields fields;
  std::size_t bits = 0;    // its data bits, without the padding to a whole byte
  std::size_t length = 0;  // its bytes
};

// Decodes the record that `bytes` begins with. Refused, naming the bit and what was wrong, for a
// record that does not begin with "JM" (87 to 96), runs past the bytes, holds a type code or a
// stat id the program's tables do not know, a type code whose fourth character is not a space,
// a quality that is none of the game's, or is an ear (whose layout in these versions is not
// known).
[[nodiscard]] std::expected<DecodedItem, LaterFault> DecodeLaterItem(
    std::span<const std::uint8_t> bytes, std::uint32_t version);

// The record the game writes for the item in `version`: which fields it holds follows from its
// type, its flags and its quality, as for the game. Refused for a value that does not fit its
// field, a code or a stat the tables do not know, or a name that is too long.
[[nodiscard]] std::expected<Bytes, LaterFault> EncodeLaterItem(const LaterItem& item,
                                                               std::uint32_t version);

// The widths of the fields that vary with the version.
struct LaterWidths {
  std::size_t defense, currentDurability, nameCharacter, realm;
};
LaterWidths LaterWidthsOf(std::uint32_t version);

// The stored number of a stat's value in that version, and back; none where it does not fit.
std::optional<std::uint32_t> StoredOf(const StatWidths& stat, long long value,
                                      std::uint32_t version);
long long ValueOf(const StatWidths& stat, std::uint32_t stored, std::uint32_t version);

// True when the code's categories (codes.tsv) hold `category`.
bool HasCategory(const ItemCode& item, std::string_view category);

}  // namespace satchelry
