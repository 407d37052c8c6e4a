/*
 * Turns the bytes of one item record into a LaterItem and back, for every encoding the version
 * argument selects. Decoding reads a fixed head, looks up the type code, and lets the type's
 * categories, the flags and the version decide which fields follow, so one wrongly read bit shifts
 * everything after it. Encoding walks the same fields in the same order, and a change to one side
 * needs its twin in the other. Both sides keep the first fault they meet, with its bit position,
 * and return it instead of a partial result. Property lists take their widths from the stat
 * tables, through the same helpers that convert between a stat's value and its stored form.
 */
#include "model/latercodec.h"

#include <bit>
#include <string_view>

#include "model/latersave.h"
#include "model/typecode.h"

namespace satchelry {
namespace {

// The sum of the head's widths: 16 marker + 32 flags + 10 item version + 3 + 4 + 4 + 4 + 3 for the
// place = 76, then 32 for the code.
constexpr std::size_t kAfterCode = 108;  // 87 to 96: the first bit after the type code
// Nine 1 bits, the largest id that kStatIdBits can hold, so no stat can have this id.
constexpr std::uint32_t kEndOfList = 511;
constexpr std::size_t kStatIdBits = 9;
constexpr std::size_t kNameCharacters = 16;  // 15 and the 0 that ends them
// Only the older records open with the 16-bit marker, so every flag sits 16 bits further on in
// them.
constexpr std::size_t kRemasterFlagsAt = 0, kFlagsAt = 16;
constexpr std::size_t kAffixes = 6;
// The first byte of the file lands in the low bits, so "JM" reads as 0x4D4A.
constexpr std::uint16_t kMarker = 'J' | 'M' << 8;
constexpr std::size_t kCodeCharacter = 8;  // 87 to 96: four characters of 8 bits
constexpr std::uint32_t kSpace = ' ';

std::unexpected<LaterFault> Broken(std::size_t bit, std::string why) {
  return std::unexpected(LaterFault{bit, std::move(why)});
}
std::string Unknown(unsigned id) {
  return "stat " + std::to_string(id) + " is not known to this program";
}
constexpr const char* kPastTheEnd = "the record runs past the end of its bytes";
constexpr const char* kListPastTheEnd = "the property list runs past the end of the record";

// The newest column has to be tested first, since a version that passes the first test passes the
// second too. A width of 0 means that the version has no use for the stat, and callers refuse it.
unsigned ValueBits(const StatWidths& stat, std::uint32_t version) {
  return version >= kVersion99 ? stat.bits99 : version >= kVersion109 ? stat.bits92 : stat.bits87;
}
int AddOf(const StatWidths& stat, std::uint32_t version) {
  return version >= kVersion99 ? stat.add99 : version >= kVersion109 ? stat.add92 : stat.add87;
}

// Which fields an extended record holds follows from its type's categories.
struct TypeRules {
  bool quest, charm, book, body, armour, wears, stackable, plainMisc;
};
// The result must be the same for reading and writing, as both choose their fields by it.
// `plainMisc` is what remains of "misc" once gems, rings, amulets, charms and runes are taken out;
// it shortens the realm data to 3 bits.
TypeRules RulesOf(const ItemCode& item) {
  const bool misc = std::string_view(item.category) == "misc";
  return {HasCategory(item, "ques"),
          HasCategory(item, "char"),
          HasCategory(item, "book"),
          HasCategory(item, "body"),
          HasCategory(item, "armo"),
          HasCategory(item, "armo") || HasCategory(item, "weap"),
          item.stackable,
          misc && !HasCategory(item, "gem") && !HasCategory(item, "ring") &&
              !HasCategory(item, "amul") && !HasCategory(item, "char") &&
              !HasCategory(item, "rune")};
}

bool RareKind(std::uint8_t code) {
  return code == quality::kRare || code == quality::kCrafted || code == quality::kTempered;
}
bool KnownQuality(std::uint8_t code) {
  return code >= quality::kInferior && code <= quality::kTempered;
}

// Reads fields in order; the first that runs past the bytes stops the reading, and every
// field after it reads as 0, so the decoder checks for a fault only where a value decides.
class Fields {
 public:
  Fields(std::span<const std::uint8_t> bytes, std::size_t bit) : in_(bytes, bit) {}

  std::size_t Bit() const { return in_.Bit(); }
  template <typename T = std::uint32_t>
  T Get(std::size_t width, BitField* where = nullptr) {
    // Without this, a narrower field after the failed one could still fit and return bits from the
    // wrong place.
    if (fault_) return 0;
    const auto value = in_.Read(width, where);
    if (!value) {
      fault_ = LaterFault{in_.Bit(), kPastTheEnd};
      return 0;
    }
    // The cast cuts off high bits silently, so T must be at least `width` bits wide.
    return static_cast<T>(*value);
  }
  RawBits Raw(std::size_t width) {
    if (fault_) return {};
    auto raw = in_.ReadRaw(width);
    if (!raw) {
      fault_ = LaterFault{in_.Bit(), kPastTheEnd};
      return {};
    }
    return *raw;
  }
  void Fault(std::size_t bit, std::string why) {
    // Keeps the earliest fault, since later ones may only follow from it.
    if (!fault_) fault_ = LaterFault{bit, std::move(why)};
  }
  const std::optional<LaterFault>& fault() const { return fault_; }
  // Reads made through this reader bypass the fault check in Get, so a caller must make sure that
  // no fault is pending first.
  BitReader& reader() { return in_; }

 private:
  BitReader in_;
  std::optional<LaterFault> fault_;
};

// Reads id, parameter and value until the end marker. On nullopt the reason is already in `in`, so
// the caller can return its fault without testing it.
std::optional<PropertyList> ReadProperties(Fields& in, std::uint32_t version) {
  PropertyList list;
  BitReader& bits = in.reader();
  for (;;) {
    const std::size_t at = bits.Bit();
    const auto id = bits.Read(kStatIdBits);
    if (!id) {
      // Faults in a list point at the start of the property's id, not at the bit where the reading
      // stopped.
      in.Fault(at, kListPastTheEnd);
      return std::nullopt;
    }
    if (*id == kEndOfList) return list;
    const StatWidths* stat = StatOfId(*id, version);
    // An unknown stat ends the decoding rather than being skipped: without its width, the start of
    // the next id cannot be found.
    if (stat == nullptr || ValueBits(*stat, version) == 0) {
      in.Fault(at, Unknown(*id));
      return std::nullopt;
    }
    ItemStat property{*id, {}};
    // A chain packs several stats behind one id. A stat 54 with a chain of 2 is followed by the
    // parameters and values of 54, 55 and 56, and the ids 55 and 56 are not in the bytes.
    for (unsigned k = 0; k <= stat->chain; ++k) {
      const StatWidths* carried = k == 0 ? stat : StatOfId(stat->id + k, version);
      if (carried == nullptr) {
        in.Fault(at, Unknown(stat->id + k));
        return std::nullopt;
      }
      const auto param = bits.Read(carried->paramBits);
      // A failed parameter leaves `stored` empty too, so the one test below covers both reads.
      const auto stored = param ? bits.Read(ValueBits(*carried, version)) : std::nullopt;
      if (!stored) {
        in.Fault(at, kListPastTheEnd);
        return std::nullopt;
      }
      property.values.push_back({*param, *stored});
    }
    list.push_back(std::move(property));
  }
}

// The quality alone decides the size of this block, from no bits for a normal item that is no
// charm to 16 bits of names and six optional affixes for the rare kinds.
void ReadQualityData(Fields& in, LaterItem& item, bool charm) {
  QualityData& q = item.qualityData;
  switch (item.qualityCode) {
    case quality::kInferior:
    case quality::kSuperior:
      q.kind = in.Get<std::uint8_t>(3);
      break;
    case quality::kNormal:
      if (charm) q.charm = in.Get<std::uint16_t>(12);
      break;
    case quality::kMagic:
      q.prefix = in.Get<std::uint16_t>(11);
      q.suffix = in.Get<std::uint16_t>(11);
      break;
    case quality::kSet:
    case quality::kUnique:
      q.setOrUnique = in.Get<std::uint16_t>(12);
      break;
    default:
      if (RareKind(item.qualityCode)) {
        q.names[0] = in.Get<std::uint8_t>(8);
        q.names[1] = in.Get<std::uint8_t>(8);
        for (auto& affix : q.affixes) {
          // Each of the six places has its own presence bit, so an empty place costs 1 bit and a
          // filled one 12. The position of an affix is kept, gaps included.
          if (in.Get(1) != 0) affix = in.Get<std::uint16_t>(11);
        }
      }
      break;
  }
}

}  // namespace

// Compares whole entries of the comma-separated list, so "char" does not match a longer entry that
// merely contains it.
bool HasCategory(const ItemCode& item, std::string_view category) {
  const std::string_view all = item.categories;
  for (std::size_t from = 0; from <= all.size();) {
    // After the last comma find returns npos, which min turns into the end of the list. For
    // "armo,body" the entries are 0 to 4 and 5 to 9; `from` then becomes 10, past the size of 9,
    // and the loop ends.
    const std::size_t comma = std::min(all.find(',', from), all.size());
    if (all.substr(from, comma - from) == category) return true;
    from = comma + 1;
  }
  return false;
}

// The widths change at three different versions. The braces fill LaterWidths by position, so
// reordering its members would swap widths without an error.
LaterWidths LaterWidthsOf(std::uint32_t version) {
  const bool newer = version >= kVersion110;
  return {newer ? 11u : 10u, newer ? 9u : 8u, version >= kVersion98 ? 8u : 7u,
          version >= kVersionRemaster ? 128u : 96u};
}

// Stored bits are unsigned; the add shifts negative values up to 0 or more. With an add of 50 and
// 8 bits, -50 is stored as 0 and 205 as 255, while -75 gives -25 and is refused with nullopt. The
// 64-bit shift keeps the limit right for a stat of 32 bits.
std::optional<std::uint32_t> StoredOf(const StatWidths& stat, long long value,
                                      std::uint32_t version) {
  const long long stored = value + AddOf(stat, version);
  const unsigned bits = ValueBits(stat, version);
  if (bits == 0 || stored < 0 || stored > static_cast<long long>((std::uint64_t{1} << bits) - 1))
    return std::nullopt;
  return static_cast<std::uint32_t>(stored);
}

// Widened to a signed type before the subtraction, so a stored 0 with an add of 50 gives -50
// instead of wrapping round.
long long ValueOf(const StatWidths& stat, std::uint32_t stored, std::uint32_t version) {
  return static_cast<long long>(stored) - AddOf(stat, version);
}

// Decodes the record at the start of `bytes`, which may hold more after it; `length` tells the
// caller where the next record begins. `fields` notes where the main fields lie, counted in bits
// from the start of the record.
std::expected<DecodedItem, LaterFault> DecodeLaterItem(std::span<const std::uint8_t> bytes,
                                                       std::uint32_t version) {
  const bool remaster = version >= kVersionRemaster;
  DecodedItem out;
  LaterItem& item = out.item;
  LaterFields& f = out.fields;
  Fields in(bytes, 0);
  // Empty or one-byte input ends here as well, because a failed Get returns 0, which is not the
  // marker.
  if (!remaster && in.Get<std::uint16_t>(16) != kMarker)
    return Broken(0, "the record does not begin with \"JM\"");
  // A record cut before its type code is told by the code it lacks.
  constexpr std::size_t kCodeAt = 76, kRemasterCodeAt = 53;
  // 108 bits need 14 bytes: 13 bytes are only 104 bits and are refused here, before any field is
  // read.
  if (!remaster && 8 * bytes.size() < kAfterCode)
    return Broken(kCodeAt, "the record ends before its type code");
  if (remaster && 8 * bytes.size() < kRemasterCodeAt) {
    return Broken(kRemasterCodeAt,
                  "the type code's bits are none of the codes' or run past the record");
  }
  const std::size_t flags = remaster ? kRemasterFlagsAt : kFlagsAt;
  item.flags = in.Get(32);
  f.identified = {flags + flag::kIdentified, 1};
  f.socketed = {flags + flag::kSocketed, 1};
  f.simple = {flags + flag::kSimple, 1};
  item.itemVersion = in.Get<std::uint16_t>(remaster ? 3 : 10);
  item.location = in.Get<std::uint8_t>(3, &f.location);
  item.slot = in.Get<std::uint8_t>(4, &f.slot);
  item.column = in.Get<std::uint8_t>(4, &f.column);
  item.row = in.Get<std::uint8_t>(4, &f.row);
  item.panel = in.Get<std::uint8_t>(3, &f.panel);
  if (in.fault()) return std::unexpected(*in.fault());
  // Bit 76 in the older records and 53 in the remaster, which has no marker and 3 bits of item
  // version instead of 10 (32 + 3 + 18).
  const std::size_t codeAt = in.Bit();
  std::size_t afterCode = kAfterCode;
  std::optional<DecodedCode> decoded;
  if (remaster) {
    decoded = DecodeTypeCode(bytes, codeAt);
    // A code of four characters is none of the table's.
    if (!decoded || decoded->code.size() >= 4) {
      return Broken(codeAt, "the type code's bits are none of the codes' or run past the record");
    }
    item.code = decoded->code;
    f.typeCode = {codeAt, decoded->bits};
    // The remaster's code has no fixed length, so the rest of the record starts wherever this code
    // ends.
    afterCode = f.typeCode.EndBit();
  }
  std::uint32_t fourth = kSpace;
  if (!remaster) {
    const auto letters = in.Get(3 * kCodeCharacter);
    fourth = in.Get(kCodeCharacter);
    if (in.fault()) return Broken(codeAt, "the record ends before its type code");
    // The first character is in the lowest byte: "gld" is read as 0x646C67, and k = 0 takes 0x67,
    // the "g".
    for (int k = 0; k < 3; ++k) item.code += static_cast<char>((letters >> (8 * k)) & 0xFF);
    f.typeCode = {codeAt, 4 * kCodeCharacter};
  }
  if (item.Flag(flag::kEar))
    return Broken(flags + flag::kEar, "an ear, whose layout in these versions is not known");
  if (remaster && decoded->end != ' ') {
    return Broken(codeAt, "the type code \"" + Printable(item.code) + "\" is not ended by a space");
  }
  // The encoder writes a space here whatever was read, so another character would be lost on the
  // way back.
  if (!remaster && ItemOfCode(item.code) != nullptr && fourth != kSpace) {
    return Broken(codeAt + 3 * kCodeCharacter,
                  "the type code \"" + Printable(item.code) + "\" has a fourth character " +
                      std::to_string(fourth) + " where the game writes a space (32)");
  }
  // Looked up for this version, since the type found here decides which of the fields below exist.
  const ItemCode* type = ItemOfCode(item.code, version);
  if (type == nullptr) {
    return Broken(codeAt,
                  "the type code \"" + Printable(item.code) + "\" is not known to this program");
  }
  // Gold kept as an item holds a count of a width no save shows: it is not guessed.
  if (item.code == "gld" && item.Simple())
    return Broken(afterCode, "a record of gold, whose layout in these versions is not known");
  const TypeRules rules = RulesOf(*type);
  const LaterWidths widths = LaterWidthsOf(version);
  Fields walk(bytes, afterCode);
  // 105 reads three bits of socketed items for every extended record, quest types' included.
  const bool v105 = version >= kVersion105;
  // A quest record's 2 bits of difficulty and 1 bit of count fill the same 3 bits that other
  // extended records give to the count alone, so the item id starts at the same distance from the
  // code in both.
  const bool questBits = rules.quest && (item.Simple() || !v105);
  if (questBits) item.questDifficulty = walk.Get<std::uint8_t>(2);
  item.socketedItems = walk.Get<std::uint8_t>(item.Simple() || questBits ? 1 : 3, &f.socketedItems);
  if (!item.Simple()) {
    item.id = walk.Get(32, &f.itemId);
    item.level = walk.Get<std::uint8_t>(7, &f.level);
    const std::size_t qualityAt = walk.Bit();
    item.qualityCode = walk.Get<std::uint8_t>(4, &f.quality);
    // Checked before the quality is judged: a cut record would read as quality 0 and be reported
    // as a bad code instead of a short record.
    if (walk.fault()) return std::unexpected(*walk.fault());
    if (!KnownQuality(item.qualityCode)) {
      return Broken(qualityAt, "the quality code " + std::to_string(item.qualityCode) +
                                   " is none of the game's (1 to 9)");
    }
    if (walk.Get(1) != 0) item.picture = walk.Get<std::uint8_t>(3);
    if (walk.Get(1) != 0) item.classData = walk.Get<std::uint16_t>(11);
    ReadQualityData(walk, item, rules.charm);
    if (item.Flag(flag::kRuneword)) {
      item.runewordId = walk.Get<std::uint16_t>(12);
      item.runewordExtra = walk.Get<std::uint8_t>(4);
    }
    if (item.Flag(flag::kPersonalized)) {
      for (std::size_t c = 0;; ++c) {
        const auto character = walk.Get<std::uint8_t>(widths.nameCharacter);
        // This must come before the test for 0, since a failed read also returns 0 and would pass
        // for the end of the name.
        if (walk.fault()) return std::unexpected(*walk.fault());
        if (character == 0) break;
        // With 15 characters taken, c is 15 and only the closing 0 may follow; anything else is
        // refused.
        if (c + 1 >= kNameCharacters) return Broken(walk.Bit(), "the personalized name has no end");
        item.name.push_back(character);
      }
    }
    // Both kinds of type share `bookOrBody`, with different widths; the book's 5 bits win if a
    // type were in both categories.
    if (rules.book) {
      item.bookOrBody = walk.Get<std::uint16_t>(5);
    } else if (rules.body) {
      item.bookOrBody = walk.Get<std::uint16_t>(10);
    }
    if (walk.Get(1) != 0) item.realm = walk.Raw(rules.plainMisc ? 3 : widths.realm);
    if (rules.armour) item.defense = walk.Get<std::uint16_t>(widths.defense, &f.defense);
    if (rules.wears) {
      item.maxDurability = walk.Get<std::uint8_t>(8, &f.maxDurability);
      // A maximum of 0 means that no current durability is in the bytes at all.
      if (item.maxDurability != 0) {
        item.currentDurability =
            walk.Get<std::uint16_t>(widths.currentDurability, &f.currentDurability);
      }
    }
    if (v105) item.quantityHeld = walk.Get(1) != 0;
    // Before 105 the type alone says whether a quantity is there; in 105 the bit just read says
    // so, whatever the type.
    if (v105 ? item.quantityHeld : rules.stackable)
      item.quantity = walk.Get<std::uint16_t>(9, &f.quantity);
    if (item.Flag(flag::kSocketed)) item.totalSockets = walk.Get<std::uint8_t>(4, &f.totalSockets);
    if (item.qualityCode == quality::kSet) item.setMask = walk.Get<std::uint8_t>(5);
    // Needed before ReadProperties, which reads past the fault check in Get.
    if (walk.fault()) return std::unexpected(*walk.fault());
    auto main = ReadProperties(walk, version);
    if (!main) return std::unexpected(*walk.fault());
    item.properties = std::move(*main);
    // One list for each bit set in the mask: a mask of 5 (binary 101) brings two lists. They come
    // after the main list and before the runeword's.
    for (int list = 0; list < std::popcount(item.setMask); ++list) {
      auto set = ReadProperties(walk, version);
      if (!set) return std::unexpected(*walk.fault());
      item.setLists.push_back(std::move(*set));
    }
    if (item.Flag(flag::kRuneword)) {
      auto runeword = ReadProperties(walk, version);
      if (!runeword) return std::unexpected(*walk.fault());
      item.runewordProperties = std::move(*runeword);
    }
    if (v105 && item.Flag(flag::kChronicle)) {
      if (item.Flag(flag::kCompactChronicle)) {
        return Broken(flags + flag::kCompactChronicle,
                      "a compact chronicle (flag bit 29), whose layout is not known");
      }
      Chronicle chronicle;
      chronicle.source = walk.Get<std::uint16_t>(16);
      chronicle.minutes = walk.Get(32);
      const unsigned recipients = walk.Get(4);
      for (unsigned k = 0; k < recipients && !walk.fault(); ++k) {
        // The low half is read in its own statement because C++ does not fix the order in which
        // the two sides of | are evaluated.
        const std::uint64_t low = walk.Get(32);
        chronicle.recipients.push_back(low | std::uint64_t{walk.Get(32)} << 32);
      }
      item.chronicle = std::move(chronicle);
    }
  }
  // Outside the block for extended records, so simple records of 105 carry this bit too.
  if (v105 && walk.Get(1) != 0) item.stackCount = walk.Get<std::uint8_t>(8, &f.stackCount);
  if (walk.fault()) return std::unexpected(*walk.fault());
  out.bits = walk.Bit();
  // Records end on whole bytes. A simple record of 108 + 1 = 109 bits takes 14 bytes, and the last
  // byte shifted right by 5 leaves its 3 unused bits, kept so that encoding can give the same byte
  // back.
  out.length = (out.bits + 7) / 8;
  if (out.length > bytes.size()) return Broken(out.bits, kPastTheEnd);
  if (out.bits % 8 != 0)
    item.padding = static_cast<std::uint8_t>(bytes[out.length - 1] >> (out.bits % 8));
  return out;
}

namespace {

// Writes fields in order; the first value that does not fit its field stops the writing.
class Out {
 public:
  void Put(std::uint64_t value, std::size_t width, const char* what) {
    if (fault_) return;
    // The width is tested first because shifting a 64-bit value by 64 is undefined.
    if (width < 64 && value >> width != 0) {
      fault_ = LaterFault{out_.Bit(), std::string("the ") + what + " " + std::to_string(value) +
                                          " does not fit its " + std::to_string(width) + " bits"};
      return;
    }
    // Only 32 bits reach the writer, so a 64-bit value has to be split by the caller, as the
    // chronicle's recipients are.
    out_.Write(static_cast<std::uint32_t>(value), width);
  }
  void Raw(const RawBits& raw) {
    if (!fault_) out_.WriteRaw(raw);
  }
  void Bits(const std::vector<bool>& bits) {
    for (const bool b : bits) out_.Put(b);
  }
  void Fault(std::string why) {
    if (!fault_) fault_ = LaterFault{out_.Bit(), std::move(why)};
  }
  std::size_t Bit() const { return out_.Bit(); }
  const std::optional<LaterFault>& fault() const { return fault_; }
  Bytes Finish(std::uint8_t padding) { return out_.Finish(padding); }

 private:
  BitWriter out_;
  std::optional<LaterFault> fault_;
};

// The mirror of ReadProperties. An empty list still writes its 9-bit end marker, without which the
// reader would take the next field for a stat id.
void WriteProperties(Out& out, const PropertyList& list, std::uint32_t version) {
  for (const ItemStat& property : list) {
    const StatWidths* stat = StatOfId(property.id, version);
    // The count of values has to match the chain, because the loop below indexes `values` by it
    // and the reader expects exactly that many.
    if (stat == nullptr || ValueBits(*stat, version) == 0 ||
        property.values.size() != stat->chain + 1u) {
      out.Fault(Unknown(property.id));
      return;
    }
    out.Put(property.id, kStatIdBits, "stat id");
    for (unsigned k = 0; k <= stat->chain; ++k) {
      const StatWidths* carried = k == 0 ? stat : StatOfId(stat->id + k, version);
      if (carried == nullptr) {
        out.Fault(Unknown(stat->id + k));
        return;
      }
      out.Put(property.values[k].param, carried->paramBits, "stat parameter");
      out.Put(property.values[k].stored, ValueBits(*carried, version), "stat value");
    }
  }
  out.Put(kEndOfList, kStatIdBits, "stat id");
}

}  // namespace

// Writes the fields in the order DecodeLaterItem reads them. Values too wide for their field are
// noted by Out and reported once, near the end; a type or quality that leaves the layout undecided
// returns at once.
std::expected<Bytes, LaterFault> EncodeLaterItem(const LaterItem& item, std::uint32_t version) {
  const bool remaster = version >= kVersionRemaster;
  const ItemCode* type = ItemOfCode(item.code, version);
  if (type == nullptr || item.code.size() != 3)
    return Broken(0, "the type code \"" + Printable(item.code) + "\" is not known to this program");
  if (item.Flag(flag::kEar))
    return Broken(0, "an ear, whose layout in these versions is not known");
  const TypeRules rules = RulesOf(*type);
  const LaterWidths widths = LaterWidthsOf(version);
  Out out;
  if (!remaster) out.Put(kMarker, 16, "marker");
  out.Put(item.flags, 32, "flags");
  // The remaster's 3 bits hold 0 to 7; a larger item version is refused, not cut.
  out.Put(item.itemVersion, remaster ? 3 : 10, "item version");
  out.Put(item.location, 3, "location");
  out.Put(item.slot, 4, "worn slot");
  out.Put(item.column, 4, "column");
  out.Put(item.row, 4, "row");
  out.Put(item.panel, 3, "panel");
  if (remaster) {
    const auto code = EncodeTypeCode(item.code);
    if (!code)
      return Broken(out.Bit(), "the type code \"" + Printable(item.code) + "\" has no bits");
    out.Bits(*code);
  } else {
    for (const char c : item.code) out.Put(static_cast<std::uint8_t>(c), kCodeCharacter, "code");
    out.Put(kSpace, kCodeCharacter, "code");
  }
  const bool v105 = version >= kVersion105;
  const bool questBits = rules.quest && (item.Simple() || !v105);
  if (questBits) out.Put(item.questDifficulty.value_or(0), 2, "quest difficulty");
  out.Put(item.socketedItems, item.Simple() || questBits ? 1 : 3, "count of socketed items");
  if (!item.Simple()) {
    // Tested before the switch, whose default case writes the rare layout without asking which
    // quality it has.
    if (!KnownQuality(item.qualityCode)) {
      return Broken(out.Bit(), "the quality code " + std::to_string(item.qualityCode) +
                                   " is none of the game's (1 to 9)");
    }
    out.Put(item.id, 32, "item id");
    out.Put(item.level, 7, "item level");
    out.Put(item.qualityCode, 4, "quality");
    out.Put(item.picture ? 1 : 0, 1, "picture flag");
    if (item.picture) out.Put(*item.picture, 3, "picture");
    out.Put(item.classData ? 1 : 0, 1, "class flag");
    if (item.classData) out.Put(*item.classData, 11, "class data");
    const QualityData& q = item.qualityData;
    switch (item.qualityCode) {
      case quality::kInferior:
      case quality::kSuperior:
        out.Put(q.kind, 3, "quality kind");
        break;
      case quality::kNormal:
        if (rules.charm) out.Put(q.charm, 12, "charm data");
        break;
      case quality::kMagic:
        out.Put(q.prefix, 11, "prefix");
        out.Put(q.suffix, 11, "suffix");
        break;
      case quality::kSet:
      case quality::kUnique:
        out.Put(q.setOrUnique, 12, "set or unique id");
        break;
      default:
        out.Put(q.names[0], 8, "name id");
        out.Put(q.names[1], 8, "name id");
        for (std::size_t a = 0; a < kAffixes; ++a) {
          out.Put(q.affixes[a] ? 1 : 0, 1, "affix flag");
          if (q.affixes[a]) out.Put(*q.affixes[a], 11, "affix");
        }
        break;
    }
    if (item.Flag(flag::kRuneword)) {
      out.Put(item.runewordId, 12, "runeword id");
      out.Put(item.runewordExtra, 4, "runeword data");
    }
    if (item.Flag(flag::kPersonalized)) {
      if (item.name.size() + 1 > kNameCharacters) out.Fault("the personalized name is too long");
      for (const std::uint8_t c : item.name) {
        // A 0 inside the name would end it early for the reader, which would then take the
        // remaining characters for the fields that follow.
        if (c == 0) out.Fault("the personalized name holds a 0 character");
        // Where names have 7 bits, a character above 0x7F is refused here: 0xE9 >> 7 is 1, not 0.
        out.Put(c, widths.nameCharacter, "name character");
      }
      out.Put(0, widths.nameCharacter, "name character");
    }
    if (rules.book) {
      out.Put(item.bookOrBody.value_or(0), 5, "spell id");
    } else if (rules.body) {
      out.Put(item.bookOrBody.value_or(0), 10, "monster id");
    }
    out.Put(item.realm ? 1 : 0, 1, "realm flag");
    if (item.realm) {
      // Realm data must already have this version's width: 96 bits in 12 bytes, 128 in 16, or 3 in
      // 1 for plain misc types. It is never padded or cut to fit.
      if (item.realm->width != (rules.plainMisc ? 3 : widths.realm) ||
          item.realm->bytes.size() != (item.realm->width + 7) / 8)
        out.Fault("the realm data has " + std::to_string(item.realm->width) + " bits");
      out.Raw(*item.realm);
    }
    if (rules.armour) out.Put(item.defense, widths.defense, "defense");
    if (rules.wears) {
      out.Put(item.maxDurability, 8, "maximum durability");
      if (item.maxDurability != 0)
        out.Put(item.currentDurability, widths.currentDurability, "current durability");
    }
    if (v105) out.Put(item.quantityHeld ? 1 : 0, 1, "quantity flag");
    if (v105 ? item.quantityHeld : rules.stackable) out.Put(item.quantity, 9, "quantity");
    if (item.Flag(flag::kSocketed)) out.Put(item.totalSockets, 4, "socket count");
    if (item.qualityCode == quality::kSet) out.Put(item.setMask, 5, "set mask");
    WriteProperties(out, item.properties, version);
    // The reader learns the number of set lists only from the mask's bits, so a mismatch would
    // make it stop too early or read on into other data.
    if (item.qualityCode == quality::kSet &&
        item.setLists.size() != static_cast<std::size_t>(std::popcount(item.setMask))) {
      out.Fault("the set mask does not match the set lists");
    }
    for (const PropertyList& list : item.setLists) WriteProperties(out, list, version);
    if (item.Flag(flag::kRuneword)) WriteProperties(out, item.runewordProperties, version);
    if (v105 && item.Flag(flag::kChronicle)) {
      if (item.Flag(flag::kCompactChronicle))
        out.Fault("a compact chronicle (flag bit 29), whose layout is not known");
      // A flag without a chronicle writes an empty one, because the reader expects the fields
      // whenever the flag is set.
      const Chronicle chronicle = item.chronicle.value_or(Chronicle{});
      out.Put(chronicle.source, 16, "chronicle source");
      out.Put(chronicle.minutes, 32, "chronicle time");
      // Four bits allow at most 15 recipients; 16 or more are refused.
      out.Put(chronicle.recipients.size(), 4, "count of chronicle recipients");
      for (const std::uint64_t account : chronicle.recipients) {
        out.Put(account & 0xFFFFFFFFu, 32, "chronicle recipient");
        out.Put(account >> 32, 32, "chronicle recipient");
      }
    } else if (item.chronicle) {
      // Refused rather than dropped, so that the data is not lost without the caller knowing.
      out.Fault(v105 ? "a chronicle without its flag (bit 28)"
                     : "a chronicle, which only 105 holds");
    }
  }
  if (v105) {
    out.Put(item.stackCount ? 1 : 0, 1, "stack flag");
    if (item.stackCount) out.Put(*item.stackCount, 8, "stack count");
  } else if (item.stackCount) {
    out.Fault("a stack count, which only 105 holds");
  }
  // Put writes nothing after a fault, so this single check stands for every field above.
  if (out.fault()) return std::unexpected(*out.fault());
  const std::size_t bits = out.Bit();
  // With 109 bits, 5 are used in the last byte and 3 are left, so the padding must be below 8. A
  // record that ends on a byte edge has no room for padding, and 0 is passed on.
  if (bits % 8 != 0 && item.padding >> (8 - bits % 8) != 0)
    return Broken(bits, "the padding does not fit the last byte");
  return out.Finish(bits % 8 != 0 ? item.padding : 0);
}

}  // namespace satchelry
