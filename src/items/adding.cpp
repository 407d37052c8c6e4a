/*
 * Turns the records of an item file into rows of a character's table and gives those rows their
 * place. AddItemFromFile reads the file, checks that its records suit the character, converts them
 * or renews their ids where needed, and appends the rows once every check has passed. The new item
 * starts out unplaced. PlaceAddedItem later finds it by its file path and writes the chosen place,
 * while PlaceAtSave works out the record for a row that did not get that step. An item and its
 * socketed items stay next to each other in the table, the item first.
 */
#include "items/adding.h"

#include <algorithm>
#include <random>
#include <set>

#include "editing/position.h"
#include "editing/positionedit.h"
#include "editing/recordpatch.h"
#include "items/itemfile.h"
#include "model/gamesave.h"
#include "model/itemtree.h"
#include "model/laterrecord.h"
#include "model/stashtable.h"

namespace satchelry {
// Cuts the image into records by adding up the lengths of their maps, starting at `records.at`, so
// the maps must be in file order with no gap between records. With a start of 10 and lengths of 40
// and 12, the rows are read at 10 and 50, and the records end at 62.
std::vector<ItemRow> RowsOfItemFile(const ItemFileContent& content, const std::string& path,
                                    long long firstNumber) {
  const ItemFileRecords& records = content.records;
  if (records.maps.empty()) return {};
  std::vector<ItemRow> rows;
  std::size_t at = records.at;
  for (std::size_t k = 0; k < records.maps.size(); ++k) {
    ItemRow row = RecordRow(RowSource::kItemFile, path, content.image, at, records.maps[k], true,
                            firstNumber + static_cast<long long>(k));
    // Holds the item's number, not its index. PlaceAddedItem tells an item from its socketed items
    // by whether this is set.
    if (k > 0) row.parent = firstNumber;
    at += records.maps[k]->length;
    rows.push_back(std::move(row));
  }
  const std::size_t end = records.at + records.length;
  // Deletion erases this many rows after the item, so the count must match the socket rows that
  // follow it.
  rows.front().children = records.maps.size() - 1;
  // The byte right behind the last record, or zero when the records reach the end of the image, as
  // they do in an image built by RecordsForCharacter.
  rows.front().after = end < content.image.size() ? content.image[end] : std::uint8_t{0x00};
  // The records alone name nothing: the Item base is the type's.
  if (!records.bare) rows.front().itemName = content.name;
  return rows;
}

namespace {

// A character file that is no game save holds fixed 27-byte records: a record of another
// length cannot go into it.
Result<void> CheckKindFits(const ItemTable& table, const std::vector<ItemRow>& rows,
                           const std::string& itemFile, std::uint32_t itemVersion) {
  const CharacterState& state = table.state;
  // Without a list offset there is nothing to compare with, and the item passes unchecked.
  if (state.listOffset == 0) return {};
  // Records of 1.07 and later convert into each other; no record of 1.00 to 1.06 fits their
  // lists, nor theirs a list of 1.00 to 1.06.
  const std::uint32_t characterVersion =
      IsLaterVersion(state.saveVersion) ? state.saveVersion : kReadVersion;
  // Zero stands for 1.00 to 1.06 in an item file. Giving it the same number as an older character
  // lets both sides go through one comparison, which asks for the same family of versions and not
  // for the same version.
  const std::uint32_t version = itemVersion == 0 ? kReadVersion : itemVersion;
  if (IsLaterVersion(version) != IsLaterVersion(characterVersion)) {
    const auto named = [](std::uint32_t v) {
      return "version " + std::to_string(v) + " (" + GameVersionsOf(v) + ")";
    };
    return Fail(ErrorCode::kRefused,
                "\"" + itemFile + "\" holds an item of a save of " + named(version) + ", but \"" +
                    state.path + "\" is " +
                    (HasSaveSignature(state.image)
                         ? "a save of " + named(characterVersion)
                         : "no save of the game, and holds records of " + named(kReadVersion)) +
                    "; the records of 1.00 to 1.06 and those of 1.07 and later do not convert "
                    "into each other. Nothing was added.");
  }
  // From here on the character file is no game save, so each record, socketed ones included, must
  // have the fixed length.
  if (HasSaveSignature(state.image)) return {};
  for (const ItemRow& row : rows) {
    if (row.layout->length == record::kRecordSize) continue;
    return Fail(
        ErrorCode::kRefused,
        "\"" + itemFile + "\" holds a record of the kind \"" + row.layout->name + "\" (" +
            std::to_string(row.layout->length) + " bytes), but \"" + state.path +
            "\" is no save of the game and holds only fixed 27-byte records of the kind \"" +
            record::kLayout27.name + "\". Nothing was added.");
  }
  return {};
}

// The item ids the character's items hold, those of rows added and not yet saved included.
std::set<std::uint32_t> IdsInUse(const ItemTable& table) {
  std::set<std::uint32_t> ids;
  for (const ItemRow& row : table.rows) {
    if (row.layout->kind != RecordKind::kLater) continue;
    // Each row is decoded in its own version, since an added row may still be in the version of
    // its file. Simple items have no id to collect.
    const auto decoded = DecodeLaterItem(row.record, row.layout->saveVersion);
    if (decoded && !decoded->item.Simple()) ids.insert(decoded->item.id);
  }
  return ids;
}

// The file's records as the character's version writes them, with fresh ids where asked:
// the rows' bytes, or none where nothing had to change.
Result<std::optional<ItemFileContent>> RecordsForCharacter(const ItemTable& table,
                                                           const ItemFileContent& content,
                                                           const std::string& itemFile,
                                                           const AddOptions& options,
                                                           AddedItem& added) {
  // Gives an empty optional, which is success, when either side is older than 1.07 or nothing had
  // to change; the caller then keeps the rows it built from the file. Otherwise the records are
  // decoded into a tree, changed there, encoded again and read back.
  const std::uint32_t from = content.records.saveVersion;
  const std::uint32_t to = table.state.saveVersion;
  if (!IsLaterVersion(from) || !IsLaterVersion(to)) return std::optional<ItemFileContent>();
  const auto image = std::span<const std::uint8_t>(content.image).subspan(content.records.at);
  auto decoded = DecodeItemTree(image, from);
  if (!decoded) {
    return Fail(ErrorCode::kBadRecord, "\"" + itemFile + "\" holds no item record that reads (" +
                                           decoded.error().Message() + "). Nothing was added.");
  }
  ItemGroup tree = std::move(decoded->tree);
  // Compares encodings, not version numbers: two versions that share an encoding need no
  // conversion, and `converted` stays false.
  if (EncodingOf(from) != EncodingOf(to)) {
    auto converted = ConvertItemTree(tree, from, to, {.dropRealmData = options.dropRealmData});
    if (!converted) {
      const std::string why = "\"" + itemFile + "\" holds an item of " + LaterKindName(from) +
                              " that cannot go into \"" + table.state.path +
                              "\": " + converted.error().why;
      // A code of its own lets the caller offer to try again with `dropRealmData` set, which other
      // refusals would not be helped by.
      if (converted.error().realmOnly) {
        return Fail(ErrorCode::kRealmData,
                    why + ". Without its realm data it can: nothing was added.");
      }
      return Fail(ErrorCode::kRefused, why + ": not added.");
    }
    tree = std::move(converted->tree);
    added.converted = true;
    added.realmDropped = converted->realmDropped;
    added.notes.push_back("The item was converted from " + std::string(LaterKindName(from)) +
                          " to " + LaterKindName(to) + ".");
    if (added.realmDropped) added.notes.push_back("Its realm data was dropped.");
    added.notes.insert(added.notes.end(), converted->notes.begin(), converted->notes.end());
  }
  if (!options.keepId) {
    std::set<std::uint32_t> used = IdsInUse(table);
    std::mt19937 random{std::random_device{}()};
    const auto next = [&]() { return options.newId ? options.newId() : random(); };
    // These point into `tree`, so new ids land in what is encoded below. The socket list must not
    // grow or shrink while they are in use.
    std::vector<LaterItem*> records{&tree.item};
    for (LaterItem& child : tree.sockets) records.push_back(&child);
    for (LaterItem* item : records) {
      if (item->Simple()) continue;  // a simple record has no id
      // Zero and ids in use are drawn again, and each id taken joins `used`, so an item and its
      // socketed items cannot share one. If the source gives 0, 5, 5, 9 and none is in use, the
      // item gets 5 and its first socketed item 9. A source passed in `newId` must in time give an
      // unused value, or the loop does not end.
      std::uint32_t fresh = next();
      while (fresh == 0 || used.contains(fresh)) fresh = next();
      used.insert(fresh);
      item->id = fresh;
      added.newIds = true;
    }
    if (added.newIds) added.notes.push_back("It was given a new item id, unused in the character.");
  }
  if (!added.converted && !added.newIds) return std::optional<ItemFileContent>();
  auto encoded = EncodeItemTree(tree, to);
  if (!encoded) {
    return Fail(ErrorCode::kRefused, "\"" + itemFile +
                                         "\" holds an item that cannot be written "
                                         "into \"" +
                                         table.state.path + "\" (" + encoded.error().Message() +
                                         "). Nothing was added.");
  }
  // Builds content of the same shape as a file that was read, so that RowsOfItemFile can cut it
  // into rows in the same way.
  ItemFileContent made;
  made.image = std::move(*encoded);
  made.records.bare = content.records.bare;
  made.records.saveVersion = to;
  for (std::size_t at = 0; at < made.image.size();) {
    // The encoder gives bytes without maps, so each record is walked to find its length and
    // layout. This also proves that the new bytes can be read before a row is made of them.
    auto walked = WalkLaterRecord(std::span<const std::uint8_t>(made.image).subspan(at), to);
    if (!walked) {
      return Fail(ErrorCode::kBadRecord, "The item of \"" + itemFile +
                                             "\" does not read back as this editor built it, so "
                                             "nothing was added.");
    }
    made.records.maps.push_back(LaterMap(*walked, to));
    at += walked->length;
  }
  made.records.length = made.image.size();
  // The image holds records and no name bytes, so the name's offset is the end and its text is
  // carried over separately.
  made.nameAt = made.image.size();
  made.name = content.name;
  made.fields = ReadRecordFields(made.image, 0, *made.records.maps.front());
  return std::optional<ItemFileContent>(std::move(made));
}

}  // namespace

Result<AddedItem> AddItemFromFile(FileService& files, ItemTable& table, const std::string& itemFile,
                                  const AddOptions& options) {
  auto content = ReadItemFile(files, itemFile);
  if (!content) return std::unexpected(content.error());
  // The bytes Add reads reach the item name's first byte; a bare record tree has no name.
  if (!content->records.bare && content->image.size() < content->nameAt + 1) {
    return Fail(ErrorCode::kBadRecord, "\"" + itemFile + "\" is not an item file: it holds " +
                                           std::to_string(content->image.size()) +
                                           " bytes, too few for an item name.");
  }
  // One more than the count, as ever, and never an ID the table already shows (after a save
  // that followed a delete, the count is below the last ID).
  long long id = table.state.itemCount + 1;
  // With a count of 3 and rows numbered up to 5, `id` starts at 4 and ends at 6.
  for (const ItemRow& shown : table.rows) id = std::max(id, shown.number + 1);
  std::vector<ItemRow> rows = RowsOfItemFile(*content, itemFile, id);
  // Runs on the records as the file holds them, so a mix of the two version families is refused
  // before any conversion is tried.
  if (auto fits = CheckKindFits(table, rows, itemFile, content->records.saveVersion); !fits)
    return std::unexpected(fits.error());
  AddedItem added{};
  added.fileVersion = content->records.saveVersion;
  auto made = RecordsForCharacter(table, *content, itemFile, options, added);
  if (!made) return std::unexpected(made.error());
  if (*made) {
    // The new rows reuse `id`, as the first set did not reach the table. The row's record now
    // differs from the file's, so the item's original bytes and their version are kept beside it;
    // the socketed items' bytes are not part of that copy.
    rows = RowsOfItemFile(**made, itemFile, id);
    const std::size_t at = content->records.at;
    const std::size_t length = content->records.maps.front()->length;
    rows.front().fileRecord =
        FileRecord{Bytes(content->image.begin() + static_cast<std::ptrdiff_t>(at),
                         content->image.begin() + static_cast<std::ptrdiff_t>(at + length)),
                   content->records.saveVersion};
  }
  rows.front().placed = false;
  if (HasPages(table.state.stash)) {
    auto page = ItemPageOf(table.state, options.page);
    if (!page) return std::unexpected(page.error());
    // Socketed items go on the same page as their item. A page that cannot be used returns above,
    // while the table is still unchanged.
    for (ItemRow& row : rows) row.page = *page;
  }
  // Appending the rows as one block keeps socketed items right behind their item, which deletion
  // by `children` depends on.
  table.rows.insert(table.rows.end(), rows.begin(), rows.end());
  // Goes up by one however many socket rows came along, so row numbers can run ahead of the count.
  ++table.state.itemCount;

  // Looks at the fields as read from the file, even after a conversion.
  const auto size = KnownSize(content->fields);
  added.outline = size.value_or(ItemSize{1, 1});
  added.sizeKnown = size.has_value();
  return added;
}

Result<std::uint8_t> PlaceAddedItem(FileService& files, ItemTable& table,
                                    const std::string& itemFile, const Placement& location,
                                    Container container, Cell cell, ItemFileWrite write) {
  if (location.kind == Placement::Kind::kNone) return Fail(ErrorCode::kRefused, kNoLocation);
  const bool kept = location.kind == Placement::Kind::kGrid;
  // The place and belt checks come before the search for the row, so a bad place is reported even
  // if no such row is in the list.
  if (auto free = CheckPlaceFree(table, location); !free) return std::unexpected(free.error());
  if (container == Container::kBelt) {
    if (auto known = CheckBeltMoveAllowed(table.state.image); !known) {
      return std::unexpected(known.error());
    }
  }
  // The row last added from this file, which the window places.
  int added = -1;
  // Keeps going after a match, so when one file was added twice, the later row is the one placed.
  // Socket rows carry the same path and are skipped by their parent.
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const ItemRow& row = table.rows[i];
    if (row.source == RowSource::kItemFile && !row.parent && row.file == itemFile) {
      added = static_cast<int>(i);
    }
  }
  if (added < 0) {
    return Fail(ErrorCode::kNoSelection, "No item added from \"" + itemFile + "\" is in the list.");
  }
  // Outside the Inventory/Stash the place is row 0, column 0.
  const Cell place = kept ? cell : Cell{0, 0};
  // PlaceWrite gives the change as a function, and PatchRowRecord applies it to the row and,
  // depending on `write`, to the file. On an error the function returns before `placed` is set.
  const auto now =
      PatchRowRecord(files, table, added, PlaceWrite(table, added, container, place, kept), write);
  if (!now) return std::unexpected(now.error());
  ItemRow& row = table.rows[static_cast<std::size_t>(added)];
  row.placed = true;
  return PositionValue(ReadRecordFields(*now, 0, *row.layout));
}

// Changes neither the table nor the file; the new record is handed to the caller. `row` must be a
// valid index, since it is not checked here.
Result<Bytes> PlaceAtSave(const ItemTable& table, int row) {
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  const RecordFields fields = FieldsOf(item);
  const Container container = ContainerOf(fields);
  const auto refuse = [&](const std::string& why) {
    return Fail(ErrorCode::kRefused, RowName(item) + " was added from \"" + item.file +
                                         "\" but never placed, and " + why +
                                         " Place it with OK in the add window, or delete it.");
  };
  // Only a grid place can be taken over from the record: it needs a column and a row, and the belt
  // is left out even when both are there.
  if (!IsKept(item) || !fields.column || !fields.row || container == Container::kBelt) {
    return refuse("the place its file holds is in no grid.");
  }
  // Cell takes the row first, then the column.
  const Cell cell{*fields.row, *fields.column};
  // The same PlaceWrite that the add window's OK uses is called directly on the record, so both
  // ways apply one set of rules.
  const auto values = PlaceWrite(table, row, container, cell, true)(item.record, *item.layout);
  if (!values) return refuse("the place its file holds cannot be taken: " + values.error().message);
  // Records of 1.07 and later need their save version to be written; the others take the values at
  // fixed fields.
  auto record = item.layout->kind == RecordKind::kLater
                    ? WithLaterValues(item.record, item.layout->saveVersion, *values)
                    : WithFieldValues(item.record, *values);
  if (!record) return refuse(record.error().message);
  return record;
}

}  // namespace satchelry
