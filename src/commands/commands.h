#pragma once

// One function for each thing a player does that writes a file, as the windows and the command
// line both call it: typed inputs, the history's file service given to it, and the version of
// every file it replaces kept under words it makes itself ("Move item 3 (Scale Mail) to the
// Stash, column 2, row 1"), so that no write is ever kept under another's words.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editing/grid.h"
#include "editing/position.h"
#include "editing/properties.h"
#include "editing/recordpatch.h"
#include "history/history.h"
#include "history/historyfileservice.h"
#include "items/adding.h"
#include "items/extraction.h"
#include "items/itemfile.h"
#include "items/library.h"
#include "model/itemtable.h"
#include "rebuild/give.h"
#include "rebuild/transfer.h"

namespace satchelry {

// The command line's add, as one step of the core: adds the item at that place and saves the
// character. The item file is left as it is: the place is written into the row's own copy only.
// Gives what was done to the item (its conversion, its new ids).
[[nodiscard]] Result<AddedItem> AddItemToCharacter(FileService& files, ItemTable& table,
                                                   const std::string& itemFile, Container container,
                                                   Cell cell, const AddOptions& options = {});

namespace commands {

// What a player does that only reads, or that goes through the history itself.
// Opens a character into a table: one read, nothing written.
[[nodiscard]] Result<ItemTable> Open(FileService& files, const std::string& path);
// Copies the character to a backup file that must not exist yet.
[[nodiscard]] Result<void> Backup(FileService& files, const std::string& character,
                                  const std::string& backup);
// Whether a file opens as a character (a save, or a stash file), told by its first bytes; a
// file without them by its name's .d2s, as before. Otherwise it is an item file.
[[nodiscard]] Result<bool> OpensAsCharacter(FileService& files, const std::string& path);
// Reads an item file.
[[nodiscard]] Result<ItemFileContent> ReadItem(FileService& files, const std::string& path);
// Reads a folder of item files and its folders as a library.
[[nodiscard]] Result<ItemLibrary> OpenLibrary(FileService& files, const std::string& folder);
// Walks every file read from now on with the tables of a mod in `folder` (its
// data/global/excel), or with the program's own when `folder` is empty. Tables that cannot be
// read leave the ones in use as they are.
[[nodiscard]] Result<void> UseTables(FileService& files, const std::string& folder);
// Adds the item of an item file to the table: the character is written at the save.
[[nodiscard]] Result<AddedItem> AddToTable(FileService& files, ItemTable& table,
                                           const std::string& itemFile,
                                           const AddOptions& options = {});
// The versions the history keeps of a file; taking its last write back, writing it again, and
// writing a kept version back.
[[nodiscard]] Result<std::vector<Version>> Versions(History& history, const std::string& path);
[[nodiscard]] Result<Version> Undo(History& history, const std::string& path);
[[nodiscard]] Result<Version> Redo(History& history, const std::string& path);
[[nodiscard]] Result<Version> Restore(History& history, const std::string& path,
                                      std::uint64_t number);

// What a player does that writes.

// Writes the row's item into a new item file (or over one, where `replace` says so).
[[nodiscard]] Result<void> Extract(HistoryFileService& files, const ItemTable& table, int row,
                                   const std::string& destination, const std::string& itemName,
                                   Replace replace, ItemFileFormat format = ItemFileFormat::kBare);
// Writes the table into its character: the rebuild.
[[nodiscard]] Result<void> Save(HistoryFileService& files, ItemTable& table);
// Deletes the rows of these IDs and saves the character.
[[nodiscard]] Result<void> DeleteAndSave(HistoryFileService& files, ItemTable& table,
                                         const std::vector<std::string>& ids);
// Adds the item of an item file at that place and saves the character.
[[nodiscard]] Result<AddedItem> Add(HistoryFileService& files, ItemTable& table,
                                    const std::string& itemFile, Container container, Cell cell,
                                    const AddOptions& options = {});
// The add window's OK: the place of the row last added from `itemFile`.
[[nodiscard]] Result<std::uint8_t> PlaceAdded(HistoryFileService& files, ItemTable& table,
                                              const std::string& itemFile,
                                              const Placement& location, Container container,
                                              Cell cell);
// "Accept changes": the chosen place of the row, written into its record.
[[nodiscard]] Result<std::uint8_t> Accept(HistoryFileService& files, ItemTable& table, int row,
                                          Cell place, const Placement& location,
                                          Container container);
// A move of the row to a cell of a grid (the command line's move, a drop in the picture).
[[nodiscard]] Result<std::uint8_t> Move(HistoryFileService& files, ItemTable& table, int row,
                                        Container container, Cell cell,
                                        ItemFileWrite itemFile = ItemFileWrite::kWrite);
// The edit window's Save: the changes its controls give (EditorChanges), with the message to
// show.
// In a stash of pages: the move onto another page (from 0), in its Stash grid.
[[nodiscard]] Result<std::uint8_t> MoveToPage(HistoryFileService& files, ItemTable& table, int row,
                                              std::size_t page, Cell cell);
// Carries an item from one file to another, both written as one step; the versions of both
// kept under the same words.
[[nodiscard]] Result<GivenItem> Give(HistoryFileService& files, const ItemTable& source, int row,
                                     const std::string& destination, const GivePlace& place);
// A stash's pages (from 0): a page's gold, a PlugY page's name, a PlugY page added at the end,
// an empty PlugY page removed.
[[nodiscard]] Result<void> SetPageGold(HistoryFileService& files, ItemTable& table,
                                       std::size_t page, std::uint32_t gold);
[[nodiscard]] Result<void> SetPageName(HistoryFileService& files, ItemTable& table,
                                       std::size_t page, const std::string& name);
[[nodiscard]] Result<void> AppendPage(HistoryFileService& files, ItemTable& table);
[[nodiscard]] Result<void> RemovePage(HistoryFileService& files, ItemTable& table,
                                      std::size_t page);
[[nodiscard]] Result<std::string> SaveProperties(HistoryFileService& files, ItemTable& table,
                                                 int row, const PropertyChanges& changes);
// The command line's edit: the changes its options give (OptionChanges).
[[nodiscard]] Result<void> Edit(HistoryFileService& files, ItemTable& table, int row,
                                const PropertyChanges& changes);
// Copies one character's item list into another, converting its items between two versions
// of 1.07 and later.
[[nodiscard]] Result<TransferOutcome> Transfer(HistoryFileService& files, const std::string& source,
                                               const std::string& destination,
                                               const TransferOptions& options = {});
// Writes a picture of the character's items, the dialog having asked before any replace.
[[nodiscard]] Result<void> SavePicture(HistoryFileService& files, const std::string& path,
                                       const Bytes& png);

}  // namespace commands
}  // namespace satchelry
