#include "items/extraction.h"

#include "items/itemfile.h"
#include "model/nametables.h"

namespace satchelry {
Result<void> CheckExtractable(const ItemTable& table, int row) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  if (table.rows[static_cast<std::size_t>(row)].location != kKeptLocation) {
    return Fail(ErrorCode::kRefused,
                "You MAY not extract items who are not stored in the inventory/stash !! (will be "
                "fixed in next version). If you want to extract this item, copy it in your "
                "inventory first");
  }
  return {};
}

Result<void> ExtractItem(FileService& files, const ItemTable& table, int row,
                         const std::string& destination, const std::string& itemName) {
  if (auto allowed = CheckExtractable(table, row); !allowed) return allowed;
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  const auto base = RecordBase(item, table.state);
  if (!base) return std::unexpected(base.error());
  const auto bytes = files.ReadRange(item.fromFile, *base, record::kCopySize);
  if (!bytes) return std::unexpected(bytes.error());
  const auto copy = RecordCopy(*bytes, item.fromFile, *base);
  if (!copy) return std::unexpected(copy.error());
  return WriteItemFile(files, destination, *copy, itemName);
}

}  // namespace satchelry
