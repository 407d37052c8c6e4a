/*
 * Works out where a picture draws each item and which places are broken. InventoryLayout goes over
 * the table twice: the first pass makes one DrawnItem per row from PlaceOf, the second compares
 * the finished items with one another to find overlaps. BrokenPlaces then turns the marks into
 * sentences, and must be given the same table, unchanged, because the items refer to their rows by
 * index.
 */
#include "editing/inventory.h"

#include "editing/positionedit.h"

namespace satchelry {
namespace {

// Two rectangles overlap when their spans cross both in columns and in rows. Spans that only touch
// do not count: columns 2 to 3 and an item starting at column 4 fail the test 4 < 2 + 2.
bool Overlap(const DrawnItem& a, const DrawnItem& b) {
  const auto across = [](int from, unsigned length, int otherFrom, unsigned otherLength) {
    return from < otherFrom + static_cast<int>(otherLength) &&
           otherFrom < from + static_cast<int>(length);
  };
  return across(a.cell.column, a.size.width, b.cell.column, b.size.width) &&
         across(a.cell.row, a.size.height, b.cell.row, b.size.height);
}

}  // namespace

std::vector<DrawnItem> InventoryLayout(const ItemTable& table, std::optional<std::size_t> page) {
  std::vector<DrawnItem> items;
  items.reserve(table.rows.size());
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const ItemRow& row = table.rows[i];
    const ItemPlace place = PlaceOf(row);
    DrawnItem item;
    item.row = static_cast<int>(i);
    // A row without a page number is drawn on whichever page is asked for. One of another page
    // still gets an entry, so that the result keeps one item per row, but no size or cell is
    // worked out for it.
    if (page && row.page && *row.page != *page) {
      item.place = DrawnPlace::kOtherPage;
      items.push_back(std::move(item));
      continue;
    }
    item.size = OutlineSize(FieldsOf(row));
    switch (place.kind) {
      case ItemPlace::Kind::kSocket:
        item.place = DrawnPlace::kSocket;
        // The parent is stored as an item number; the picture needs the index of its row.
        item.parentRow = RowOfNumber(table, place.parent);
        break;
      case ItemPlace::Kind::kWorn:
        item.place = DrawnPlace::kWorn;
        item.slot = place.slot;
        break;
      case ItemPlace::Kind::kGrid:
        item.place = DrawnPlace::kGrid;
        item.container = place.container;
        item.cell = place.cell;
        item.outside = !CheckInsideGrid(item.container, item.cell, item.size, StashOf(table.state))
                            .has_value();
        break;
      case ItemPlace::Kind::kUnplaced:
        break;
    }
    items.push_back(std::move(item));
  }
  // Needs the complete list, so it cannot be part of the first loop. Each pair is met in both
  // orders and only `a` is marked, which still marks both items in the end.
  for (DrawnItem& a : items) {
    for (const DrawnItem& b : items) {
      if (&a == &b || a.place != b.place) continue;
      if (a.place == DrawnPlace::kGrid && b.container == a.container && Overlap(a, b))
        a.overlaps = true;
      // The test of a.slot matters: two empty optionals compare equal, and without it two worn
      // items of unknown slot would count as sharing one.
      if (a.place == DrawnPlace::kWorn && a.slot && b.slot == a.slot)
        a.overlaps = true;  // two in one slot
    }
  }
  return items;
}

std::vector<std::string> BrokenPlaces(const ItemTable& table, const std::vector<DrawnItem>& items) {
  std::vector<std::string> said;
  for (const DrawnItem& item : items) {
    const std::string name = RowName(table.rows[static_cast<std::size_t>(item.row)]);
    const std::string where = "the " + ContainerName(item.container) + ", column " +
                              std::to_string(item.cell.column) + ", row " +
                              std::to_string(item.cell.row);
    // The tests are independent, so an item that both sticks out of its grid and covers another's
    // cells gets two sentences.
    if (item.outside) said.push_back(name + " lies partly outside " + where + ".");
    if (item.overlaps && item.place == DrawnPlace::kGrid)
      said.push_back(name + " shares cells with another item in " + where + ".");
    // Reading the slot is sound here because the layout marks a worn item as overlapping only when
    // it has one.
    if (item.overlaps && item.place == DrawnPlace::kWorn)
      said.push_back(name + " shares the " + WornSlotName(*item.slot) + " slot with another item.");
    if (item.place == DrawnPlace::kUnplaced)
      said.push_back(name + " has no place: its record is cut short.");
  }
  return said;
}

}  // namespace satchelry
