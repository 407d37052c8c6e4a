/*
 * Reads, writes and converts an item record of 1.07 and later together with the items in its
 * sockets. A tree is stored as records end to end, the item first, its socket count telling how
 * many follow. ReadBareTree is given bytes without a version, so it tries DecodeItemTree with
 * several encodings and keeps the least odd reading that uses up the input. ConvertItemTree sends
 * each item through ConvertItem, which fits a copy to the target version or refuses with the
 * reason. One refusal ends the whole conversion, and notes from all items gather in one result.
 */
#include "model/itemtree.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "model/gamesave.h"
#include "model/gametables.h"
#include "model/laterrecord.h"
#include "model/latersave.h"
#include "model/record.h"
#include "model/recordfields.h"

namespace satchelry {
namespace {

// 1.08 is not listed because EncodingOf maps it to 1.07. RecordEncodings hands out a span over
// this array, which lasts as long as the program.
constexpr std::array<std::uint32_t, 7> kEncodings = {
    kVersion107, kVersion109, kVersion110, kVersionRemaster, kVersion98, kVersion99, kVersion105};
constexpr std::size_t kItemVersionAt = 48;  // in 87 to 96: after "JM" and the 32 flags
constexpr std::size_t kItemVersionBits = 10;
// Item versions only 1.10 and later write: the expansion's and the standard game's.
constexpr std::uint16_t kItemVersion110 = 101, kItemVersion110Standard = 2;
constexpr unsigned kEncodeNeverUsed = 4;

bool Remaster(std::uint32_t version) { return version >= kVersionRemaster; }

// The item version of a record of 1.07 to 1.14d and of the remaster, each the other's: the
// remaster's three bits say expansion (bit 0), 1.08/1.09 (bit 1) and 1.10 and later (bit 2).
struct ItemVersionPair {
  std::uint16_t legacy, remaster;
};
// ItemVersionIn searches either column, so a value may stand only once in each. By the bits, 5 is
// expansion (1) with 1.10 and later (4), 3 is expansion with 1.08/1.09 (2), and 4 is 1.10 and
// later without the expansion.
constexpr std::array<ItemVersionPair, 5> kItemVersions = {
    {{101, 5}, {100, 3}, {2, 4}, {0, 0}, {1, 2}}};

// Gives the item version to write in the target, or nothing when a value has no pair. Within one
// family, legacy or remaster, a value passes unchecked, except that going below 1.10 turns 101
// into 100 and 2 into 1.
std::optional<std::uint16_t> ItemVersionIn(std::uint16_t value, std::uint32_t from,
                                           std::uint32_t to) {
  if (Remaster(from) == Remaster(to)) {
    // 1.09 and before never wrote the values of 1.10 and later.
    if (!Remaster(to) && to < kVersion110) {
      if (value == kItemVersion110) return std::uint16_t{100};
      if (value == kItemVersion110Standard) return std::uint16_t{1};
    }
    return value;
  }
  // From the remaster the legacy value is found first and then taken through the same-family rule
  // as if it came from 1.10. So 5 going to 1.09 becomes 101 and then 100, while 5 going to 1.10
  // stops at 101.
  for (const ItemVersionPair& pair : kItemVersions) {
    if (Remaster(from) && pair.remaster == value)
      return ItemVersionIn(pair.legacy, kVersion110, to);
    if (!Remaster(from) && pair.legacy == value) return pair.remaster;
  }
  return std::nullopt;
}

// Tested from the newest down, as each width holds from its version until the next one: bits99
// from 99 on, bits92 from 1.09 to 98, bits87 before that. A result of 0 means that the version
// cannot store the stat.
unsigned BitsIn(const StatWidths& stat, std::uint32_t version) {
  return version >= kVersion99 ? stat.bits99 : version >= kVersion109 ? stat.bits92 : stat.bits87;
}

// Stats the tables of 1.09 to 98 call unused and 99 gives a use: their bits are kept, their
// effect is not.
bool UsedOnlyIn99(const StatWidths& stat) {
  return std::string_view(stat.name92).starts_with("unused") &&
         !std::string_view(stat.name).starts_with("unused");
}

// Versions before 1.09 are judged by name92 too, as there is no older name to ask.
bool UnusedIn(const StatWidths& stat, std::uint32_t version) {
  const std::string_view name = version >= kVersion99 ? stat.name : stat.name92;
  return name.starts_with("unused");
}

std::string ItemWords(const LaterItem& item) {
  // An item only 105's tables know is named by them.
  if (ItemOfCode(item.code) == nullptr) {
    if (const ItemCode* of105 = ItemOfCode(item.code, kVersion105)) return of105->name;
  }
  return ItemBaseOfCode(item.code);
}

std::string SaveOf(std::uint32_t version) {
  return std::string("a save of ") + LaterKindName(version);
}

// realmOnly marks the one refusal that the dropRealmData option lifts, so that a caller can tell
// it from those that no option changes.
std::unexpected<ConversionRefusal> Refuse(const LaterItem& item, const std::string& why,
                                          bool realmOnly = false) {
  return std::unexpected(ConversionRefusal{ItemWords(item) + ": " + why, realmOnly});
}

// Each property of the list with its values stored in `to`; the first that cannot be is the
// refusal.
std::optional<std::string> ConvertList(PropertyList& list, std::uint32_t from, std::uint32_t to,
                                       std::vector<std::string>& notes, const LaterItem& item) {
  // Values are overwritten as the loop goes, so a refusal further on leaves the list half
  // converted. ConvertItem works on its own copy of the item and gives that up when this happens.
  for (ItemStat& property : list) {
    for (std::size_t k = 0; k < property.values.size(); ++k) {
      // The values of one property belong to stats with consecutive ids: a property with id 48 and
      // two values stores stats 48 and 49, each with its own width.
      const unsigned id = property.id + static_cast<unsigned>(k);
      // Each version's own row: 105's widths and ids are its own.
      const StatWidths* source = StatOfId(id, from);
      const StatWidths* stat = StatOfId(id, to);
      // Only for the message: the source's row names the stat, else the target's, else it is
      // called "stat" with its id.
      const StatWidths* known = source != nullptr ? source : stat;
      const std::string named =
          (known != nullptr ? std::string(known->name) : std::string("stat")) + " (stat " +
          std::to_string(id) + ")";
      if (source == nullptr || stat == nullptr || BitsIn(*stat, to) == 0) {
        return named + " cannot be stored in " + SaveOf(to);
      }
      StoredValue& value = property.values[k];
      // The stored number is not carried over as it is, because the versions may add different
      // amounts and use different widths. It is turned into the shown value by the source's row
      // and stored again by the target's.
      const long long shown = ValueOf(*source, value.stored, from);
      const auto stored = StoredOf(*stat, shown, to);
      if (!stored) {
        const long long add = to >= kVersion99    ? stat->add99
                              : to >= kVersion109 ? stat->add92
                                                  : stat->add87;
        // The lowest shown value is what a stored 0 means, the highest what all bits set mean.
        // With 8 bits and 50 added, 255 is the most, so the range reads -50 to 205. The choice of
        // add above has to follow the same version steps as BitsIn.
        const long long most = static_cast<long long>((std::uint64_t{1} << BitsIn(*stat, to)) - 1);
        return named + " " + std::to_string(shown) + " does not fit " + SaveOf(to) +
               ", which stores " + std::to_string(-add) + " to " + std::to_string(most - add);
      }
      value.stored = *stored;
      // Noted only when the conversion crosses version 99: from 98 to 99 the stat starts to work,
      // from 99 to 98 it stops. Between 99 and 105 nothing is said.
      if (UsedOnlyIn99(*stat) && (from >= kVersion99) != (to >= kVersion99)) {
        notes.push_back(ItemWords(item) + ": " + named + " keeps its value, but " +
                        (to >= kVersion99
                             ? "now takes effect"
                             : std::string("does nothing in ") + LaterKindName(to) +
                                   " until it goes back to " + LaterKindName(kVersion99)) +
                        ".");
      }
    }
  }
  return std::nullopt;
}

// What only version 105 holds, into or out of it: a quantity by its own flag, a stack count, a
// chronicle, its own item codes, and the three bits an extended quest record reads there as
// its socketed items (elsewhere its quest difficulty, then one bit).
std::optional<std::string> Convert105Fields(LaterItem& item, std::uint32_t from, std::uint32_t to) {
  // Works only when exactly one side is 105 or later; otherwise the item is left as it is.
  const bool into = to >= kVersion105, outOf = from >= kVersion105;
  if (into == outOf) return std::nullopt;
  // Taken from the target's tables, so the tests below on stacking, stash and quest go by what the
  // target knows of the type.
  const ItemCode* type = ItemOfCode(item.code, to);
  if (type == nullptr) {
    return "its type \"" + Printable(item.code) + "\" is an item of " + LaterKindName(kVersion105) +
           ", which " + SaveOf(to) + " does not know";
  }
  const bool quest = HasCategory(*type, "ques") && !item.Simple();
  if (into) {
    // Bits no earlier version gives a meaning to, which 105 reads as a chronicle's.
    for (const unsigned bit : {flag::kChronicle, flag::kCompactChronicle}) {
      if (item.Flag(bit)) {
        return "its flag bit " + std::to_string(bit) + " is set, which " + SaveOf(to) +
               " reads as a chronicle it does not hold";
      }
    }
    // Earlier versions hold a quantity when the type stacks, while 105 goes by a flag of the
    // record, so the flag is set from the type here.
    if (!item.Simple()) item.quantityHeld = type->stackable;
    if (type->advancedStash) item.stackCount = 0;
    // 105 reads the bits of an extended quest record's difficulty as a count of items in its
    // sockets: a difficulty there would claim items that are not.
    if (quest) {
      if (item.questDifficulty.value_or(0) != 0) {
        return "its quest difficulty " + std::to_string(*item.questDifficulty) +
               " has no place in " + SaveOf(to) +
               ", which reads those bits as items in its sockets";
      }
      // Cleared only after the check above has shown it to be absent or 0, so no difficulty is
      // lost.
      item.questDifficulty.reset();
    }
    return std::nullopt;
  }
  if (item.chronicle) {
    return "its chronicle (who found it, and when) has no place in " + SaveOf(to);
  }
  if (item.stackCount && *item.stackCount != 0) {
    return "its stack count " + std::to_string(*item.stackCount) + " has no place in " +
           SaveOf(to) + ", which keeps no stack of the materials tab";
  }
  // The target keeps a quantity by type alone, so the flag and the type may disagree in two ways.
  // A quantity of 5 on a type that does not stack there is refused, and one of 0 is let go. A
  // stacking type that held none gets 0, which gives the target a value to write.
  if (!item.Simple() && item.quantityHeld != type->stackable) {
    if (item.quantityHeld && item.quantity != 0) {
      return "its quantity " + std::to_string(item.quantity) + " has no place in " + SaveOf(to) +
             ", which keeps none for its type";
    }
    item.quantity = 0;
  }
  // Must come after the comparison above, which still needs the flag as 105 had it.
  item.quantityHeld = false;
  item.stackCount.reset();
  if (quest) {
    // One bit can count 0 or 1, so two socketed items are already too many.
    if (item.socketedItems > 1) {
      return "its " + std::to_string(item.socketedItems) + " items in sockets do not fit " +
             SaveOf(to) + ", which keeps one bit of them for its type";
    }
    item.questDifficulty = 0;
  }
  return std::nullopt;
}

// Takes the item by value and changes that copy, so a refusal at any step leaves the caller's tree
// as it was. Notes and the mark for dropped realm data go straight into the shared result, which
// ConvertItemTree does not return after a refusal.
std::expected<LaterItem, ConversionRefusal> ConvertItem(LaterItem item, std::uint32_t from,
                                                        std::uint32_t to,
                                                        const ConvertOptions& options,
                                                        ConvertedTree& out) {
  const auto itemVersion = ItemVersionIn(item.itemVersion, from, to);
  if (!itemVersion) {
    return Refuse(item, "its item version " + std::to_string(item.itemVersion) +
                            " has no counterpart in " + SaveOf(to));
  }
  item.itemVersion = *itemVersion;
  // In another layout the record ends where the target's fields do, padded with zero bits.
  if (EncodingOf(from) != EncodingOf(to)) item.padding = 0;
  if (auto refused = Convert105Fields(item, from, to)) return Refuse(item, *refused);
  const LaterWidths target = LaterWidthsOf(to);
  if (target.nameCharacter < 8) {
    const auto wide =
        std::find_if(item.name.begin(), item.name.end(), [](std::uint8_t c) { return c >= 0x80; });
    if (wide != item.name.end()) {
      return Refuse(item, "its personalized name holds the character " + std::to_string(*wide) +
                              ", but " + SaveOf(to) + " stores names in 7-bit characters");
    }
  }
  // Realm data 3 bits wide passes as it is, and so does any width while both versions are on the
  // same side of the remaster. Only other widths that cross over are refused or, with the option,
  // dropped.
  if (item.realm && item.realm->width != 3 && Remaster(from) != Remaster(to)) {
    if (!options.dropRealmData) {
      return Refuse(item,
                    "its realm data (" + std::to_string(item.realm->width) +
                        " bits) has no "
                        "known counterpart in " +
                        SaveOf(to) + ", which stores " + std::to_string(target.realm) + " bits",
                    true);
    }
    item.realm.reset();
    // Set for the whole tree: one item that lost its realm data is enough, whether it is the
    // parent or a socketed one.
    out.realmDropped = true;
  }
  if (!item.Simple()) {
    // The shift is done in 64 bits, so a field of 32 bits is still compared correctly. A 10-bit
    // field takes up to 1023.
    const auto fits = [](unsigned value, std::size_t bits) {
      return value <= (std::uint64_t{1} << bits) - 1;
    };
    // The item keeps defense as stored, 10 above the shown number, so the check uses the stored
    // value and the message takes 10 off both figures. For a 10-bit field it names 1023 - 10 =
    // 1013 as the most.
    if (!fits(item.defense, target.defense)) {
      return Refuse(item, "its defense " + std::to_string(item.defense - 10) + " does not fit " +
                              SaveOf(to) + ", which stores 0 to " +
                              std::to_string((1u << target.defense) - 1 - 10));
    }
    if (!fits(item.currentDurability, target.currentDurability)) {
      return Refuse(item, "its current durability " + std::to_string(item.currentDurability) +
                              " does not fit " + SaveOf(to) + ", which stores 0 to " +
                              std::to_string((1u << target.currentDurability) - 1));
    }
    for (PropertyList* list : {&item.properties, &item.runewordProperties}) {
      if (auto refused = ConvertList(*list, from, to, out.notes, item))
        return Refuse(item, *refused);
    }
    for (PropertyList& list : item.setLists) {
      if (auto refused = ConvertList(list, from, to, out.notes, item))
        return Refuse(item, *refused);
    }
  }
  return item;
}

// True for UTF-8 text without a control character.
bool IsPrintableText(const std::vector<std::uint8_t>& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t lead = text[i];
    // The high bits of the first byte give the length of the character: 0xC3 shifted right by 5 is
    // 6, so it has two bytes. A byte that can only continue a character, such as 0x80, matches
    // none and gets 0, which fails the text.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask removes the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9 that leaves 3, and adding the six bits 0x29 gives 0xE9.
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((text[i + k] & 0xC0) != 0x80) return false;
      point = point << 6 | (text[i + k] & 0x3F);
    }
    if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) return false;
    i += length;
  }
  return true;
}

// What makes a reading unlikely: a property list out of id order, a stat the version's table
// has no use for or that no version writes, a personalized name that is no printable text.
int OdditiesOf(const LaterItem& item, std::uint32_t version) {
  // A higher count means a less likely reading, and only the comparison between versions matters
  // in ReadBareTree. An id lower than the one before it counts 1, an unused stat 2, an unprintable
  // name 2 and leftover padding bits 1. Equal neighbouring ids are not odd, and an id without a
  // table row adds nothing for that.
  int odd = 0;
  const auto list = [&](const PropertyList& properties) {
    for (std::size_t i = 0; i < properties.size(); ++i) {
      if (i > 0 && properties[i].id < properties[i - 1].id) odd += 1;
      const StatWidths* stat = StatOfId(properties[i].id, version);
      if (stat != nullptr && (stat->encode == kEncodeNeverUsed || UnusedIn(*stat, version)))
        odd += 2;
    }
  };
  list(item.properties);
  list(item.runewordProperties);
  for (const PropertyList& set : item.setLists) list(set);
  if (!IsPrintableText(item.name)) odd += 2;
  // The game pads a record to its byte with zeros: bits after the last field are a misreading.
  if (item.padding != 0) odd += 1;
  return odd;
}

}  // namespace

// 1.07 and 1.08 share one record layout, so a conversion between them keeps an item's padding.
std::uint32_t EncodingOf(std::uint32_t version) {
  return version == kVersion108 ? kVersion107 : version;
}

std::span<const std::uint32_t> RecordEncodings() { return kEncodings; }

// Reads the item, then as many records as it says lie in its sockets. Bytes beyond them are no
// fault here; the returned length tells the caller how far the tree reached.
std::expected<DecodedTree, LaterFault> DecodeItemTree(std::span<const std::uint8_t> bytes,
                                                      std::uint32_t version) {
  DecodedTree out;
  auto first = DecodeLaterItem(bytes, version);
  if (!first) return std::unexpected(first.error());
  out.tree.item = first->item;
  out.length = first->length;
  for (std::size_t k = 0; k < first->item.socketedItems; ++k) {
    const std::size_t at = out.length;
    auto child = DecodeLaterItem(bytes.subspan(at), version);
    if (!child) {
      // The child's fault counts bits from its own start, so the start is added: a child at byte
      // 20 that fails at its bit 5 is reported at bit 165.
      return std::unexpected(
          LaterFault{8 * at + child.error().bit,
                     "its item in socket " + std::to_string(k + 1) + ": " + child.error().why});
    }
    // Sockets go one level deep. A record that is not placed in a socket, or that claims socketed
    // items of its own, shows that the count or the version was misread.
    if (child->item.location != later::kInSocket || child->item.socketedItems != 0) {
      return std::unexpected(
          LaterFault{8 * at, "the record after it is not an item in one of its sockets"});
    }
    out.tree.sockets.push_back(child->item);
    out.length += child->length;
  }
  return out;
}

std::expected<Bytes, LaterFault> EncodeItemTree(const ItemGroup& tree, std::uint32_t version) {
  LaterItem item = tree.item;
  // The count is set from the list and not taken from the item, so that a tree whose sockets were
  // changed is written with a count that matches the records behind it.
  item.socketedItems = static_cast<std::uint8_t>(tree.sockets.size());
  auto out = EncodeLaterItem(item, version);
  if (!out) return out;
  for (const LaterItem& child : tree.sockets) {
    auto encoded = EncodeLaterItem(child, version);
    if (!encoded) return encoded;
    out->insert(out->end(), encoded->begin(), encoded->end());
  }
  return out;
}

Result<TreeReading> ReadBareTree(const std::string& path, std::span<const std::uint8_t> bytes) {
  const bool marked = bytes.size() >= 2 && bytes[0] == 'J' && bytes[1] == 'M';
  std::vector<std::uint32_t> candidates;
  if (marked) {
    const auto itemVersion = ReadBits(bytes, {kItemVersionAt, kItemVersionBits});
    // An item version of 101 or 2 is written only from 1.10 on, which settles the encoding. Any
    // other value, or too few bytes to read one, leaves all three encodings to be tried.
    if (itemVersion &&
        (*itemVersion == kItemVersion110 || *itemVersion == kItemVersion110Standard)) {
      candidates = {kVersion110};
    } else {
      candidates = {kVersion110, kVersion109, kVersion107};
    }
  } else {
    // Without "JM" only the encodings of the remaster are tried. The order here and above is one
    // of preference, since the first of equally odd readings is kept.
    candidates = {kVersion99, kVersion98, kVersionRemaster, kVersion105};
  }
  TreeReading reading;
  int fewest = 0;
  for (const std::uint32_t version : candidates) {
    auto decoded = DecodeItemTree(bytes, version);
    // A reading has to use up the bytes exactly; one that stops short is as wrong as one that
    // fails.
    if (!decoded || decoded->length != bytes.size()) continue;
    int odd = OdditiesOf(decoded->tree.item, version);
    for (const LaterItem& child : decoded->tree.sockets) odd += OdditiesOf(child, version);
    // Less and not equal, so a tie stays with the earlier candidate. If 99 reads with 3 oddities
    // and 98 and the remaster with 1 each, 98 is taken, while readsAs lists all three in the order
    // tried. The oddities must be counted before this point, because the tree is moved out below.
    if (reading.readsAs.empty() || odd < fewest) {
      reading.version = version;
      reading.tree = std::move(decoded->tree);
      fewest = odd;
    }
    reading.readsAs.push_back(version);
  }
  if (reading.readsAs.empty()) {
    std::string tried;
    for (const std::uint32_t version : candidates)
      tried += std::string(tried.empty() ? "" : ", ") + LaterKindName(version);
    return Fail(ErrorCode::kBadRecord, "\"" + path + "\" is not an item file this editor reads: " +
                                           "its " + std::to_string(bytes.size()) +
                                           " bytes read to their end as no item record of " +
                                           tried + " with the items in its sockets.");
  }
  return reading;
}

// The version given as from must be the one the tree was read in, since each stored value is
// interpreted by its tables. Socketed items keep their order, and the result is either the whole
// tree or the first refusal.
std::expected<ConvertedTree, ConversionRefusal> ConvertItemTree(const ItemGroup& tree,
                                                                std::uint32_t from,
                                                                std::uint32_t to,
                                                                ConvertOptions options) {
  ConvertedTree out;
  auto item = ConvertItem(tree.item, from, to, options, out);
  if (!item) return std::unexpected(item.error());
  out.tree.item = std::move(*item);
  for (const LaterItem& child : tree.sockets) {
    auto converted = ConvertItem(child, from, to, options, out);
    if (!converted) return std::unexpected(converted.error());
    out.tree.sockets.push_back(std::move(*converted));
  }
  return out;
}

}  // namespace satchelry
