#include "editing/inventory.h"

#include "editing/positionedit.h"
#include "model/gamesave.h"

namespace satchelry {
namespace {

bool Overlap(const DrawnItem& a, const DrawnItem& b) {
  const auto across = [](int from, unsigned length, int otherFrom, unsigned otherLength) {
    return from < otherFrom + static_cast<int>(otherLength) && otherFrom < from + static_cast<int>(length);
  };
  return across(a.cell.column, a.size.width, b.cell.column, b.size.width) &&
         across(a.cell.row, a.size.height, b.cell.row, b.size.height);
}

}  // namespace

std::vector<DrawnItem> InventoryLayout(const ItemTable& table) {
  std::vector<DrawnItem> items;
  items.reserve(table.rows.size());
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const ItemRow& row = table.rows[i];
    const RecordFields fields = FieldsOf(row);
    DrawnItem item;
    item.row = static_cast<int>(i);
    item.size = OutlineSize(fields);
    if (row.parent) {
      item.place = DrawnPlace::kSocket;
      item.parentRow = RowOfNumber(table, *row.parent);
    } else if (!IsKept(row)) {
      item.place = DrawnPlace::kWorn;
      item.slot = row.location;
    } else if (fields.column && fields.row) {
      item.place = DrawnPlace::kGrid;
      item.container = ContainerOf(fields);
      item.cell = {static_cast<int>(*fields.row), static_cast<int>(*fields.column)};
      item.outside = !CheckInsideGrid(item.container, item.cell, item.size).has_value();
    }
    items.push_back(std::move(item));
  }
  for (DrawnItem& a : items) {
    for (const DrawnItem& b : items) {
      if (&a == &b || a.place != b.place) continue;
      if (a.place == DrawnPlace::kGrid && b.container == a.container && Overlap(a, b)) a.overlaps = true;
      if (a.place == DrawnPlace::kWorn && b.slot == a.slot) a.overlaps = true;  // two in one slot
    }
  }
  return items;
}

Result<void> CheckMoveTo(const ItemTable& table, int row, Container container, Cell cell) {
  if (auto movable = CheckMovable(table, row); !movable) return movable;
  if (container == Container::kBelt) {
    if (auto known = CheckBeltMoveAllowed(table.state.image); !known) return known;
  }
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  if (cell.row < 0 || cell.column < 0) return CheckInsideGrid(container, cell, OutlineSize(FieldsOf(item)));
  auto values = PlaceWrite(table, row, container, cell, true)(item.record, *item.layout);
  if (!values) return std::unexpected(values.error());
  return {};
}

}  // namespace satchelry
