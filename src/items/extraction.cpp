#include "items/extraction.h"

#include "items/itemfile.h"
#include "model/gamesave.h"
#include "model/nametables.h"

namespace satchelry {
namespace {

// An item file written over the character, or over a file a row reads its record from, would
// destroy what the table shows.
Result<void> CheckNotASource(FileService& files, const ItemTable& table,
                             const std::string& destination) {
  const auto refuse = [&](const std::string& what) {
    return Fail(ErrorCode::kRefused, "\"" + destination + "\" is " + what +
                                         "; choose another destination for the item file.");
  };
  if (files.SameFile(destination, table.state.path)) return refuse("the character file itself");
  for (const ItemRow& row : table.rows) {
    if (row.source == RowSource::kItemFile && files.SameFile(destination, row.file)) {
      return refuse("the item file that item " + TextsOf(row).id + " is read from");
    }
  }
  return {};
}

}  // namespace

Result<void> CheckExtractable(const ItemTable& table, int row) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  if (auto alone = CheckNotInASocket(table, item); !alone) return alone;
  if (!IsKept(item)) {
    return Fail(ErrorCode::kRefused,
                "You MAY not extract items who are not stored in the inventory/stash !! (will be "
                "fixed in next version). If you want to extract this item, copy it in your "
                "inventory first");
  }
  return {};
}

Result<void> ExtractItem(FileService& files, const ItemTable& table, int row,
                         const std::string& destination, const std::string& itemName,
                         Replace replace, ItemFileFormat format) {
  if (auto allowed = CheckExtractable(table, row); !allowed) return allowed;
  if (auto named = CheckItemName(itemName); !named) return named;
  if (auto elsewhere = CheckNotASource(files, table, destination); !elsewhere) return elsewhere;
  if (replace == Replace::kNo && files.Exists(destination)) {
    return Fail(ErrorCode::kDestinationExists, "\"" + destination + "\" already exists.");
  }
  const auto copy = GroupCopy(table, row);
  if (!copy) return std::unexpected(copy.error());
  // An item of a save of 1.07 and later is kept with the version its bits are read in, or as
  // its records alone.
  const std::uint32_t version = table.rows[static_cast<std::size_t>(row)].layout->saveVersion;
  auto image = IsLaterVersion(version) && format == ItemFileFormat::kBare
                   ? Result<Bytes>(Bytes(copy->begin(), copy->end() - 1))
                   : ItemFileImage(*copy, itemName, version);
  if (!image) return std::unexpected(image.error());
  // A new destination is made without replacing: of two extractions to one new name, one wins
  // and the other is told the file exists. One replaced is locked from before its old version
  // is kept until the new one is in place.
  return replace == Replace::kNo ? files.CreateAtomically(destination, *image)
                                 : files.ReplaceOrCreate(destination, *image);
}

}  // namespace satchelry
