#include "model/itemtable.h"

#include <algorithm>
#include <charconv>

#include "model/nametables.h"

namespace satchelry {

const std::string& SubItem(const ItemRow& row, int index) {
  switch (index) {
    case 0: return row.base;
    case 1: return row.style;
    case 2: return row.location;
    case 3: return row.dmax;
    case 4: return row.dact;
    case 5: return row.fromFile;
    default: return row.sourceOffset;
  }
}

void FillRowTexts(ItemRow& row, const RecordFields& fields) {
  const RecordLayout& layout = *fields.layout;
  const bool ear = layout.kind == RecordKind::kEar26 || layout.kind == RecordKind::kEar27;
  // The 27-byte record's whole location byte, else the slot the kind has: 0 is not worn. A
  // compact record out of a grid lies in the potion belt; an ear is always stored.
  if (layout.locationByte.width != 0) {
    row.location = fields.location ? ItemLocationName(*fields.location) : std::string{};
  } else if (layout.slot.width != 0) {
    row.location = fields.slot ? ItemLocationName(*fields.slot) : std::string{};
  } else if (layout.notInGrid.width != 0) {
    row.location = fields.notInGrid ? (*fields.notInGrid ? "Belt" : kKeptLocation) : std::string{};
  } else {
    row.location = kKeptLocation;
  }
  row.dmax = fields.maxDurability ? DurabilityText(*fields.maxDurability) : std::string{};
  row.dact = fields.currentDurability ? DurabilityText(*fields.currentDurability) : std::string{};
  row.style = fields.quality ? RarityName(*fields.quality) : std::string{};
  if (fields.typeWord) {
    row.base = ItemTypeName(*fields.typeWord);
  } else if (fields.typeCode) {
    const auto index = TypeIndexOf(fields);
    row.base = index ? ItemNameAt(*index) : "Unknow item";
  } else {
    row.base = ear ? "Ear" : std::string{};
  }
}

bool IsSocketChild(const ItemRow& row) { return row.location == kSocketLocation; }

Result<void> CheckNotInASocket(const ItemRow& row) {
  if (!IsSocketChild(row)) return {};
  return Fail(ErrorCode::kRefused, "Item " + row.id + " sits in a socket of the item above it: it "
                                   "goes with that item, and is not moved, edited or deleted on "
                                   "its own.");
}

bool IsRow(const ItemTable& table, int row) {
  return row >= 0 && static_cast<std::size_t>(row) < table.rows.size();
}

Result<int> RowOfId(const ItemTable& table, const std::string& id) {
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    if (table.rows[i].id == id) return static_cast<int>(i);
  }
  return Fail(ErrorCode::kNoSelection,
              "\"" + table.state.path + "\" has no item with ID " + id + ".");
}

Result<std::vector<int>> RowsOfIds(const ItemTable& table, const std::vector<std::string>& ids) {
  std::vector<int> rows;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(i), ids[i]) !=
        ids.begin() + static_cast<std::ptrdiff_t>(i)) {
      return Fail(ErrorCode::kRefused, "ID " + ids[i] + " is given more than once.");
    }
    auto row = RowOfId(table, ids[i]);
    if (!row) return std::unexpected(row.error());
    rows.push_back(*row);
  }
  return rows;
}

Result<std::size_t> RecordBase(const ItemRow& row, const CharacterState& state) {
  if (row.fromFile != state.path) return std::size_t{0};
  std::size_t value = 0;
  const char* first = row.sourceOffset.data();
  const char* last = first + row.sourceOffset.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  if (row.sourceOffset.empty() || ec != std::errc{} || end != last) {
    return Fail(ErrorCode::kBadRow, "Item " + row.id + " has no valid place in \"" +
                                        row.fromFile + "\" (offset \"" + row.sourceOffset +
                                        "\").");
  }
  return value;
}

const std::string& ReadOnlyMessage(const CharacterState& state) { return state.readOnlyMessage; }

}  // namespace satchelry
