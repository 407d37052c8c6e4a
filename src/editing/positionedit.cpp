#include "editing/positionedit.h"

#include "editing/recordpatch.h"
#include "model/gamesave.h"
#include "model/recordsources.h"

namespace satchelry {
namespace {

std::unexpected<Error> NoChosenItem() {
  return Fail(ErrorCode::kNoSelection,
              "No item is chosen: pick one in the list \"Select item :\" first.");
}

}  // namespace

Result<void> CheckPlaceFree(const ItemTable& table, const std::string& location) {
  if (location == kKeptLocation) return {};
  for (const ItemRow& row : table.rows) {
    if (row.location == location) return Fail(ErrorCode::kRefused, kPlaceTaken);
  }
  return {};
}

Result<RestoredPosition> RestorePosition(FileService& files, const ItemTable& table, int row) {
  if (!IsRow(table, row)) return NoChosenItem();
  RecordSources sources(files, table.state);
  const auto bytes = sources.CopyOf(table.rows[static_cast<std::size_t>(row)]);
  if (!bytes) return std::unexpected(bytes.error());
  const RecordFields fields = ReadRecordFields(*bytes, 0);
  return RestoredPosition{
      .positionByte = *fields.positionByte,
      .container = ContainerOf(*fields.containerCode, *fields.containerWord),
      .place = {*fields.row, *fields.column},
      .size = ItemTypeSize(*fields.typeWord),
  };
}

Result<std::uint8_t> AcceptPosition(FileService& files, ItemTable& table, int row,
                                    GridPlace place, const std::string& location,
                                    Container container) {
  if (!IsRow(table, row)) return NoChosenItem();
  if (auto free = CheckPlaceFree(table, location); !free) return std::unexpected(free.error());
  if (container == Container::kBelt) {
    if (auto known = CheckBeltMoveAllowed(table.state.image); !known) {
      return std::unexpected(known.error());
    }
  }
  const FieldValue values[] = {
      {record::kColumn, place.column},
      {record::kRow, location == kKeptLocation ? place.row : 0},
      {record::kContainerCode, ContainerCode(container)},
  };
  const auto now = PatchRowRecord(files, table, row, values);
  if (!now) return std::unexpected(now.error());
  return *ReadRecordFields(*now, 0).positionByte;
}

Result<std::uint8_t> MoveItem(FileService& files, ItemTable& table, int row, Container container,
                              Cell cell) {
  if (!IsRow(table, row)) return NoChosenItem();
  if (auto inside = CheckInsideGrid(container, cell); !inside) return std::unexpected(inside.error());
  const std::string location = table.rows[static_cast<std::size_t>(row)].location;
  return AcceptPosition(files, table, row,
                        {static_cast<unsigned>(cell.row), static_cast<unsigned>(cell.column)},
                        location, container);
}

CellsByContainer CellsTaken(FileService& files, const ItemTable& table, int exceptRow) {
  CellsByContainer taken;
  RecordSources sources(files, table.state);
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const ItemRow& row = table.rows[i];
    if (static_cast<int>(i) == exceptRow || row.location != kKeptLocation) continue;
    const auto bytes = sources.CopyOf(row);
    if (!bytes) continue;
    const RecordFields fields = ReadRecordFields(*bytes, 0);
    const Container container = ContainerOf(*fields.containerCode, *fields.containerWord);
    taken[static_cast<std::size_t>(container)].push_back(
        {{*fields.row, *fields.column}, ItemTypeSize(*fields.typeWord).value_or(ItemSize{1, 1})});
  }
  return taken;
}

}  // namespace satchelry
