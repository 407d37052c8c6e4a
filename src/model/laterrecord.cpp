#include "model/laterrecord.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "model/gametables.h"
#include "model/latersave.h"
#include "model/recordfields.h"
#include "model/typecode.h"

namespace satchelry {

std::expected<LaterRecord, LaterFault> WalkLaterRecord(std::span<const std::uint8_t> bytes,
                                                       std::uint32_t version) {
  auto decoded = DecodeLaterItem(bytes, version);
  if (!decoded) return std::unexpected(std::move(decoded).error());
  return LaterRecord{
      decoded->item.code,          decoded->fields,         decoded->bits, decoded->length,
      decoded->item.socketedItems, std::move(decoded->item)};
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
    case kVersion105:
      return "Reign of the Warlock";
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
      // A stack's size: its quantity, or in 105 the materials tab's count.
      .quantity = f.quantity.width != 0 ? f.quantity : f.stackCount,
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
constexpr std::size_t kRemasterCodeAt = 53;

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
    // An item in a socket lies "in a socket" and holds no sockets' items of its own: the game
    // writes no other, and a write would give a list the game cannot read.
    std::optional<LaterFault> misplaced;
    if (walked && k != 0 && walked->item.location != later::kInSocket) {
      misplaced = LaterFault{walked->fields.location.first,
                             "it follows its parent as an item in a socket, but its place is " +
                                 std::to_string(walked->item.location) + ", not " +
                                 std::to_string(later::kInSocket) + " (in a socket)"};
    } else if (walked && k != 0 && walked->socketedItems != 0) {
      misplaced = LaterFault{walked->fields.socketedItems.first,
                             "an item in a socket claims " + std::to_string(walked->socketedItems) +
                                 (walked->socketedItems == 1 ? " item" : " items") +
                                 " in sockets of its own"};
    }
    if (!walked || misplaced) {
      const LaterFault fault = misplaced ? *misplaced : walked.error();
      // The item is named by its type when the walk read that far.
      std::string letters;
      if (c.version >= kVersionRemaster) {
        const auto decoded = DecodeTypeCode(bytes, kRemasterCodeAt);
        if (decoded) letters = decoded->code;
      } else if (const auto code = ReadBits(bytes, {LaterFields{}.typeCode.first, 24})) {
        letters = TypeCodeText(static_cast<std::uint32_t>(*code));
      }
      const std::string name =
          ItemOfCode(letters) != nullptr ? " (" + ItemBaseOfCode(letters) + ")" : std::string{};
      const std::size_t item = number + out.size() - parentIndex;
      out.resize(parentIndex);
      return Fail(ErrorCode::kBadRecord, "Item " + std::to_string(item) + name + " at byte " +
                                             std::to_string(c.at) + ": " + fault.why);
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
  // Room for the count given, as far as the bytes left can hold records (no record is shorter
  // than 8 bytes): a count that lies makes no large allocation.
  out.reserve(out.size() + std::min(count, (c.image.size() - c.at) / 8));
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
    const std::size_t idAt =
        save.header.version >= kVersion105 ? kMercenaryIdAt105 : kMercenaryIdAt;
    const bool hired = idAt + 4 <= image.size() &&
                       (image[idAt] | image[idAt + 1] | image[idAt + 2] | image[idAt + 3]) != 0;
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
  // Reign of the Warlock's own section: 01 00 "lf", a flag and 00, then with the flag a block of
  // 92 bytes whose first u16 counts more bytes after it. Its content is not known: it is kept.
  if (save.header.edition == kEditionReignOfTheWarlock) {
    constexpr std::size_t kLfHead = 6, kLfBlock = 92;
    if (c.at + kLfHead > image.size() || image[c.at] != 0x01 || image[c.at + 1] != 0x00 ||
        image[c.at + 2] != 'l' || image[c.at + 3] != 'f' || image[c.at + 4] > 1 ||
        image[c.at + 5] != 0x00) {
      return SectionFault("The Reign of the Warlock section (01 00 \"lf\")", c.at);
    }
    const bool block = image[c.at + 4] == 1;
    c.at += kLfHead;
    if (block) {
      const std::size_t from = c.at;
      const bool whole = from + kLfBlock <= image.size() &&
                         from + kLfBlock + (image[from] | image[from + 1] << 8) <= image.size();
      if (!whole) {
        return Fail(ErrorCode::kNoItemList, "The block of the \"lf\" section, from byte " +
                                                std::to_string(from) +
                                                ", runs past the end of the file");
      }
      c.at = from + kLfBlock + (image[from] | image[from + 1] << 8);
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

Result<std::size_t> WalkLaterList(std::span<const std::uint8_t> image, std::size_t at,
                                  std::uint32_t version, std::vector<ListedRecord>& out,
                                  const std::string& what, std::size_t firstNumber,
                                  std::optional<std::size_t> count) {
  Cursor c{image, at, version};
  if (!count) {
    if (auto walked = WalkList(c, out, what, firstNumber); !walked)
      return std::unexpected(walked.error());
    return c.at;
  }
  out.reserve(out.size() + std::min(*count, (image.size() - std::min(at, image.size())) / 8));
  const std::size_t first = out.size();
  for (std::size_t i = 0; i < *count; ++i) {
    if (auto walked = WalkGroup(c, out, firstNumber + out.size() - first); !walked)
      return std::unexpected(walked.error());
  }
  return c.at;
}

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
