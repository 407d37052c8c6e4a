/*
 * Turns each thing a player can ask for into a call on the core, most often a single one.
 * Functions given a plain FileService or a History pass it straight on. Those given a
 * HistoryFileService first build the words for the step, get from Named a file service that
 * carries them, and hand that service to the core, so the core's writes run through it. The words
 * come before the core call because they describe the table as it stands before the change. Errors
 * travel back to the caller as the Result of the core function.
 */
#include "commands/commands.h"

#include <algorithm>
#include <cctype>

#include "commands/operations.h"
#include "editing/positionedit.h"
#include "editing/stashpages.h"
#include "items/adding.h"
#include "items/deletion.h"
#include "model/gamesave.h"
#include "model/modtables.h"
#include "model/opencharacter.h"
#include "model/stashfile.h"
#include "rebuild/rebuild.h"
#include "rebuild/transfer.h"

namespace satchelry {

// Runs three steps that can each fail, the add, the placing and the save, on a copy of the table.
// The caller's table is replaced only after the last has succeeded, so a refused place or a failed
// write leaves it without a half-added row.
Result<AddedItem> AddItemToCharacter(FileService& files, ItemTable& table,
                                     const std::string& itemFile, Container container, Cell cell,
                                     const AddOptions& options) {
  ItemTable changed = table;
  auto added = AddItemFromFile(files, changed, itemFile, options);
  if (!added) return std::unexpected(added.error());
  // Has to follow the add, since it looks for the row that came from this item file. kLeave keeps
  // the chosen place out of the item file on disk, so the same file can be added again elsewhere.
  auto placed = PlaceAddedItem(files, changed, itemFile, Placement::Grid(), container, cell,
                               ItemFileWrite::kLeave);
  if (!placed) return std::unexpected(placed.error());
  // Saves the copy, not the caller's table: what is written must already hold the new row and its
  // place.
  if (auto saved = SaveCharacter(files, changed); !saved) return std::unexpected(saved.error());
  // Reached only once the character is written, so the table in memory and the file on disk change
  // together.
  table = std::move(changed);
  return added;
}

namespace commands {

Result<ItemTable> Open(FileService& files, const std::string& path) {
  return OpenCharacter(files, path);
}

Result<void> Backup(FileService& files, const std::string& character, const std::string& backup) {
  return BackupCharacter(files, character, backup);
}

// Reads the whole file even when the name would settle the answer, so a file that cannot be read
// gives an error and not false.
Result<bool> OpensAsCharacter(FileService& files, const std::string& path) {
  auto image = files.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  // The content decides before the name does: a save or stash that was renamed still opens as a
  // character.
  if (HasSaveSignature(*image) || StashKindOf(*image) != StashKind::kNone) return true;
  const std::string extension = ".d2s";
  // Compares the ending backwards, from the last character of each string. The size test must come
  // first, because std::equal walks the whole extension and would run past the start of a shorter
  // path. Only the path's side is lowered, so "Hero.D2S" matches while "Hero.d2i" fails at its
  // last character.
  return path.size() >= extension.size() &&
         std::equal(extension.rbegin(), extension.rend(), path.rbegin(), [](char a, char b) {
           // tolower is defined only for values of unsigned char and EOF; a byte of a non-ASCII
           // path can be negative as a plain char, hence the cast.
           return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
         });
}

Result<ItemFileContent> ReadItem(FileService& files, const std::string& path) {
  return ReadItemFile(files, path);
}

Result<ItemLibrary> OpenLibrary(FileService& files, const std::string& folder) {
  return OpenItemLibrary(files, folder);
}

Result<void> UseTables(FileService& files, const std::string& folder) {
  if (folder.empty()) {
    // The qualified name reaches the core's function; unqualified, the name would find this
    // wrapper. A null pointer selects the program's own tables.
    satchelry::UseTables(nullptr);
    return {};
  }
  // The tables are read completely before they are put to use, so a failure returns while the
  // former ones still serve.
  auto tables = ReadModTables(files, folder);
  if (!tables) return std::unexpected(tables.error());
  satchelry::UseTables(std::move(*tables));
  return {};
}

// Takes a plain FileService and makes no words, because the character's file is not written here.
// The row exists only in the table until a later save.
Result<AddedItem> AddToTable(FileService& files, ItemTable& table, const std::string& itemFile,
                             const AddOptions& options) {
  return AddItemFromFile(files, table, itemFile, options);
}

Result<std::vector<Version>> Versions(History& history, const std::string& path) {
  return history.Versions(path);
}

Result<Version> Undo(History& history, const std::string& path) { return history.Undo(path); }

Result<Version> Redo(History& history, const std::string& path) { return history.Redo(path); }

Result<Version> Restore(History& history, const std::string& path, std::uint64_t number) {
  return history.Restore(path, number);
}

Result<void> Extract(HistoryFileService& files, const ItemTable& table, int row,
                     const std::string& destination, const std::string& itemName, Replace replace,
                     ItemFileFormat format) {
  // The table is const here: extracting copies the item out and leaves its row in place.
  auto named = files.Named(ExtractOperation(table, row));
  return ExtractItem(named, table, row, destination, itemName, replace, format);
}

Result<void> Save(HistoryFileService& files, ItemTable& table) {
  auto named = files.Named(SaveOperation(table));
  return SaveCharacter(named, table);
}

Result<void> DeleteAndSave(HistoryFileService& files, ItemTable& table,
                           const std::vector<std::string>& ids) {
  // The words must be made before the deletion, for they look up each ID's row to name the item,
  // and those rows are gone afterwards.
  auto named = files.Named(DeleteOperation(table, ids));
  // A failed deletion returns before the save, so the character's file stays as it was.
  if (auto deleted = DeleteItemsWithIds(table, ids); !deleted) return deleted;
  return SaveCharacter(named, table);
}

Result<AddedItem> Add(HistoryFileService& files, ItemTable& table, const std::string& itemFile,
                      Container container, Cell cell, const AddOptions& options) {
  // The named service goes into AddItemToCharacter as an ordinary FileService, so the one save at
  // its end is kept under these words.
  auto named = files.Named(AddOperation(itemFile, container, cell));
  return AddItemToCharacter(named, table, itemFile, container, cell, options);
}

Result<std::uint8_t> PlaceAdded(HistoryFileService& files, ItemTable& table,
                                const std::string& itemFile, const Placement& location,
                                Container container, Cell cell) {
  auto named = files.Named(PlaceOperation(itemFile, container, cell));
  return PlaceAddedItem(named, table, itemFile, location, container, cell);
}

Result<std::uint8_t> Accept(HistoryFileService& files, ItemTable& table, int row, Cell place,
                            const Placement& location, Container container) {
  // Built while the row still has its old place; the words give the item and the new place, not
  // where it came from.
  auto named = files.Named(MoveOperation(table, row, container, place));
  return AcceptPosition(named, table, row, place, location, container);
}

Result<std::uint8_t> Move(HistoryFileService& files, ItemTable& table, int row, Container container,
                          Cell cell, ItemFileWrite itemFile) {
  auto named = files.Named(MoveOperation(table, row, container, cell));
  return MoveItem(named, table, row, container, cell, itemFile);
}

Result<std::uint8_t> MoveToPage(HistoryFileService& files, ItemTable& table, int row,
                                std::size_t page, Cell cell) {
  // `page` counts from 0 here and in the core; only the words count from 1.
  auto named = files.Named(MoveToPageOperation(table, row, page, cell));
  return MoveItemToPage(named, table, row, page, cell);
}

Result<GivenItem> Give(HistoryFileService& files, const ItemTable& source, int row,
                       const std::string& destination, const GivePlace& place) {
  // IsRow guards the index into the rows. A row number outside the table still gets words, such as
  // "item 7", and the call goes on, leaving the answer to GiveItem.
  const std::string what = IsRow(source, row) ? RowWords(source.rows[static_cast<std::size_t>(row)])
                                              : "item " + std::to_string(row);
  auto named =
      files.Named("Give " + what + " of \"" + source.state.path + "\" to \"" + destination + "\"");
  return GiveItem(named, source, row, destination, place);
}

Result<void> SetPageGold(HistoryFileService& files, ItemTable& table, std::size_t page,
                         std::uint32_t gold) {
  // Page 0 is shown to the player as "page 1", while the core gets the index unchanged.
  auto named = files.Named("Set the gold of page " + std::to_string(page + 1) + " to " +
                           std::to_string(gold));
  return satchelry::SetPageGold(named, table, page, gold);
}

Result<void> SetPageName(HistoryFileService& files, ItemTable& table, std::size_t page,
                         const std::string& name) {
  auto named =
      files.Named("Name page " + std::to_string(page + 1) + " \"" + Printable(name) + "\"");
  return satchelry::SetPageName(named, table, page, name);
}

Result<void> AppendPage(HistoryFileService& files, ItemTable& table) {
  auto named = files.Named("Add a page");
  return satchelry::AppendPage(named, table);
}

Result<void> RemovePage(HistoryFileService& files, ItemTable& table, std::size_t page) {
  // The words number the page as it was before the removal, after which the pages behind it move
  // up by one.
  auto named = files.Named("Remove page " + std::to_string(page + 1));
  return satchelry::RemovePage(named, table, page);
}

Result<std::string> SaveProperties(HistoryFileService& files, ItemTable& table, int row,
                                   const PropertyChanges& changes) {
  // SaveProperties and Edit share these words, so the window's save and the command line's edit
  // look alike in the history. They differ in the core function called and in the message that
  // SaveProperties returns.
  auto named = files.Named(EditOperation(table, row));
  return SaveChanges(named, table, row, changes);
}

Result<void> Edit(HistoryFileService& files, ItemTable& table, int row,
                  const PropertyChanges& changes) {
  auto named = files.Named(EditOperation(table, row));
  return ApplyProperties(named, table, row, changes);
}

Result<TransferOutcome> Transfer(HistoryFileService& files, const std::string& source,
                                 const std::string& destination, const TransferOptions& options) {
  // Only the source is named: the words are read in the history of the destination, which they
  // call "this character".
  auto named = files.Named(TransferOperation(source));
  return TransferInventory(named, source, destination, options);
}

Result<void> SavePicture(HistoryFileService& files, const std::string& path, const Bytes& png) {
  auto named = files.Named(kSavePictureWords);
  return named.ReplaceOrCreate(path, png);
}

}  // namespace commands
}  // namespace satchelry
