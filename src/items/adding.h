#pragma once

// Adding an item from an item file: a new row whose record stays in that file until the
// character is saved, and the place the add window writes into the file.

#include <functional>
#include <string>
#include <vector>

#include "editing/grid.h"
#include "editing/recordpatch.h"
#include "items/itemfile.h"
#include "model/fileservice.h"
#include "model/itemtable.h"
#include "model/nametables.h"

namespace satchelry {

struct AddedItem {
  ItemSize outline{1, 1};  // in cells; one cell when the item type has no entry
  bool sizeKnown = false;
  std::uint32_t fileVersion = 0;  // the version the file's records were read in; 0 for 1.00-1.06
  bool converted = false;         // its records were converted into the character's version
  bool realmDropped = false;
  bool newIds = false;  // the item and those in its sockets were given fresh item ids
  // What was done to the item, in words, one sentence each: its conversion, its new ids, and
  // what a stat that changes meaning between the versions now does.
  std::vector<std::string> notes;
};

struct AddOptions {
  bool keepId = false;         // the file's item ids are kept
  bool dropRealmData = false;  // realm data that the character's version cannot hold is dropped
  // Where fresh item ids come from (tests give their own); a random source when empty.
  std::function<std::uint32_t()> newId{};
  // In a stash of pages: the page it goes on, from 0; the first that holds items when none.
  std::optional<std::size_t> page{};
};

// The rows of an item file's records: its item, numbered `firstNumber`, then one row for each
// item in its sockets, numbered on. Each holds its own copy of its record.
std::vector<ItemRow> RowsOfItemFile(const ItemFileContent& content, const std::string& path,
                                    long long firstNumber);

// Reads the item file once and appends its rows: its item with ID `in` + 1, or one more than
// the largest ID the table shows when that is larger (and `in` raised by one), Item base the
// file's item name, the other texts from its record, From file the path; then a row for each
// item in its sockets. The item is not placed until OK places it. A file that cannot be read,
// is too short for the name's first byte, or holds a record of a length a character that is
// no game save cannot hold, adds nothing.
// Into a save of 1.07 and later, the records of any of those versions are converted into the
// save's (ConvertItemTree), and the item and each item in its sockets get a fresh item id that
// no item of the character has (unless `options` keep the file's). What cannot be converted
// adds nothing; where the realm data alone stands in the way, the refusal's code is
// kRealmData, and the caller may ask to add the item without it.
[[nodiscard]] Result<AddedItem> AddItemFromFile(FileService& files, ItemTable& table,
                                                const std::string& itemFile,
                                                const AddOptions& options = {});

inline constexpr const char* kNoLocation = "You must specify the item location first !";

// The add window's OK: writes the column, the row (both 0 for a location other than
// "Inventory/Stash") and the container code into the row last added from the item file, and
// into the item file itself unless `write` says to leave it, together (PlaceWrite).
// Refuses an empty location, a body location some row shows, a place in the Inventory/Stash
// where the item does not lie wholly inside the container's grid or covers a cell another
// item there takes, and the Belt of a game save. Gives the position byte (byte
// 15) as it is now.
[[nodiscard]] Result<std::uint8_t> PlaceAddedItem(FileService& files, ItemTable& table,
                                                  const std::string& itemFile,
                                                  const Placement& location, Container container,
                                                  Cell cell,
                                                  ItemFileWrite write = ItemFileWrite::kWrite);

// An added row that OK never placed is placed when it is saved by the same rule as OK, at the
// place its record holds: gives the record with that place, or a refusal naming the row.
[[nodiscard]] Result<Bytes> PlaceAtSave(const ItemTable& table, int row);

}  // namespace satchelry
