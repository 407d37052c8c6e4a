#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/recordfields.h"

namespace satchelry {

// One row of the item table: the ID caption and the seven sub-item texts, exactly as the
// list view shows them.
struct ItemRow {
  std::string id{};
  std::string base{};          // sub-item 0, "Item base"
  std::string style{};         // sub-item 1
  std::string location{};      // sub-item 2
  std::string dmax{};          // sub-item 3
  std::string dact{};          // sub-item 4
  std::string fromFile{};      // sub-item 5: the file that holds the record now
  std::string sourceOffset{};  // sub-item 6: the record's offset there, when it is the character

  bool operator==(const ItemRow&) const = default;
};

inline constexpr int kSubItemCount = 7;
// Sub-item `index` (0 to 6) of a row.
const std::string& SubItem(const ItemRow& row, int index);

// Fills the five texts that come from a record's fields; a field past the end stays empty.
void FillRowTexts(ItemRow& row, const RecordFields& fields);

// What the editor knows of the open character.
struct CharacterState {
  std::string path;             // shown in `fdir`
  std::size_t listOffset = 0;   // shown in `lseek`; 0 while no character is open
  long long itemCount = 0;      // shown in `in`; a save of an empty table makes it -1
  bool writable = true;         // false when rewriting the item list would corrupt the file
  std::string readOnlyMessage;  // why, in the words every refused write shows
  // The file as this editor last read or wrote it. Saves build from these bytes, and refuse
  // when the file on disk no longer holds them.
  Bytes image;

  bool operator==(const CharacterState&) const = default;
};

struct ItemTable {
  std::vector<ItemRow> rows;
  CharacterState state;

  bool operator==(const ItemTable&) const = default;
};

// The Location of an item in another item's socket: its row follows its parent's.
inline constexpr const char* kSocketLocation = "Socket";
bool IsSocketChild(const ItemRow& row);
// Refuses a command on an item in a socket, which goes only with its parent.
[[nodiscard]] Result<void> CheckNotInASocket(const ItemRow& row);

// Said when a command needs a selected row and there is none.
inline constexpr const char* kNoItemSelected = "No item selected";

// True when `row` names a row of the table (-1 stands for no selection).
bool IsRow(const ItemTable& table, int row);

// The index of the row whose ID column reads `id`; refused when there is none.
[[nodiscard]] Result<int> RowOfId(const ItemTable& table, const std::string& id);

// The rows of several IDs, in the order given; an unknown or repeated ID refuses them all.
[[nodiscard]] Result<std::vector<int>> RowsOfIds(const ItemTable& table,
                                                 const std::vector<std::string>& ids);

// Where a row's record begins in its From file: the source offset when the From file is the
// open character (whole text, case-sensitive), else 0, the start of an item file.
[[nodiscard]] Result<std::size_t> RecordBase(const ItemRow& row, const CharacterState& state);

// The message that refuses a write into a character that cannot be rewritten safely.
const std::string& ReadOnlyMessage(const CharacterState& state);

}  // namespace satchelry
