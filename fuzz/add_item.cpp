// Adding an item from an arbitrary item file, then placing it: never a crash; a refused add
// leaves the table as it was, and OK writes only the column, row and container code bits of
// the record's kind.

#include <cstdlib>

#include "fuzz/memoryfiles.h"
#include "items/adding.h"
#include "model/itemfilerecords.h"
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
  // One row for the item, one for each item in its sockets, numbered on from 1.
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    if (table.rows[i].number != static_cast<long long>(i) + 1 ||
        table.rows[i].parent.has_value() != (i > 0)) {
      std::abort();
    }
  }
  auto placed =
      PlaceAddedItem(files, table, "item.d2i", Placement::Grid(), Container::kStash, {3, 5});
  if (!placed) return 0;
  // The place, in the fields of the record's own kind, and a stored item's clear bits; the
  // row's own copy holds the same record.
  // An item of 1.07 and later lies after the 8 bytes that say its version, in a map of its own.
  Bytes expected = item;
  const auto records = ItemFileRecordsOf("item.d2i", item);
  if (!records) std::abort();
  const RecordLayout& layout = *records->maps.front();
  const auto record = std::span(expected).subspan(records->at);
  if (!WriteBits(record, layout.column, 5) || !WriteBits(record, layout.row, 3) ||
      !WriteBits(record, layout.containerCode, layout.stashCode)) {
    std::abort();
  }
  for (const BitField field : layout.storedClear) {
    if (field.width != 0 && !WriteBits(record, field, 0)) std::abort();
  }
  if (files.files["item.d2i"] != expected) std::abort();
  if (!std::equal(table.rows[0].record.begin(), table.rows[0].record.end(), record.begin()))
    std::abort();
  return 0;
}
