#include "model/laterrecord.h"

#include <bit>
#include <memory>
#include <string_view>

#include "model/gametables.h"
#include "model/latersave.h"
#include "model/recordfields.h"
#include "model/typecode.h"

namespace satchelry {
namespace {

// Flag bits, counted from the first of the 32; in 87 to 96 the flags follow the record's "JM".
constexpr std::size_t kEarFlag = 16, kPersonalizedFlag = 24, kRunewordFlag = 26;
constexpr std::size_t kAfterCode = 108;
constexpr std::uint64_t kEndOfList = 511;
constexpr std::size_t kNameCharacters = 16;  // 15 and the 0 that ends them

bool HasCategory(const ItemCode& item, std::string_view category) {
  const std::string_view all = item.categories;
  for (std::size_t from = 0; from <= all.size();) {
    const std::size_t comma = std::min(all.find(',', from), all.size());
    if (all.substr(from, comma - from) == category) return true;
    from = comma + 1;
  }
  return false;
}

// Where the remaster's fields lie: its flags from bit 0, its fixed fields from bit 35.
LaterFields RemasterFields() {
  LaterFields f;
  f.identified = {4, 1};
  f.socketed = {11, 1};
  f.simple = {21, 1};
  f.location = {35, 3};
  f.slot = {38, 4};
  f.column = {42, 4};
  f.row = {46, 4};
  f.panel = {50, 3};
  f.typeCode = {53, 0};  // its width is the code's
  return f;
}

std::unexpected<LaterFault> Broken(std::size_t bit, std::string why) {
  return std::unexpected(LaterFault{bit, std::move(why)});
}

// Reads the fields in order, each where the last one ended.
class Walk {
 public:
  Walk(std::span<const std::uint8_t> bytes, std::size_t bit) : bytes_(bytes), bit_(bit) {}

  std::size_t Bit() const { return bit_; }
  // The next field of `width` bits: where it lies, and its value; none past the bytes.
  std::optional<std::uint64_t> Take(std::size_t width, BitField* where = nullptr) {
    const BitField field{bit_, width};
    const auto value = ReadBits(bytes_, field);
    if (!value) return std::nullopt;
    if (where != nullptr) *where = field;
    bit_ += width;
    return value;
  }
  // Steps over `width` bits whose value is not needed, of any width; false past the bytes.
  bool Skip(std::size_t width) {
    if (bit_ + width > 8 * bytes_.size()) return false;
    bit_ += width;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t bit_;
};

// The value of a stat as it is stored: its parameter, then its value, in this version's widths.
std::size_t StoredBits(const StatWidths& stat, std::uint32_t version) {
  const unsigned value = version >= kVersion99    ? stat.bits99
                         : version >= kVersion109 ? stat.bits92
                                                  : stat.bits87;
  return stat.paramBits + value;
}

// Walks a property list to its end (the id 511).
std::expected<void, LaterFault> WalkProperties(Walk& walk, std::uint32_t version) {
  for (;;) {
    const std::size_t at = walk.Bit();
    const auto id = walk.Take(9);
    if (!id) return Broken(at, "the property list runs past the end of the record");
    if (*id == kEndOfList) return {};
    const StatWidths* stat = StatOfId(static_cast<unsigned>(*id));
    if (stat == nullptr || StoredBits(*stat, version) == stat->paramBits) {
      return Broken(at, "stat " + std::to_string(*id) + " is not known to this program");
    }
    // Its value, then those of the ids it carries along, each without an id of its own.
    for (unsigned k = 0; k <= stat->chain; ++k) {
      const StatWidths* carried = k == 0 ? stat : StatOfId(stat->id + k);
      if (carried == nullptr)
        return Broken(at, "stat " + std::to_string(stat->id + k) + " is not known to this program");
      if (!walk.Skip(StoredBits(*carried, version))) {
        return Broken(at, "the property list runs past the end of the record");
      }
    }
  }
}

}  // namespace

std::expected<LaterRecord, LaterFault> WalkLaterRecord(std::span<const std::uint8_t> bytes,
                                                       std::uint32_t version) {
  // The remaster's records begin with their flags, and its fixed fields lie 23 bits earlier.
  const bool remaster = version >= kVersionRemaster;
  if (!remaster && (bytes.size() < 2 || bytes[0] != 'J' || bytes[1] != 'M')) {
    return Broken(0, "the record does not begin with \"JM\"");
  }
  LaterRecord record;
  LaterFields& f = record.fields;
  if (remaster) f = RemasterFields();
  const std::size_t flags = remaster ? 0 : 16;
  const auto flag = [&](std::size_t n) { return ReadBits(bytes, {flags + n, 1}).value_or(0) != 0; };
  std::size_t afterCode = kAfterCode;
  if (remaster) {
    const auto decoded = DecodeTypeCode(bytes, f.typeCode.first);
    if (!decoded) {
      return Broken(f.typeCode.first,
                    "the type code's bits are none of the codes' or run past the record");
    }
    record.code = decoded->code;
    f.typeCode.width = decoded->bits;
    afterCode = f.typeCode.EndBit();
  } else {
    const auto code = ReadBits(bytes, f.typeCode);
    if (!code) return Broken(f.typeCode.first, "the record ends before its type code");
    for (int k = 0; k < 3; ++k) record.code += static_cast<char>((*code >> (8 * k)) & 0xFF);
  }
  if (flag(kEarFlag))
    return Broken(flags + kEarFlag, "an ear, whose layout in these versions is not known");
  const ItemCode* item = ItemOfCode(record.code);
  if (item == nullptr) {
    return Broken(f.typeCode.first,
                  "the type code \"" + record.code + "\" is not known to this program");
  }
  // Gold kept as an item holds a count of a width no save shows: it is not guessed.
  if (record.code == "gld" && ReadBits(bytes, f.simple).value_or(0) != 0)
    return Broken(afterCode, "a record of gold, whose layout in these versions is not known");
  const bool quest = HasCategory(*item, "ques");
  const auto past = [](std::size_t bit) {
    return Broken(bit, "the record runs past the end of its bytes");
  };
  Walk walk(bytes, afterCode);
  if (quest && !walk.Take(2)) return past(walk.Bit());  // quest difficulty
  if (ReadBits(bytes, f.simple).value_or(0) != 0) {
    const auto socketed = walk.Take(1, &f.socketedItems);
    if (!socketed) return past(walk.Bit());
    record.socketedItems = *socketed;
  } else {
    const auto socketed = walk.Take(quest ? 1 : 3, &f.socketedItems);
    if (!socketed) return past(walk.Bit());
    record.socketedItems = *socketed;
    if (!walk.Take(32, &f.itemId) || !walk.Take(7, &f.level)) return past(walk.Bit());
    const auto quality = walk.Take(4, &f.quality);
    if (!quality) return past(walk.Bit());
    for (const std::size_t extra : {std::size_t{3}, std::size_t{11}}) {  // picture, class data
      const auto present = walk.Take(1);
      if (!present || (*present != 0 && !walk.Take(extra))) return past(walk.Bit());
    }
    // The data of its quality.
    std::size_t qualityBits = 0;
    switch (*quality) {
      case 1:
        qualityBits = 3;
        break;
      case 2:
        qualityBits = HasCategory(*item, "char") ? 12 : 0;
        break;
      case 3:
        qualityBits = 3;
        break;
      case 4:
        qualityBits = 22;
        break;
      case 5:
      case 7:
        qualityBits = 12;
        break;
      default:
        break;
    }
    if (qualityBits != 0 && !walk.Take(qualityBits)) return past(walk.Bit());
    if (*quality == 6 || *quality == 8 || *quality == 9) {
      if (!walk.Take(16)) return past(walk.Bit());
      for (int affix = 0; affix < 6; ++affix) {
        const auto present = walk.Take(1);
        if (!present || (*present != 0 && !walk.Take(11))) return past(walk.Bit());
      }
    }
    if (flag(kRunewordFlag) && !walk.Take(16)) return past(walk.Bit());
    if (flag(kPersonalizedFlag)) {
      // Characters of 7 bits, of 8 (UTF-8 bytes) from the remaster's version 98 on.
      const std::size_t width = version >= kVersion98 ? 8 : 7;
      for (std::size_t c = 0;; ++c) {
        const auto character = walk.Take(width);
        if (!character) return past(walk.Bit());
        if (*character == 0) break;
        if (c + 1 >= kNameCharacters) return Broken(walk.Bit(), "the personalized name has no end");
      }
    }
    if (HasCategory(*item, "book")) {
      if (!walk.Take(5)) return past(walk.Bit());
    } else if (HasCategory(*item, "body")) {
      if (!walk.Take(10)) return past(walk.Bit());
    }
    const auto realm = walk.Take(1);
    if (!realm) return past(walk.Bit());
    if (*realm != 0) {
      const bool plainMisc = std::string_view(item->category) == "misc" &&
                             !HasCategory(*item, "gem") && !HasCategory(*item, "ring") &&
                             !HasCategory(*item, "amul") && !HasCategory(*item, "char") &&
                             !HasCategory(*item, "rune");
      if (!walk.Skip(plainMisc ? 3 : remaster ? 128 : 96)) return past(walk.Bit());
    }
    const bool newer = version >= kVersion110;
    if (HasCategory(*item, "armo") && !walk.Take(newer ? 11 : 10, &f.defense))
      return past(walk.Bit());
    if (HasCategory(*item, "armo") || HasCategory(*item, "weap")) {
      const auto most = walk.Take(8, &f.maxDurability);
      if (!most) return past(walk.Bit());
      if (*most != 0 && !walk.Take(newer ? 9 : 8, &f.currentDurability)) return past(walk.Bit());
    }
    if (item->stackable && !walk.Take(9, &f.quantity)) return past(walk.Bit());
    if (ReadBits(bytes, f.socketed).value_or(0) != 0 && !walk.Take(4, &f.totalSockets))
      return past(walk.Bit());
    std::uint64_t setLists = 0;
    if (*quality == 5) {
      const auto mask = walk.Take(5);
      if (!mask) return past(walk.Bit());
      setLists = *mask;
    }
    if (auto walked = WalkProperties(walk, version); !walked)
      return std::unexpected(walked.error());
    for (int list = 0; list < std::popcount(setLists); ++list) {
      if (auto walked = WalkProperties(walk, version); !walked)
        return std::unexpected(walked.error());
    }
    if (flag(kRunewordFlag)) {
      if (auto walked = WalkProperties(walk, version); !walked)
        return std::unexpected(walked.error());
    }
  }
  record.bits = walk.Bit();
  record.length = (record.bits + 7) / 8;
  if (record.length > bytes.size()) return past(record.bits);
  return record;
}

const char* LaterKindName(std::uint32_t version) {
  switch (version) {
    case kVersion107:
      return "1.07-1.08";
    case kVersion108:
      return "1.08";
    case kVersion109:
      return "1.09";
    case kVersionRemaster:
      return "remaster 1.0-1.1";
    case kVersion98:
      return "remaster 1.2-1.3";
    case kVersion99:
      return "remaster 1.4+";
    default:
      return "1.10-1.14d";
  }
}

FieldMap LaterMap(const LaterRecord& record, std::uint32_t version) {
  const LaterFields& f = record.fields;
  // The three letters, the fourth a space; the remaster's code has a width of its own.
  const BitField code = version >= kVersionRemaster ? BitField{} : BitField{f.typeCode.first, 24};
  std::array<char, 4> letters{};
  for (std::size_t k = 0; k < 3 && k < record.code.size(); ++k) letters[k] = record.code[k];
  return std::make_shared<const RecordLayout>(RecordLayout{
      .kind = RecordKind::kLater,
      .length = record.length,
      .name = LaterKindName(version),
      .identified = f.identified,
      .socketed = f.socketed,
      .locationByte = {},
      .slot = f.slot,
      .socketCount = f.socketedItems,
      .typeWord = {},
      .typeCode = code,
      .quality = f.quality,
      .quantity = f.quantity,
      .currentDurability = f.currentDurability,
      .maxDurability = f.maxDurability,
      .positionByte = {},
      .column = f.column,
      .row = f.row,
      .containerWord = {},
      .containerCode = f.panel,
      .notInGrid = {},
      .storedClear = {f.location, f.slot, {}},  // stored, and in no worn slot
      .inventoryCode = 1,
      .stashCode = 5,
      .cubeCode = 4,
      .notInAGridCode = 0,
      .saveVersion = version,
      .place = f.location,
      .bits = record.bits,
      .code = letters,
  });
}

namespace {

constexpr std::size_t kMercenaryIdAt = 179;

struct Cursor {
  std::span<const std::uint8_t> image;
  std::size_t at;
  std::uint32_t version;
};

std::unexpected<Error> SectionFault(const std::string& what, std::size_t at) {
  return Fail(ErrorCode::kNoItemList, what + " is not at byte " + std::to_string(at));
}

bool MarkerAt(const Cursor& c, char a, char b) {
  return c.at + 2 <= c.image.size() && c.image[c.at] == static_cast<std::uint8_t>(a) &&
         c.image[c.at + 1] == static_cast<std::uint8_t>(b);
}

// One record and the records in its sockets, appended to `out`; on a fault none of them is.
Result<void> WalkGroup(Cursor& c, std::vector<ListedRecord>& out, std::size_t number) {
  const std::size_t parentIndex = out.size();
  for (std::size_t k = 0, children = 0; k <= children; ++k) {
    const auto bytes = c.image.subspan(c.at);
    auto walked = WalkLaterRecord(bytes, c.version);
    if (!walked) {
      // The item is named by its type when the walk read that far.
      std::string letters;
      if (c.version >= kVersionRemaster) {
        const auto decoded = DecodeTypeCode(bytes, RemasterFields().typeCode.first);
        if (decoded) letters = decoded->code;
      } else if (const auto code = ReadBits(bytes, {LaterFields{}.typeCode.first, 24})) {
        letters = TypeCodeText(static_cast<std::uint32_t>(*code));
      }
      const std::string name =
          ItemOfCode(letters) != nullptr ? " (" + ItemBaseOfCode(letters) + ")" : std::string{};
      const std::size_t item = number + out.size() - parentIndex;
      out.resize(parentIndex);
      return Fail(ErrorCode::kBadRecord, "Item " + std::to_string(item) + name + " at byte " +
                                             std::to_string(c.at) + ": " + walked.error().why);
    }
    if (k == 0) children = walked->socketedItems;
    const std::size_t length = walked->length;
    out.push_back({c.at, std::move(*walked), k == 0 ? std::nullopt : std::optional(parentIndex)});
    c.at += length;
  }
  return {};
}

// A list: "JM", the count of its top-level records, then each with its sockets' records.
Result<void> WalkList(Cursor& c, std::vector<ListedRecord>& out, const std::string& what,
                      std::size_t firstNumber) {
  if (!MarkerAt(c, 'J', 'M') || c.at + 4 > c.image.size())
    return SectionFault(what + " (\"JM\")", c.at);
  const std::size_t count = c.image[c.at + 2] | c.image[c.at + 3] << 8;
  c.at += 4;
  for (std::size_t i = 0; i < count; ++i) {
    if (auto walked = WalkGroup(c, out, firstNumber + out.size()); !walked) return walked;
  }
  return {};
}

// The sections after the character's list, from `c`: the corpse, then in an expansion save of
// 92 and later the mercenary and golem sections, to the end of the file.
Result<void> WalkSections(Cursor& c, LaterSave& save) {
  const auto image = c.image;
  // The corpse: "JM", 0 or 1, and for a corpse 12 bytes and its list.
  if (!MarkerAt(c, 'J', 'M') || c.at + 4 > image.size())
    return SectionFault("The corpse section (\"JM\")", c.at);
  const std::size_t corpses = image[c.at + 2] | image[c.at + 3] << 8;
  if (corpses > 1) {
    return Fail(ErrorCode::kNoItemList, "The corpse section at byte " + std::to_string(c.at) +
                                            " counts " + std::to_string(corpses) +
                                            " corpses; a save holds at most one");
  }
  c.at += 4;
  if (corpses == 1) {
    c.at += 12;
    if (auto walked = WalkList(c, save.corpse, "The corpse's item list", save.items.size());
        !walked) {
      return walked;
    }
  }
  if (save.header.version < kVersion109) {
    save.unexplainedFrom = c.at;
    return {};
  }
  if (save.header.expansion) {
    if (!MarkerAt(c, 'j', 'f')) return SectionFault("The mercenary section (\"jf\")", c.at);
    c.at += 2;
    const bool hired = kMercenaryIdAt + 4 <= image.size() &&
                       (image[kMercenaryIdAt] | image[kMercenaryIdAt + 1] |
                        image[kMercenaryIdAt + 2] | image[kMercenaryIdAt + 3]) != 0;
    if (hired) {
      if (auto walked = WalkList(c, save.mercenary, "The mercenary's item list",
                                 save.items.size() + save.corpse.size());
          !walked) {
        return walked;
      }
    }
    if (!MarkerAt(c, 'k', 'f') || c.at + 3 > image.size())
      return SectionFault("The golem section (\"kf\")", c.at);
    const bool golem = image[c.at + 2] == 1;
    if (image[c.at + 2] > 1) return SectionFault("A golem's flag (0 or 1)", c.at + 2);
    c.at += 3;
    if (golem) {
      if (auto walked = WalkGroup(c, save.golem,
                                  save.items.size() + save.corpse.size() + save.mercenary.size());
          !walked) {
        return walked;
      }
    }
  }
  if (c.at != image.size()) {
    return Fail(ErrorCode::kNoItemList,
                "The file goes on after its last section, which ends at byte " +
                    std::to_string(c.at) + " of " + std::to_string(image.size()));
  }
  save.unexplainedFrom = c.at;
  return {};
}

}  // namespace

Result<LaterSave> WalkLaterSave(std::span<const std::uint8_t> image) {
  auto header = ReadLaterHeader(image);
  if (!header) return std::unexpected(header.error());
  LaterSave save;
  save.header = *header;
  Cursor c{image, header->listOffset, header->version};
  auto walked = WalkList(c, save.items, "The item list", 0);
  save.listEnd = c.at;
  if (walked) walked = WalkSections(c, save);
  if (!header->mismatch.empty()) {
    save.fault = "The save's header does not match the file: " + header->mismatch;
  } else if (!walked) {
    save.fault = walked.error().message;
  }
  return save;
}

}  // namespace satchelry
