#include "items/deletion.h"

namespace satchelry {

Result<void> DeleteSelectedItem(ItemTable& table, int row) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  table.rows.erase(table.rows.begin() + row);
  return {};
}

}  // namespace satchelry
