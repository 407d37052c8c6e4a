/*
 * Builds the sentences that a write is filed under in the history. The public functions put a verb
 * in front of phrases made by three helpers, one for the item, one for the place and one for the
 * file's name. They only read the table, and have to be called before the change they describe,
 * while the row still holds the item.
 */
#include "commands/operations.h"

namespace satchelry {
namespace {

// Falls back to "an item" for a row outside the table, so that making the words cannot index past
// the rows; refusing such a row is left to the operation itself.
std::string ItemWords(const ItemTable& table, int row) {
  if (!IsRow(table, row)) return "an item";
  return RowWords(table.rows[static_cast<std::size_t>(row)]);
}

std::string PlaceWords(Container container, Cell place) {
  return "the " + ContainerName(container) + ", column " + std::to_string(place.column) + ", row " +
         std::to_string(place.row);
}

// Keeps what follows the last slash: "items/ring.d2i" gives "ring.d2i", and a path without a slash
// is returned whole.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string SaveOperation(const ItemTable& table) {
  const std::size_t n = table.rows.size();
  return "Save the character (" + std::to_string(n) + (n == 1 ? " item)" : " items)");
}

std::string DeleteOperation(const ItemTable& table, const std::vector<std::string>& ids) {
  std::string words;
  for (const std::string& id : ids) {
    const auto row = RowOfId(table, id);
    // An ID without a row is still listed, as "item" and the ID. The comma is added only once
    // something stands before it, so two rows read "Delete A, B".
    words += (words.empty() ? "" : ", ") + (row ? ItemWords(table, *row) : "item " + id);
  }
  return "Delete " + words;
}

std::string MoveOperation(const ItemTable& table, int row, Container container, Cell place) {
  return "Move " + ItemWords(table, row) + " to " + PlaceWords(container, place);
}

std::string MoveToPageOperation(const ItemTable& table, int row, std::size_t page, Cell place) {
  // The page is raised by one for the reader, but column and row stay as stored, from 0: page 1,
  // column 2 reads "page 2, column 2".
  return "Move " + ItemWords(table, row) + " to page " + std::to_string(page + 1) + ", column " +
         std::to_string(place.column) + ", row " + std::to_string(place.row);
}

std::string PlaceOperation(const std::string& itemFile, Container container, Cell place) {
  return "Place the item of \"" + FileName(itemFile) + "\" in " + PlaceWords(container, place);
}

std::string AddOperation(const std::string& itemFile, Container container, Cell place) {
  return "Add the item of \"" + FileName(itemFile) + "\" to " + PlaceWords(container, place);
}

std::string EditOperation(const ItemTable& table, int row) {
  return "Edit the rarity, flags and durabilities of " + ItemWords(table, row);
}

std::string ExtractOperation(const ItemTable& table, int row) {
  return "Extract " + ItemWords(table, row) + " over this item file";
}

std::string TransferOperation(const std::string& source) {
  return "Transfer the items of \"" + FileName(source) + "\" over this character's";
}

}  // namespace satchelry
