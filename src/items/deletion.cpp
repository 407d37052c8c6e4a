#include "items/deletion.h"

#include <algorithm>
#include <functional>

namespace satchelry {

Result<void> DeleteSelectedItem(ItemTable& table, int row) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  table.rows.erase(table.rows.begin() + row);
  return {};
}

Result<void> DeleteItemsWithIds(ItemTable& table, const std::vector<std::string>& ids) {
  auto rows = RowsOfIds(table, ids);
  if (!rows) return std::unexpected(rows.error());
  // From the last row back, so that each index still names its row.
  std::sort(rows->begin(), rows->end(), std::greater<>());
  for (const int row : *rows) table.rows.erase(table.rows.begin() + row);
  return {};
}

}  // namespace satchelry
