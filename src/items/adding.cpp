#include "items/adding.h"

#include <algorithm>

#include "editing/position.h"
#include "editing/positionedit.h"
#include "editing/recordpatch.h"
#include "items/itemfile.h"
#include "model/gamesave.h"

namespace satchelry {
std::vector<ItemRow> RowsOfItemFile(const ItemFileContent& content, const std::string& path,
                                    long long firstNumber) {
  const ItemFileRecords& records = content.records;
  if (records.maps.empty()) return {};
  std::vector<ItemRow> rows;
  std::size_t at = records.at;
  for (std::size_t k = 0; k < records.maps.size(); ++k) {
    ItemRow row = RecordRow(RowSource::kItemFile, path, content.image, at, records.maps[k], true,
                            firstNumber + static_cast<long long>(k));
    if (k > 0) row.parent = firstNumber;
    at += records.maps[k]->length;
    rows.push_back(std::move(row));
  }
  const std::size_t end = records.at + records.length;
  rows.front().children = records.maps.size() - 1;
  rows.front().after = end < content.image.size() ? content.image[end] : std::uint8_t{0x00};
  rows.front().itemName = content.name;
  return rows;
}

namespace {

// A character file that is no game save holds fixed 27-byte records: a record of another
// length cannot go into it.
Result<void> CheckKindFits(const ItemTable& table, const std::vector<ItemRow>& rows,
                           const std::string& itemFile, std::uint32_t itemVersion) {
  const CharacterState& state = table.state;
  if (state.listOffset == 0) return {};
  // An item goes only into a save of its own version: records of 1.07 and later have fields
  // and lengths of their own, and no record of 1.00 to 1.06 fits their lists.
  const std::uint32_t characterVersion =
      IsLaterVersion(state.saveVersion) ? state.saveVersion : kReadVersion;
  const std::uint32_t version = itemVersion == 0 ? kReadVersion : itemVersion;
  if (version != characterVersion) {
    const auto named = [](std::uint32_t v) {
      return "version " + std::to_string(v) + " (" + GameVersionsOf(v) + ")";
    };
    return Fail(ErrorCode::kRefused,
                "\"" + itemFile + "\" holds an item of a save of " + named(version) + ", but \"" +
                    state.path + "\" is " +
                    (HasSaveSignature(state.image)
                         ? "a save of " + named(characterVersion)
                         : "no save of the game, and holds records of " + named(kReadVersion)) +
                    "; an item goes only into a save of its own version. Nothing was added.");
  }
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

}  // namespace

Result<AddedItem> AddItemFromFile(FileService& files, ItemTable& table,
                                  const std::string& itemFile) {
  auto content = ReadItemFile(files, itemFile);
  if (!content) return std::unexpected(content.error());
  // The bytes Add reads reach the item name's first byte.
  if (content->image.size() < content->nameAt + 1) {
    return Fail(ErrorCode::kBadRecord, "\"" + itemFile + "\" is not an item file: it holds " +
                                           std::to_string(content->image.size()) +
                                           " bytes, too few for an item name.");
  }
  // One more than the count, as ever, and never an ID the table already shows (after a save
  // that followed a delete, the count is below the last ID).
  long long id = table.state.itemCount + 1;
  for (const ItemRow& shown : table.rows) id = std::max(id, shown.number + 1);
  std::vector<ItemRow> rows = RowsOfItemFile(*content, itemFile, id);
  if (auto fits = CheckKindFits(table, rows, itemFile, content->records.saveVersion); !fits)
    return std::unexpected(fits.error());
  rows.front().placed = false;
  table.rows.insert(table.rows.end(), rows.begin(), rows.end());
  ++table.state.itemCount;

  const auto size = KnownSize(content->fields);
  return AddedItem{size.value_or(ItemSize{1, 1}), size.has_value()};
}

Result<std::uint8_t> PlaceAddedItem(FileService& files, ItemTable& table,
                                    const std::string& itemFile, const Placement& location,
                                    Container container, Cell cell, ItemFileWrite write) {
  if (location.kind == Placement::Kind::kNone) return Fail(ErrorCode::kRefused, kNoLocation);
  const bool kept = location.kind == Placement::Kind::kGrid;
  if (auto free = CheckPlaceFree(table, location); !free) return std::unexpected(free.error());
  if (container == Container::kBelt) {
    if (auto known = CheckBeltMoveAllowed(table.state.image); !known) {
      return std::unexpected(known.error());
    }
  }
  // The row last added from this file, which the window places.
  int added = -1;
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
  const auto now =
      PatchRowRecord(files, table, added, PlaceWrite(table, added, container, place, kept), write);
  if (!now) return std::unexpected(now.error());
  ItemRow& row = table.rows[static_cast<std::size_t>(added)];
  row.placed = true;
  return PositionValue(ReadRecordFields(*now, 0, *row.layout));
}

Result<Bytes> PlaceAtSave(const ItemTable& table, int row) {
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  const RecordFields fields = FieldsOf(item);
  const Container container = ContainerOf(fields);
  const auto refuse = [&](const std::string& why) {
    return Fail(ErrorCode::kRefused, RowName(item) + " was added from \"" + item.file +
                                         "\" but never placed, and " + why +
                                         " Place it with OK in the add window, or delete it.");
  };
  if (!IsKept(item) || !fields.column || !fields.row || container == Container::kBelt) {
    return refuse("the place its file holds is in no grid.");
  }
  const Cell cell{*fields.row, *fields.column};
  const auto values = PlaceWrite(table, row, container, cell, true)(item.record, *item.layout);
  if (!values) return refuse("the place its file holds cannot be taken: " + values.error().message);
  auto record = item.layout->kind == RecordKind::kLater
                    ? WithLaterValues(item.record, item.layout->saveVersion, *values)
                    : WithFieldValues(item.record, *values);
  if (!record) return refuse(record.error().message);
  return record;
}

}  // namespace satchelry
