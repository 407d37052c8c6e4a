// Adding an item from an arbitrary item file, then placing it: never a crash; a refused add
// leaves the table as it was, and OK writes only the column, row and container code bits of
// the record's kind.

#include <cstdlib>

#include "fuzz/memoryfiles.h"
#include "items/adding.h"
#include "model/recordfields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace satchelry;
  fuzz::MemoryFiles files;
  const Bytes item(data, data + size);
  files.files["item.d2i"] = item;
  ItemTable table;
  auto added = AddItemFromFile(files, table, "item.d2i");
  if (!added) {
    if (!table.rows.empty() || table.state.itemCount != 0) std::abort();
    return 0;
  }
  if (table.rows.size() != 1 || table.rows[0].id != "1") std::abort();
  auto placed = PlaceAddedItem(files, table, "item.d2i", kKeptLocation, Container::kStash, {3, 5});
  if (!placed) return 0;
  // The place, in the fields of the record's own kind.
  Bytes expected = item;
  const RecordLayout& layout = LayoutOf(item, true);
  if (!WriteBits(expected, layout.column, 5) || !WriteBits(expected, layout.row, 3) ||
      !WriteBits(expected, layout.containerCode, layout.stashCode)) {
    std::abort();
  }
  if (files.files["item.d2i"] != expected) std::abort();
  return 0;
}
