#include "items/deletion.h"

#include <algorithm>
#include <functional>

namespace satchelry {

namespace {

// The row and the rows right after it that hold the items in its sockets.
void EraseWithSockets(ItemTable& table, int row) {
  const auto first = table.rows.begin() + row;
  const std::size_t children = std::min(table.rows[static_cast<std::size_t>(row)].children,
                                        table.rows.size() - static_cast<std::size_t>(row) - 1);
  table.rows.erase(first, first + 1 + static_cast<std::ptrdiff_t>(children));
}

}  // namespace

Result<void> DeleteSelectedItem(ItemTable& table, int row) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  if (auto alone = CheckNotInASocket(table, table.rows[static_cast<std::size_t>(row)]); !alone)
    return alone;
  EraseWithSockets(table, row);
  return {};
}

Result<void> DeleteItemsWithIds(ItemTable& table, const std::vector<std::string>& ids) {
  auto rows = RowsOfIds(table, ids);
  if (!rows) return std::unexpected(rows.error());
  for (const int row : *rows) {
    if (auto alone = CheckNotInASocket(table, table.rows[static_cast<std::size_t>(row)]); !alone)
      return alone;
  }
  // From the last row back, so that each index still names its row.
  std::sort(rows->begin(), rows->end(), std::greater<>());
  for (const int row : *rows) EraseWithSockets(table, row);
  return {};
}

}  // namespace satchelry
