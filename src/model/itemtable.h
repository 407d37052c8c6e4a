#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/recordfields.h"
#include "model/stashfile.h"

namespace satchelry {

// Where a row's record was read from: the open character, or an item file added and not yet
// saved into it.
enum class RowSource { kCharacter, kItemFile };

// The record an item file holds, in the version it was read in, for a row whose own record
// this editor made anew from it (converted into the character's version, or given a fresh
// item id).
struct FileRecord {
  Bytes bytes;
  std::uint32_t version = 0;

  bool operator==(const FileRecord&) const = default;
};

// One row of the item table: facts only, read once from its record's bits, and its own copy
// of the record's bytes. What the list shows of it (TextsOf) is made from them when it is
// shown, and never stored, parsed back or compared to decide anything.
struct ItemRow {
  long long number = 0;  // the ID
  RowSource source = RowSource::kCharacter;
  std::string file{};      // the file that holds the record now: the character, or the item file
  std::size_t offset = 0;  // where the record lies in the character (0 in an item file)
  FieldMap layout = FixedMap(record::kLayout27);  // its field map, made when it was read
  bool byBits = true;      // its kind came from its bits (a game save, an item file)
  Bytes record{};          // the record's bytes; fewer than its length where its file ended
  std::uint8_t after = 0;  // the byte that followed its records where it was read
  std::optional<long long> parent{};      // the ID of the item whose socket holds it
  std::size_t children = 0;               // rows right after it that hold the items in its sockets
  std::optional<std::string> itemName{};  // the name its item file gives it (its Item base)
  bool placed = true;  // false for a row added from an item file whose place OK has not set
  // The item file's own record, where this row's was made anew from it: a place written into
  // the file is written into that record, in its own version.
  std::optional<FileRecord> fileRecord{};
  // In a stash file of pages: the page that holds it, from 0.
  std::optional<std::size_t> page{};

  bool operator==(const ItemRow&) const = default;
};

// What the list shows of a row: its ID caption and its seven sub-items, in the list's words.
// The command line and the messages use the same words.
struct RowTexts {
  std::string id;
  std::string base;          // sub-item 0, "Item base"
  std::string style;         // sub-item 1
  std::string location;      // sub-item 2
  std::string dmax;          // sub-item 3
  std::string dact;          // sub-item 4
  std::string fromFile;      // sub-item 5: the file that holds the record now
  std::string sourceOffset;  // sub-item 6: the record's offset there, when it is the character
};
RowTexts TextsOf(const ItemRow& row);

inline constexpr int kSubItemCount = 7;
// Sub-item `index` (0 to 6) of a row.
std::string SubItem(const ItemRow& row, int index);

// The location table's name of where a record's bits put it: "Inventory/Stash", a worn slot
// ("Head", "Right hand", ...), "Belt" for a compact record in the potion belt; empty where the
// field lies past the end.
std::string LocationOf(const RecordFields& fields);

// The fields of the row's own record.
RecordFields FieldsOf(const ItemRow& row);

// A row for the record of that field map at `offset` of a file's bytes, holding as many of its
// bytes as the file does, numbered `number`. In an item file its offset is 0.
ItemRow RecordRow(RowSource source, const std::string& path, std::span<const std::uint8_t> image,
                  std::size_t offset, FieldMap map, bool byBits, long long number);
// The rows of a record group read by its bits (GroupAt): its item, numbered `firstNumber`, with
// the byte after the group, then a row for each item in its sockets, numbered on.
std::vector<ItemRow> GroupRows(RowSource source, const std::string& path,
                               std::span<const std::uint8_t> image, std::size_t base,
                               const RecordGroup& group, long long firstNumber);

// True when the row's item lies in a grid or the potion belt: not worn, not in a socket.
bool IsKept(const ItemRow& row);
// True when the row's record carries a durability: its kind has the fields and, where the
// kind came from its bits, its type is one that wears (weapons and armour but bows and thrown
// weapons).
bool HoldsDurability(const ItemRow& row);

// What the editor knows of the open character.
struct CharacterState {
  std::string path;             // shown in `fdir`
  std::size_t listOffset = 0;   // shown in `lseek`; 0 while no character is open
  long long itemCount = 0;      // shown in `in`; a save of an empty table makes it -1
  bool writable = true;         // false when rewriting the item list would corrupt the file
  std::string readOnlyMessage;  // why, in the words every refused write shows
  // In a game save, where the list's records end and the corpse section begins.
  std::size_t listEnd = 0;
  // The file as this editor last read or wrote it. Saves build from these bytes, and refuse
  // when the file on disk no longer holds them.
  Bytes image;
  // In a game save, the version at its offset 4 (71, or 87 to 99 for records walked bit by
  // bit), and whether the character is one of the expansion (whose Stash has 6 x 8 cells from
  // 1.07 on, 10 x 10 in the remaster); 0 and false for a file that is no game save.
  std::uint32_t saveVersion = 0;
  bool expansion = false;
  // Version 105: the character's edition (1 classic, 2 expansion, 3 Reign of the Warlock).
  std::optional<std::uint8_t> edition{};
  // The tables its records were walked with (TablesGeneration): a save of 1.07 and later is
  // written only with the same, since other widths would write its records otherwise.
  std::uint64_t tables = 0;
  // A stash file (the remaster's shared stash, PlugY's, ATMA/GoMule's) rather than a save.
  StashKind stash = StashKind::kNone;
  // Its frame as read or last written: the pages, their headers, gold and names, without the
  // records (the rows hold those). Writes build the file from it, and the windows show it.
  std::shared_ptr<const StashFile> stashFrame{};

  bool operator==(const CharacterState&) const = default;
};

struct ItemTable {
  std::vector<ItemRow> rows;
  CharacterState state;
  // The rows the character's file holds, as this editor last read or wrote it: the rows
  // deleted from the table and not yet saved are among them, those added are not. Questions
  // about the file are answered from them, never by reading its bytes again.
  std::vector<ItemRow> inFile{};

  bool operator==(const ItemTable&) const = default;
};

// The Location of an item in another item's socket: its row follows its parent's.
inline constexpr const char* kSocketLocation = "Socket";
bool IsSocketChild(const ItemRow& row);
// Refuses a command on an item in a socket, which goes only with its parent.
[[nodiscard]] Result<void> CheckNotInASocket(const ItemTable& table, const ItemRow& row);

// "Item 9 (Scale Mail)": how messages name a row.
std::string RowName(const ItemRow& row);
// "item 9 (Scale Mail)": how a row is named inside a sentence.
std::string RowWords(const ItemRow& row);

// Said when a command needs a selected row and there is none.
inline constexpr const char* kNoItemSelected = "No item selected";

// True when `row` names a row of the table (-1 stands for no selection).
bool IsRow(const ItemTable& table, int row);

// An item's ID as a command names it: a number, as the ID column shows it ("01" is item 1); a
// word that is not a number is refused as such.
[[nodiscard]] Result<long long> ParseItemId(const std::string& word);
// The index of the row whose ID is the number `id` names; refused when there is none.
[[nodiscard]] Result<int> RowOfId(const ItemTable& table, const std::string& id);
// The index of the row with this ID, or -1.
int RowOfNumber(const ItemTable& table, long long number);

// The rows of several IDs, in the order given; an unknown or repeated ID refuses them all.
[[nodiscard]] Result<std::vector<int>> RowsOfIds(const ItemTable& table,
                                                 const std::vector<std::string>& ids);

// What a copy of the row moves: its record, those of the items in its sockets, and the byte
// that followed them. Refused when a record is not whole or does not begin with "JM".
[[nodiscard]] Result<Bytes> GroupCopy(const ItemTable& table, int row);

// The number of rows that are not in a socket: what the item count counts.
std::size_t TopLevelRows(const ItemTable& table);

// The message that refuses a write into a character that cannot be rewritten safely.
const std::string& ReadOnlyMessage(const CharacterState& state);

}  // namespace satchelry
