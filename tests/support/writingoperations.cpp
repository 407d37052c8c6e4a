/*
 * Builds a small set of save and item files in a temporary folder and supplies a list of named
 * operations that write to them. Lay has to run first, because Table opens the files it puts down.
 * A snapshot from Take before an operation and another after it show which files changed. The
 * state lives on disk, so what one operation wrote stays there until the next Lay.
 */
#include "support/writingoperations.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/commands.h"
#include "editing/positionedit.h"
#include "editing/properties.h"
#include "items/adding.h"
#include "items/deletion.h"
#include "items/extraction.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "rebuild/rebuild.h"
#include "rebuild/transfer.h"

namespace satchelry::test {

namespace fs = std::filesystem;

// Writes nothing yet. Only a reference to the folder is kept, so the TempDir has to outlive this
// object. The paths include the two files not yet made, so that a snapshot notices their creation.
WritingFiles::WritingFiles(const TempDir& dir)
    : dir_(dir),
      paths_{dir.Path("Hero.d2s"), dir.Path("ring.d2i"), dir.Path("Other.d2s"), dir.Path("out.d2i"),
             dir.Path("Hero.bak")} {}

void WritingFiles::Lay() const {
  std::vector<Bytes> records;
  for (std::uint8_t i = 0; i < 5; ++i) {
    // The shift binds before the OR: type words run from 0x4280 (i = 0) to 0x42C0 (i = 4).
    records.push_back(MakeRecord({.typeWord = static_cast<std::uint16_t>(0x4000 | (40 + i) << 4),
                                  .column = i,
                                  .filler = i}));
  }
  WriteFile(dir_.Path("Hero.d2s"), GameSave(records));
  // The ring's file holds a free place: a save places it there (its add window never did).
  Bytes source = MakeRecord({.typeWord = 281 << 4, .column = 8, .row = 2, .filler = 9});
  source.push_back(0x00);
  WriteFile(dir_.Path("ring.d2i"), *ItemFileImage(source, "Ring"));
  WriteFile(dir_.Path("Other.d2s"), MakeCharacter(200, 1, {MakeRecord({})}, Bytes(50, 0)));
  // Extraction runs with Replace::kNo, so its target has to be absent. For a file that is not
  // there fs::remove just returns false, so the first Lay passes too.
  for (const char* gone : {"out.d2i", "Hero.bak"}) fs::remove(dir_.Path(gone));
}

ItemTable WritingFiles::Table(FileService& files) const {
  // A failed open throws from value(), while the two expectations below only record a failure and
  // the table is still returned.
  ItemTable table = OpenCharacter(files, dir_.Path("Hero.d2s")).value();
  EXPECT_TRUE(DeleteSelectedItem(table, 1).has_value());
  EXPECT_TRUE(AddItemFromFile(files, table, dir_.Path("ring.d2i")).has_value());
  return table;
}

Snapshot WritingFiles::Take() const {
  Snapshot s;
  // A missing file maps to nullopt rather than to empty bytes, so creating an empty file still
  // counts as a change.
  for (const auto& p : paths_)
    s[p] = fs::exists(p) ? std::optional<Bytes>(ReadFile(p)) : std::nullopt;
  return s;
}

std::vector<WritingOperation> WritingFiles::Operations() const {
  const std::string hero = dir_.Path("Hero.d2s"), ring = dir_.Path("ring.d2i");
  const std::string other = dir_.Path("Other.d2s"), out = dir_.Path("out.d2i");
  const std::string backup = dir_.Path("Hero.bak");
  // Drops the value of a successful result and passes an error on, which gives operations with
  // different return types the one signature that run needs.
  const auto done = [](const auto& r) -> Result<void> {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  // The lambdas copy the path strings they use, so the list stays usable after this object is
  // gone. Transfer and backup ignore the table and work by path on what is on disk.
  return {
      {"save", [](FileService& f, ItemTable& t) { return SaveCharacter(f, t); }},
      {"transfer", [=](FileService& f, ItemTable&) { return TransferInventory(f, hero, other); }},
      {"extract", [=](FileService& f,
                      ItemTable& t) { return ExtractItem(f, t, 0, out, "Axe", Replace::kNo); }},
      {"add window OK",
       [=](FileService& f, ItemTable& t) {
         return done(PlaceAddedItem(f, t, ring, Placement::Grid(), Container::kStash, {1, 2}));
       }},
      {"accept in the character",
       [=](FileService& f, ItemTable& t) {
         return done(AcceptPosition(f, t, 2, {1, 1}, Placement::Grid(), Container::kStash));
       }},
      {"accept in an item file",
       [=](FileService& f, ItemTable& t) {
         return done(AcceptPosition(f, t, 4, {0, 5}, Placement::Grid(), Container::kStash));
       }},
      {"property editor's save",
       [=](FileService& f, ItemTable& t) {
         return done(SaveItemProperties(f, t, 0, false, true, "99", "98", 7));
       }},
      {"backup copy", [=](FileService& f, ItemTable&) { return BackupCharacter(f, hero, backup); }},
      {"command line's add",
       [=](FileService& f, ItemTable& t) -> Result<void> {
         auto added = AddItemToCharacter(f, t, ring, Container::kInventory, {2, 3});
         if (!added) return std::unexpected(added.error());
         return {};
       }},
  };
}

}  // namespace satchelry::test
