#include "editing/properties.h"

#include <charconv>
#include <functional>
#include <limits>
#include <vector>

#include "editing/recordpatch.h"
#include "model/gamesave.h"
#include "model/nametables.h"

namespace satchelry {

Result<ItemProperties> LoadItemProperties(const ItemTable& table, int row) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  if (auto alone = CheckNotInASocket(table, item); !alone) return std::unexpected(alone.error());
  const RecordFields fields = FieldsOf(item);
  // A type that wears not holds other data in those bits: it shows what a potion shows.
  const bool wears = HoldsDurability(item);
  const auto durability = [&](const std::optional<std::uint16_t>& field) {
    return field && !wears ? std::optional<std::uint16_t>(0) : field;
  };
  return ItemProperties{TextsOf(item).base,
                        fields.quality,
                        durability(fields.maxDurability),
                        durability(fields.currentDurability),
                        fields.identified,
                        fields.socketed,
                        item.layout->quality.width != 0,
                        HoldsDurability(item),
                        QuantityOf(item.record, fields),
                        TextsOf(item).style};
}

Result<std::uint16_t> DurabilityValue(const std::string& text, const std::string& box,
                                      unsigned most) {
  unsigned value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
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
    if (text == RarityName(static_cast<std::uint8_t>(i)) || text == std::to_string(i)) {
      return static_cast<int>(i);
    }
  }
  return Fail(ErrorCode::kRefused, "\"" + text +
                                       "\" is no rarity: give one of the eight names "
                                       "of the list, or its index from 0 to 7.");
}

namespace {

// From 1.07 on a record's length follows from what it holds: a change that would add or take
// away bits is refused until records are encoded anew.
Result<void> CheckShapeKept(const std::string& base, std::span<const std::uint8_t> record,
                            const RecordLayout& layout, const PropertyChanges& changes) {
  if (layout.kind != RecordKind::kLater) return {};
  const RecordFields now = ReadRecordFields(record, 0, layout);
  const auto refuse = [&](const std::string& why) {
    return Fail(ErrorCode::kRefused, "\"" + base + "\" cannot take that change in a save of game " +
                                         "1.07 and later: " + why +
                                         ", so its record would change its length, and this "
                                         "editor does not encode records anew. Nothing was "
                                         "written.");
  };
  if (changes.rarityIndex && now.quality && *changes.rarityIndex != *now.quality)
    return refuse("each quality carries data of its own");
  if (changes.socketed && now.socketed && *changes.socketed != *now.socketed)
    return refuse("a socketed item holds a socket count, and one without sockets none");
  if (changes.maxDurability && now.maxDurability &&
      (*changes.maxDurability == 0) != (*now.maxDurability == 0))
    return refuse("a current durability follows a maximum durability above 0 only");
  return {};
}

// What to change, decided once the record's kind is known; `durability` is false for a record
// that holds none (HoldsDurability).
using ChangesFor =
    std::function<Result<PropertyChanges>(const RecordLayout& layout, bool durability)>;

// Writes the changes the record's kind is given together, refusing a field the kind does not
// have, then sets the row's Style, DMAX and DACT. Gives the changes written.
Result<PropertyChanges> WriteChanges(FileService& files, ItemTable& table, int row,
                                     const ChangesFor& changesFor) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  if (auto alone = CheckNotInASocket(table, item); !alone) return std::unexpected(alone.error());
  const std::string base = TextsOf(item).base;
  const bool durability = HoldsDurability(item);
  PropertyChanges changes;
  const RecordWrite write = [&](std::span<const std::uint8_t> record,
                                const RecordLayout& layout) -> Result<std::vector<FieldValue>> {
    auto decided = changesFor(layout, durability);
    if (!decided) return std::unexpected(decided.error());
    changes = *decided;
    if (auto kept = CheckShapeKept(base, record, layout, changes); !kept)
      return std::unexpected(kept.error());
    if (changes.rarityIndex) {
      auto known =
          CheckQualityAllowed(table.state.image, static_cast<unsigned>(*changes.rarityIndex));
      if (!known) return std::unexpected(known.error());
    }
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
    if (!durability && (changes.maxDurability || changes.currentDurability)) {
      return Fail(ErrorCode::kRefused, "\"" + base +
                                           "\" is of a type that holds no durability; "
                                           "nothing was written.");
    }
    Result<void> added;
    if (changes.identified)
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
  return changes;
}

}  // namespace

Result<void> ApplyProperties(FileService& files, ItemTable& table, int row,
                             const PropertyChanges& changes) {
  auto written =
      WriteChanges(files, table, row, [&](const RecordLayout&, bool) { return changes; });
  if (!written) return std::unexpected(written.error());
  return {};
}

Result<std::string> SaveItemProperties(FileService& files, ItemTable& table, int row,
                                       bool identified, bool socketed, const std::string& maxText,
                                       const std::string& actuText,
                                       std::optional<int> rarityIndex) {
  // A record without durability or rarity (a compact one) has those controls disabled: their
  // texts are not read, and nothing is written for them. Both boxes are checked before
  // anything is written.
  bool holdsQuality = true;
  const auto changesFor = [&](const RecordLayout& layout,
                              bool durability) -> Result<PropertyChanges> {
    PropertyChanges changes{identified, socketed, rarityIndex, {}, {}};
    holdsQuality = layout.quality.width != 0;
    if (!holdsQuality) changes.rarityIndex.reset();
    if (durability) {
      const auto most = [](BitField field) {
        return field.width == 0 ? 255u : static_cast<unsigned>(field.Max());
      };
      auto max = DurabilityValue(maxText, "MAX :", most(layout.maxDurability));
      if (!max) return std::unexpected(max.error());
      auto actu = DurabilityValue(actuText, "ACTU :", most(layout.currentDurability));
      if (!actu) return std::unexpected(actu.error());
      changes.maxDurability = *max;
      changes.currentDurability = *actu;
    }
    return changes;
  };
  auto written = WriteChanges(files, table, row, changesFor);
  if (!written) return std::unexpected(written.error());
  return std::string(kItemUpdated) + (written->rarityIndex || !holdsQuality ? "" : kRarityKept);
}

Result<void> EditItem(FileService& files, ItemTable& table, int row,
                      const PropertyOptions& options) {
  PropertyChanges changes{options.identified, options.socketed, {}, {}, {}};
  if (options.rarity) {
    auto index = RarityIndexOf(*options.rarity);
    if (!index) return std::unexpected(index.error());
    changes.rarityIndex = *index;
  }
  // Each field's width bounds its value: 8 bits, or 9 for a current durability of 1.10 on.
  const auto most = [&](BitField RecordLayout::* field) {
    const BitField f =
        IsRow(table, row) ? (*table.rows[static_cast<std::size_t>(row)].layout).*field : BitField{};
    return f.width == 0 ? 255u : static_cast<unsigned>(f.Max());
  };
  if (options.maxDurability) {
    auto max = DurabilityValue(*options.maxDurability, "--max", most(&RecordLayout::maxDurability));
    if (!max) return std::unexpected(max.error());
    changes.maxDurability = *max;
  }
  if (options.currentDurability) {
    auto current = DurabilityValue(*options.currentDurability, "--current",
                                   most(&RecordLayout::currentDurability));
    if (!current) return std::unexpected(current.error());
    changes.currentDurability = *current;
  }
  return ApplyProperties(files, table, row, changes);
}

}  // namespace satchelry
