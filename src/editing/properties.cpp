/*
 * Reads an item's rarity, durability, sockets and flags for the editor and turns edited values
 * back into a change of its record. Box texts go through EditorChanges and command options through
 * OptionChanges; both yield a PropertyChanges, in which an empty member means that property is
 * left alone, and both end in WriteChanges. There a record of the later kind is decoded, changed
 * as a whole by ChangeLaterItem and encoded again, while the other kinds get single fields
 * patched. Texts are parsed before the write begins, so a text that does not parse changes
 * nothing.
 */
#include "editing/properties.h"

#include <charconv>
#include <limits>
#include <vector>

#include "editing/recordpatch.h"
#include "model/gamesave.h"
#include "model/gametables.h"
#include "model/laterrecord.h"
#include "model/nametables.h"

namespace satchelry {

Result<ItemProperties> LoadItemProperties(const ItemTable& table, int row) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  if (auto alone = CheckNotInASocket(table, item); !alone) return std::unexpected(alone.error());
  const RecordFields fields = FieldsOf(item);
  // A type that wears not holds other data in those bits: it shows what a potion shows.
  const bool wears = HoldsDurability(item);
  // Keeps a missing field apart from a meaningless one: an absent field stays absent, while a
  // present one on a type that does not wear reads as 0.
  const auto durability = [&](const std::optional<std::uint16_t>& field) {
    return field && !wears ? std::optional<std::uint16_t>(0) : field;
  };
  ItemProperties loaded{TextsOf(item).base,
                        fields.quality,
                        durability(fields.maxDurability),
                        durability(fields.currentDurability),
                        fields.identified,
                        fields.socketed,
                        item.layout->quality.width != 0,
                        HoldsDurability(item),
                        QuantityOf(item.record, fields),
                        TextsOf(item).style};
  if (item.layout->kind == RecordKind::kLater) {
    // A record that cannot be decoded, or whose code is unknown, is no error here: the values from
    // the layout's fields are still returned, without the ethereal and socket values.
    const auto decoded = DecodeLaterItem(item.record, item.layout->saveVersion);
    const ItemCode* type =
        decoded ? ItemOfCode(decoded->item.code, item.layout->saveVersion) : nullptr;
    if (type != nullptr) {
      const LaterItem& later = decoded->item;
      // An indestructible item holds no current durability: its box shows 0, as for 1.00.
      if (loaded.maxDurability && !loaded.currentDurability) loaded.currentDurability = 0;
      loaded.ethereal = later.Flag(flag::kEthereal);
      if (!later.Simple()) {
        loaded.sockets = later.Flag(flag::kSocketed) ? later.totalSockets : 0;
        loaded.maxSockets = MaxSocketsOf(*type, later.level);
        // The count may be edited while the sockets are empty and there is something to edit: the
        // type takes sockets at this level, or the item has some that could be removed.
        // ChangeLaterItem applies the same limits when writing.
        loaded.socketsChange =
            later.socketedItems == 0 && (loaded.maxSockets != 0 || *loaded.sockets != 0);
      }
    }
  }
  return loaded;
}

Result<std::uint16_t> DurabilityValue(const std::string& text, const std::string& box,
                                      unsigned most) {
  unsigned value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  // from_chars takes no leading space or plus sign and stops at the first character that is no
  // digit, so "12a" converts but leaves `end` short of `last` and is refused. A number too large
  // for `unsigned` is reported in `ec`.
  if (text.empty() || ec != std::errc{} || end != last || value > most) {
    return Fail(ErrorCode::kRefused, "\"" + box + "\" must hold a whole number from 0 to " +
                                         std::to_string(most) +
                                         " (0 "
                                         "for indestructible), not \"" +
                                         text + "\"; nothing was saved.");
  }
  return static_cast<std::uint16_t>(value);
}

Result<int> RarityIndexOf(const std::string& text) {
  for (std::size_t i = 0; i < kRarityCount; ++i) {
    // The match is exact: a name in another case is refused, and so is an index written "03",
    // since the text it is compared with is "3".
    if (text == RarityName(static_cast<std::uint8_t>(i)) || text == std::to_string(i)) {
      return static_cast<int>(i);
    }
  }
  return Fail(ErrorCode::kRefused, "\"" + text +
                                       "\" is no rarity: give one of the eight names "
                                       "of the list, or its index from 0 to 7.");
}

namespace {

// Each durability's width bounds its value: 8 bits, or 9 for a current durability of 1.10 on,
// which a record of these versions holds whenever its maximum is above 0.
unsigned MostOf(const RecordLayout& layout, BitField RecordLayout::* field) {
  // Asked of the version and not of the layout, because the layout of an indestructible item has
  // no current durability field to measure. With a width of 9 this gives 512 - 1 = 511.
  if (layout.kind == RecordKind::kLater && field == &RecordLayout::currentDurability)
    return (1u << LaterWidthsOf(layout.saveVersion).currentDurability) - 1;
  const BitField f = layout.*field;
  // An absent field gets the bound of eight bits, so the text is still checked; whether the field
  // may be written is decided in WriteChanges.
  return f.width == 0 ? 255u : static_cast<unsigned>(f.Max());
}

std::unexpected<Error> NotWritten(const std::string& base, const std::string& why) {
  return Fail(ErrorCode::kRefused, "\"" + base + "\" " + why + "; nothing was written.");
}

// Between these three a change needs no affix and no set or unique id, which is why
// ChangeLaterItem allows it.
bool PlainQuality(int code) {
  return code == quality::kInferior || code == quality::kNormal || code == quality::kSuperior;
}

}  // namespace

Result<void> ChangeLaterItem(LaterItem& item, const PropertyChanges& changes,
                             const std::string& base, std::uint32_t version) {
  // The work is done on a copy, assigned back at the very end, so a refusal halfway leaves `item`
  // as it was.
  LaterItem now = item;
  const ItemCode* type = ItemOfCode(now.code, version);
  if (type == nullptr) return NotWritten(base, "is of a type this program does not know");
  // The editor passes on its boxes' values whether or not they were altered, so a count of 0 or a
  // flag equal to the present one is not a request; otherwise saving just the identified flag of a
  // simple record would be refused.
  const bool socketsAsked = (changes.sockets && *changes.sockets != 0) ||
                            (changes.socketed && *changes.socketed != now.Flag(flag::kSocketed));
  if (now.Simple() &&
      (changes.rarityIndex || changes.maxDurability || changes.currentDurability || socketsAsked)) {
    return NotWritten(base, "is a simple record, which holds no rarity, durability or sockets");
  }
  if (changes.identified) now.SetFlag(flag::kIdentified, *changes.identified);
  if (changes.ethereal) now.SetFlag(flag::kEthereal, *changes.ethereal);
  // A rarity equal to the present one is no change, so a unique item can be saved with its rarity
  // box untouched.
  if (changes.rarityIndex && *changes.rarityIndex != now.qualityCode) {
    const auto name = [](int code) {
      return code == quality::kCrafted ? std::string(kCraftedName)
                                       : RarityName(static_cast<std::uint8_t>(code));
    };
    if (!PlainQuality(*changes.rarityIndex) || !PlainQuality(now.qualityCode)) {
      return NotWritten(base, "cannot change its rarity from \"" + name(now.qualityCode) +
                                  "\" to \"" + name(*changes.rarityIndex) +
                                  "\": a magic, set, rare, unique or crafted item carries its "
                                  "affixes or its set or unique id, which this editor does not "
                                  "choose");
    }
    now.qualityCode = static_cast<std::uint8_t>(*changes.rarityIndex);
    now.qualityData = {};  // an inferior or superior kind of 0, a charm's data of 0
  }
  // Sockets: the flag and the count go together.
  std::optional<unsigned> sockets;
  // A given count wins over the flag: 3 with `socketed` false still makes three sockets, because
  // the flag is then derived from the count. A simple record drops the count, which was 0 or it
  // would have been refused above.
  if (!now.Simple()) sockets = changes.sockets;
  // Without a count, clearing the flag means 0 sockets, while setting it is refused because the
  // number is not known.
  if (!sockets && changes.socketed && *changes.socketed != now.Flag(flag::kSocketed)) {
    if (*changes.socketed) {
      return NotWritten(base, "has no sockets: give their number (1 to " +
                                  std::to_string(MaxSocketsOf(*type, now.level)) + ") to add them");
    }
    sockets = 0;
  }
  const unsigned socketsNow = now.Flag(flag::kSocketed) ? now.totalSockets : 0;
  // An unchanged count skips the tests below, so an item that already has filled sockets, or more
  // than its type takes, can still be saved with other changes.
  if (sockets && *sockets != socketsNow) {
    const unsigned most = MaxSocketsOf(*type, now.level);
    if (now.socketedItems != 0) {
      return NotWritten(base, "holds " + std::to_string(now.socketedItems) +
                                  " items in its sockets, so it keeps its " +
                                  std::to_string(socketsNow) + " sockets");
    }
    if (*sockets > most) {
      return NotWritten(
          base, most == 0 ? std::string("is of a type that takes no sockets")
                          : "takes from 1 to " + std::to_string(most) + " sockets at item level " +
                                std::to_string(now.level) + ", not " + std::to_string(*sockets));
    }
    now.SetFlag(flag::kSocketed, *sockets != 0);
    now.totalSockets = static_cast<std::uint8_t>(*sockets);
  }
  if (changes.maxDurability) {
    // Noted before the maximum is overwritten. Raised from 0 to 40 with no current value given,
    // the item starts at 40 of 40; raised from 20 to 40, its current durability stays as it is.
    const bool fromZero = now.maxDurability == 0;
    now.maxDurability = static_cast<std::uint8_t>(*changes.maxDurability);
    if (now.maxDurability == 0) {
      now.currentDurability = 0;
    } else if (fromZero && !changes.currentDurability) {
      now.currentDurability = now.maxDurability;
    }
  }
  if (changes.currentDurability) {
    // Tested against the maximum as just changed, so lowering it to 0 together with a current
    // value above 0 is refused.
    if (now.maxDurability == 0 && *changes.currentDurability != 0) {
      return NotWritten(base,
                        "is indestructible (a maximum durability of 0) and holds no current "
                        "durability, not " +
                            std::to_string(*changes.currentDurability));
    }
    now.currentDurability = *changes.currentDurability;
  }
  item = std::move(now);
  return {};
}

namespace {

// Writes the changes together, refusing a field the record's kind does not have; the row's
// Style, DMAX and DACT follow its record.
Result<void> WriteChanges(FileService& files, ItemTable& table, int row,
                          const PropertyChanges& changes) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  if (auto alone = CheckNotInASocket(table, item); !alone) return std::unexpected(alone.error());
  const std::string base = TextsOf(item).base;
  const bool durability = HoldsDurability(item);
  // The checks every kind of record shares.
  if (changes.rarityIndex) {
    auto known =
        CheckQualityAllowed(table.state.image, static_cast<unsigned>(*changes.rarityIndex));
    if (!known) return std::unexpected(known.error());
  }
  if (!durability && (changes.maxDurability || changes.currentDurability)) {
    return Fail(ErrorCode::kRefused, "\"" + base +
                                         "\" is of a type that holds no durability; "
                                         "nothing was written.");
  }
  if (item.layout->kind == RecordKind::kLater) {
    // Encoded anew: a change may give the record another length.
    const std::uint32_t version = item.layout->saveVersion;
    auto decoded = DecodeLaterItem(item.record, version);
    if (!decoded) {
      return Fail(ErrorCode::kBadRecord, RowName(item) + " cannot be read (" +
                                             decoded.error().Message() +
                                             "), so nothing was written.");
    }
    LaterItem changed = decoded->item;
    if (auto made = ChangeLaterItem(changed, changes, base, version); !made)
      return std::unexpected(made.error());
    auto encoded = EncodeLaterItem(changed, version);
    if (!encoded) return NotWritten(base, "cannot take that change (" + encoded.error().why + ")");
    if (auto written = ReplaceRowRecord(files, table, row, std::move(*encoded)); !written)
      return std::unexpected(written.error());
    return {};
  }
  const RecordWrite write = [&](std::span<const std::uint8_t>,
                                const RecordLayout& layout) -> Result<std::vector<FieldValue>> {
    std::vector<FieldValue> values;
    const auto add = [&](BitField field, std::uint64_t value, const char* what) -> Result<void> {
      if (field.width == 0) {
        return Fail(ErrorCode::kRefused, "\"" + base + "\" is a record of the kind \"" +
                                             layout.name + "\", which holds no " + what +
                                             "; nothing was written.");
      }
      values.push_back({field, value});
      return {};
    };
    Result<void> added;
    // These kinds have no bits for an ethereal flag or a socket count, so an empty field is passed
    // to get the refusal of `add`, even for a value of false or 0. From here on the first refusal
    // stops the rest, as each step asks `added` first.
    if (changes.ethereal) added = add({}, 0, "ethereal flag");
    if (added && changes.sockets) added = add({}, 0, "socket count");
    if (added && changes.identified)
      added = add(layout.identified, *changes.identified ? 1 : 0, "identified flag");
    if (added && changes.socketed)
      added = add(layout.socketed, *changes.socketed ? 1 : 0, "socketed flag");
    if (added && changes.rarityIndex) {
      added = add(layout.quality, static_cast<std::uint64_t>(*changes.rarityIndex), "rarity");
    }
    if (added && changes.maxDurability)
      added = add(layout.maxDurability, *changes.maxDurability, "durability");
    if (added && changes.currentDurability) {
      added = add(layout.currentDurability, *changes.currentDurability, "durability");
    }
    if (!added) return std::unexpected(added.error());
    return values;
  };
  if (auto written = PatchRowRecord(files, table, row, write); !written) {
    return std::unexpected(written.error());
  }
  return {};
}

}  // namespace

Result<void> ApplyProperties(FileService& files, ItemTable& table, int row,
                             const PropertyChanges& changes) {
  return WriteChanges(files, table, row, changes);
}

Result<PropertyChanges> EditorChanges(const ItemTable& table, int row, const EditorBoxes& boxes) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  if (auto alone = CheckNotInASocket(table, item); !alone) return std::unexpected(alone.error());
  const RecordLayout& layout = *item.layout;
  // A record without durability or rarity (a compact one) has those controls disabled: their
  // texts are not read, and nothing is written for them. Both boxes are checked before
  // anything is written.
  PropertyChanges changes{boxes.identified, boxes.socketed, boxes.rarityIndex, {}, {},
                          boxes.ethereal,   boxes.sockets};
  // Cleared, not refused: a rarity sent for a record that holds none would make the write step
  // reject the whole save.
  if (layout.quality.width == 0) changes.rarityIndex.reset();
  // For a type without durability both members stay empty; if set, they would make WriteChanges
  // refuse the save.
  if (HoldsDurability(item)) {
    auto max =
        DurabilityValue(boxes.maxText, "MAX :", MostOf(layout, &RecordLayout::maxDurability));
    if (!max) return std::unexpected(max.error());
    // For a later record the bound holds even while the layout has no such field, so a current
    // value can be entered along with a maximum raised from 0.
    auto actu =
        DurabilityValue(boxes.actuText, "ACTU :", MostOf(layout, &RecordLayout::currentDurability));
    if (!actu) return std::unexpected(actu.error());
    changes.maxDurability = *max;
    // An indestructible item shows a current durability of 0 it does not hold: a maximum
    // raised from 0 brings the current durability back at the maximum.
    if (*actu != 0 || layout.currentDurability.width != 0) changes.currentDurability = *actu;
  }
  return changes;
}

Result<std::string> SaveChanges(FileService& files, ItemTable& table, int row,
                                const PropertyChanges& changes) {
  if (auto written = ApplyProperties(files, table, row, changes); !written)
    return std::unexpected(written.error());
  const bool holdsQuality = table.rows[static_cast<std::size_t>(row)].layout->quality.width != 0;
  // The note that the rarity was kept is added only for a record that has a rarity and a change
  // that did not set one.
  return std::string(kItemUpdated) + (changes.rarityIndex || !holdsQuality ? "" : kRarityKept);
}

Result<std::string> SaveItemProperties(FileService& files, ItemTable& table, int row,
                                       const EditorBoxes& boxes) {
  auto changes = EditorChanges(table, row, boxes);
  if (!changes) return std::unexpected(changes.error());
  return SaveChanges(files, table, row, *changes);
}

// Unlike EditorChanges this drops nothing: an option the record cannot take is passed on and
// refused in WriteChanges, so the user of the command learns of it.
Result<PropertyChanges> OptionChanges(const ItemTable& table, int row,
                                      const PropertyOptions& options) {
  PropertyChanges changes{options.identified, options.socketed, {}, {}, {}, options.ethereal, {}};
  if (options.sockets) {
    const std::string& text = *options.sockets;
    unsigned count = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    // No upper limit is tested here; ChangeLaterItem compares the count with what the type takes
    // at the item's level.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
      return Fail(ErrorCode::kRefused,
                  "\"--sockets\" must hold a whole number of sockets (0 for "
                  "none), not \"" +
                      text + "\"; nothing was saved.");
    }
    changes.sockets = count;
  }
  if (options.rarity) {
    auto index = RarityIndexOf(*options.rarity);
    if (!index) return std::unexpected(index.error());
    changes.rarityIndex = *index;
  }
  // With no such row the bound is 255 and the texts are still parsed; the bad row itself is
  // refused later by WriteChanges.
  const auto most = [&](BitField RecordLayout::* field) {
    return IsRow(table, row) ? MostOf(*table.rows[static_cast<std::size_t>(row)].layout, field)
                             : 255u;
  };
  if (options.maxDurability) {
    auto max = DurabilityValue(*options.maxDurability, "--max", most(&RecordLayout::maxDurability));
    if (!max) return std::unexpected(max.error());
    changes.maxDurability = *max;
  }
  // With --max alone the current value stays unset, and ChangeLaterItem then touches it only when
  // the maximum is raised from 0 or set to 0.
  if (options.currentDurability) {
    auto current = DurabilityValue(*options.currentDurability, "--current",
                                   most(&RecordLayout::currentDurability));
    if (!current) return std::unexpected(current.error());
    changes.currentDurability = *current;
  }
  return changes;
}

Result<void> EditItem(FileService& files, ItemTable& table, int row,
                      const PropertyOptions& options) {
  auto changes = OptionChanges(table, row, options);
  if (!changes) return std::unexpected(changes.error());
  return ApplyProperties(files, table, row, *changes);
}

}  // namespace satchelry
