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

std::uint8_t PositionValue(const RecordFields& fields) {
  if (fields.positionByte) return *fields.positionByte;
  return static_cast<std::uint8_t>(64 * fields.row.value_or(0) + 2 * fields.column.value_or(0));
}

Result<RestoredPosition> RestorePosition(FileService& files, const ItemTable& table, int row) {
  if (!IsRow(table, row)) return NoChosenItem();
  RecordSources sources(files, table.state);
  const auto fields = sources.FieldsOf(table.rows[static_cast<std::size_t>(row)]);
  if (!fields) return std::unexpected(fields.error());
  const auto index = TypeIndexOf(*fields);
  return RestoredPosition{
      .positionByte = PositionValue(*fields),
      .container = ContainerOf(*fields),
      .place = {fields->row.value_or(0), fields->column.value_or(0)},
      .size = index ? ItemSizeAt(*index) : std::nullopt,
  };
}

Result<std::uint8_t> AcceptPosition(FileService& files, ItemTable& table, int row,
                                    GridPlace place, const std::string& location,
                                    Container container) {
  if (!IsRow(table, row)) return NoChosenItem();
  if (auto free = CheckPlaceFree(table, location); !free) return std::unexpected(free.error());
  if (auto alone = CheckNotInASocket(table.rows[static_cast<std::size_t>(row)]); !alone) {
    return std::unexpected(alone.error());
  }
  const bool kept = location == kKeptLocation;
  if (container == Container::kBelt) {
    if (auto known = CheckBeltMoveAllowed(table.state.image); !known) {
      return std::unexpected(known.error());
    }
  }
  const Cell cell{kept ? static_cast<int>(place.row) : 0, static_cast<int>(place.column)};
  const auto now = PatchRowRecord(files, table, row, PlaceWrite(files, table, row, container, cell, kept));
  if (!now) return std::unexpected(now.error());
  return PositionValue(ReadRecordFields(*now, 0, LayoutOf(*now, true)));
}

RecordWrite PlaceWrite(FileService& files, const ItemTable& table, int self, Container container,
                       Cell cell, bool checkFits) {
  return [&files, &table, self, container, cell, checkFits](
             std::span<const std::uint8_t> record,
             const RecordLayout& layout) -> Result<std::vector<FieldValue>> {
    if (checkFits) {
      if (auto fits = CheckPlaceFits(files, table, self, container, cell, record, layout); !fits) {
        return std::unexpected(fits.error());
      }
    }
    const auto code = ContainerCode(layout, container);
    if (!code) {
      return Fail(ErrorCode::kRefused, "This item cannot go into the " + ContainerName(container) +
                                           ": its record has no such place.");
    }
    return std::vector<FieldValue>{{layout.column, static_cast<std::uint64_t>(cell.column)},
                                   {layout.row, static_cast<std::uint64_t>(cell.row)},
                                   {layout.containerCode, *code}};
  };
}

Result<void> CheckPlaceFits(FileService& files, const ItemTable& table, int self,
                            Container container, Cell cell, std::span<const std::uint8_t> record,
                            const RecordLayout& layout) {
  const ItemSize size = OutlineSize(ReadRecordFields(record, 0, layout));
  if (auto inside = CheckInsideGrid(container, cell, size); !inside) return inside;
  const auto others = CellsTaken(files, table, self)[static_cast<std::size_t>(container)];
  return CheckCellsFree(others, container, cell, size);
}

Result<std::uint8_t> MoveItem(FileService& files, ItemTable& table, int row, Container container,
                              Cell cell) {
  if (!IsRow(table, row)) return NoChosenItem();
  if (cell.row < 0 || cell.column < 0) {
    return std::unexpected(CheckInsideGrid(container, cell, {1, 1}).error());
  }
  const std::string location = table.rows[static_cast<std::size_t>(row)].location;
  return AcceptPosition(files, table, row,
                        {static_cast<unsigned>(cell.row), static_cast<unsigned>(cell.column)},
                        location, container);
}

ItemSize OutlineSize(const RecordFields& fields) {
  const auto index = TypeIndexOf(fields);
  return (index ? ItemSizeAt(*index) : std::nullopt).value_or(ItemSize{1, 1});
}

CellsByContainer CellsTaken(RecordSources& sources, const ItemTable& table, int exceptRow) {
  CellsByContainer taken;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const ItemRow& row = table.rows[i];
    if (static_cast<int>(i) == exceptRow || row.location != kKeptLocation) continue;
    const auto fields = sources.FieldsOf(row);
    if (!fields || !fields->column || !fields->row) continue;
    taken[static_cast<std::size_t>(ContainerOf(*fields))].push_back(
        {{*fields->row, *fields->column}, OutlineSize(*fields), row.id, row.base});
  }
  return taken;
}

CellsByContainer CellsTaken(FileService& files, const ItemTable& table, int exceptRow) {
  RecordSources sources(files, table.state);
  return CellsTaken(sources, table, exceptRow);
}

Result<void> CheckCellsFree(const std::vector<TakenCells>& others, Container container, Cell cell,
                            ItemSize size) {
  const auto overlaps = [](int a, unsigned aLength, unsigned b, unsigned bLength) {
    return a < static_cast<int>(b + bLength) && static_cast<int>(b) < a + static_cast<int>(aLength);
  };
  for (const TakenCells& other : others) {
    if (overlaps(cell.column, size.width, other.place.column, other.size.width) &&
        overlaps(cell.row, size.height, other.place.row, other.size.height)) {
      return Fail(ErrorCode::kRefused,
                  "Item " + other.id + " (" + other.base + ") already lies in the " +
                      ContainerName(container) + " where this item would go: choose a place "
                      "whose cells are free and try again.");
    }
  }
  return {};
}

}  // namespace satchelry
