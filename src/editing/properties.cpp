#include "editing/properties.h"

#include <charconv>
#include <vector>

#include "editing/recordpatch.h"
#include "model/gamesave.h"
#include "model/nametables.h"
#include "model/recordsources.h"

namespace satchelry {

Result<ItemProperties> LoadItemProperties(FileService& files, const ItemTable& table, int row) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  RecordSources sources(files, table.state);
  const auto bytes = sources.CopyOf(item);
  if (!bytes) return std::unexpected(bytes.error());
  const RecordFields fields = ReadRecordFields(*bytes, 0);
  return ItemProperties{item.base, item.style, item.dmax, item.dact, fields.identified,
                        fields.socketed};
}

Result<std::uint8_t> DurabilityValue(const std::string& text, const std::string& box) {
  unsigned value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec != std::errc{} || end != last || value > 255) {
    return Fail(ErrorCode::kRefused, "\"" + box + "\" must hold a whole number from 0 to 255 (0 "
                                     "for indestructible), not \"" + text + "\"; nothing was saved.");
  }
  return static_cast<std::uint8_t>(value);
}

Result<int> RarityIndexOf(const std::string& text) {
  for (std::size_t i = 0; i < kRarityCount; ++i) {
    if (text == RarityName(static_cast<std::uint8_t>(i)) || text == std::to_string(i)) {
      return static_cast<int>(i);
    }
  }
  return Fail(ErrorCode::kRefused, "\"" + text + "\" is no rarity: give one of the eight names "
                                   "of the list, or its index from 0 to 7.");
}

Result<void> ApplyProperties(FileService& files, ItemTable& table, int row,
                             const PropertyChanges& changes) {
  if (changes.rarityIndex) {
    auto known = CheckQualityAllowed(table.state.image, static_cast<unsigned>(*changes.rarityIndex));
    if (!known) return known;
  }
  std::vector<FieldValue> values;
  if (changes.identified) values.push_back({record::kIdentified, *changes.identified ? 1u : 0u});
  if (changes.socketed) values.push_back({record::kSocketed, *changes.socketed ? 1u : 0u});
  if (changes.rarityIndex) {
    values.push_back({record::kQuality, static_cast<std::uint64_t>(*changes.rarityIndex)});
  }
  if (changes.maxDurability) values.push_back({record::kMaxDurability, *changes.maxDurability});
  if (changes.currentDurability) {
    values.push_back({record::kCurrentDurability, *changes.currentDurability});
  }
  if (auto written = PatchRowRecord(files, table, row, values); !written) {
    return std::unexpected(written.error());
  }

  ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  if (changes.rarityIndex) item.style = RarityName(static_cast<std::uint8_t>(*changes.rarityIndex));
  if (changes.maxDurability) item.dmax = DurabilityText(*changes.maxDurability);
  if (changes.currentDurability) item.dact = DurabilityText(*changes.currentDurability);
  return {};
}

Result<std::string> SaveItemProperties(FileService& files, ItemTable& table, int row,
                                       bool identified, bool socketed, const std::string& maxText,
                                       const std::string& actuText,
                                       std::optional<int> rarityIndex) {
  const auto max = DurabilityValue(maxText, "MAX :");
  if (!max) return std::unexpected(max.error());
  const auto actu = DurabilityValue(actuText, "ACTU :");
  if (!actu) return std::unexpected(actu.error());
  const PropertyChanges changes{identified, socketed, rarityIndex, *max, *actu};
  if (auto applied = ApplyProperties(files, table, row, changes); !applied) {
    return std::unexpected(applied.error());
  }
  return std::string(kItemUpdated) + (rarityIndex ? "" : kRarityKept);
}

Result<void> EditItem(FileService& files, ItemTable& table, int row,
                      const PropertyOptions& options) {
  PropertyChanges changes{options.identified, options.socketed, {}, {}, {}};
  if (options.rarity) {
    auto index = RarityIndexOf(*options.rarity);
    if (!index) return std::unexpected(index.error());
    changes.rarityIndex = *index;
  }
  if (options.maxDurability) {
    auto max = DurabilityValue(*options.maxDurability, "--max");
    if (!max) return std::unexpected(max.error());
    changes.maxDurability = *max;
  }
  if (options.currentDurability) {
    auto current = DurabilityValue(*options.currentDurability, "--current");
    if (!current) return std::unexpected(current.error());
    changes.currentDurability = *current;
  }
  return ApplyProperties(files, table, row, changes);
}

}  // namespace satchelry
