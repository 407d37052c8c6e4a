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
  row.location = fields.location ? ItemLocationName(*fields.location) : std::string{};
  row.dmax = fields.maxDurability ? DurabilityText(*fields.maxDurability) : std::string{};
  row.dact = fields.currentDurability ? DurabilityText(*fields.currentDurability) : std::string{};
  row.style = fields.quality ? RarityName(*fields.quality) : std::string{};
  row.base = fields.typeWord ? ItemTypeName(*fields.typeWord) : std::string{};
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
