/*
 * Checks and writes an item's place: the column, row and container code in its record.
 * MoveItemToPage leads to MoveItem, and that to AcceptPosition, where the refusals that need no
 * record bytes come first; PatchRowRecord is then given the function PlaceWrite builds, which
 * checks the grid and returns the fields to write. CheckMoveTo goes through the same checks in the
 * same order but drops the fields, so a preview and a real move agree. The cells other items take
 * are worked out anew from the table's rows at each check.
 */
#include "editing/positionedit.h"

#include <algorithm>
#include <set>

#include "editing/recordpatch.h"
#include "model/gamesave.h"
#include "model/gametables.h"
#include "model/opencharacter.h"
#include "model/stashtable.h"

namespace satchelry {
namespace {

std::unexpected<Error> NoChosenItem(const ItemTable& table) {
  // With no character open the list holds nothing to pick.
  if (table.state.listOffset == 0 && table.rows.empty()) {
    return Fail(ErrorCode::kNoSelection,
                "No character is open: open one with File > \"Open "
                "character\" first.");
  }
  return Fail(ErrorCode::kNoSelection,
              "No item is chosen: pick one in the list \"Select item :\" first.");
}

}  // namespace

Result<void> CheckPlaceFree(const ItemTable& table, const Placement& placement) {
  if (placement.kind != Placement::Kind::kBody) return {};
  // Without this return an empty slot would equal the empty slot of a worn row whose byte names
  // none, and the place would be refused as taken.
  if (!placement.slot) return {};
  for (const ItemRow& row : table.rows) {
    const ItemPlace place = PlaceOf(row);
    if (place.kind == ItemPlace::Kind::kWorn && place.slot == placement.slot) {
      return Fail(ErrorCode::kRefused, kPlaceTaken);
    }
  }
  return {};
}

// A record that has the byte gives it unchanged, its lowest bit included. Otherwise it is
// computed: row 2, column 3 gives 64 x 2 + 2 x 3 = 134. The cast keeps the low eight bits.
std::uint8_t PositionValue(const RecordFields& fields) {
  if (fields.positionByte) return *fields.positionByte;
  return static_cast<std::uint8_t>(64 * fields.row.value_or(0) + 2 * fields.column.value_or(0));
}

Result<RestoredPosition> RestorePosition(const ItemTable& table, int row) {
  if (!IsRow(table, row)) return NoChosenItem(table);
  const RecordFields fields = FieldsOf(table.rows[static_cast<std::size_t>(row)]);
  return RestoredPosition{
      .positionByte = PositionValue(fields),
      .container = ContainerOf(fields),
      .place = {fields.row.value_or(0), fields.column.value_or(0)},
      .size = KnownSize(fields),
  };
}

// Success also proves that `row` is a valid index: AcceptPosition and MoveItemToPage use it
// afterwards without a check of their own. The socket test comes first, so an item in a socket is
// refused for that reason and not as worn.
Result<void> CheckMovable(const ItemTable& table, int row) {
  if (!IsRow(table, row)) return NoChosenItem(table);
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  if (auto alone = CheckNotInASocket(table, item); !alone) return alone;
  if (table.state.stash == StashKind::kAtma) {
    return Fail(ErrorCode::kRefused,
                std::string("\"") + table.state.path + "\" is " + StashKindName(table.state.stash) +
                    ", which keeps its items in one list and no grid: an item there keeps its "
                    "place. Nothing was written.");
  }
  if (!IsKept(item)) {
    return Fail(ErrorCode::kRefused,
                RowName(item) + " is worn (" + TextsOf(item).location +
                    "): only items kept in the "
                    "Inventory/Stash or the potion belt are moved. Nothing was written.");
  }
  return {};
}

namespace {

// What Accept refuses before it looks at the place: an item that is not moved, a body location
// taken, the Belt of a game save.
Result<void> CheckAcceptable(const ItemTable& table, int row, const Placement& location,
                             Container container) {
  if (auto movable = CheckMovable(table, row); !movable) return movable;
  if (table.state.stash != StashKind::kNone && container != Container::kStash) {
    return Fail(ErrorCode::kRefused, std::string("A page of ") + StashKindName(table.state.stash) +
                                         " is a Stash: its items go nowhere else. Nothing was "
                                         "written.");
  }
  if (auto free = CheckPlaceFree(table, location); !free) return free;
  if (container == Container::kBelt) return CheckBeltMoveAllowed(table.state.image);
  return {};
}

// What `move` refuses before Accept's checks: an item that is not moved, a cell before the
// grid's first row or column.
Result<void> CheckMoveCell(const ItemTable& table, int row, Container container, Cell cell) {
  if (auto movable = CheckMovable(table, row); !movable) return movable;
  if (auto cube = CheckNotACubeIntoTheCube(table, row, container); !cube) return cube;
  // A negative coordinate lies outside a grid of whatever size, so a one-cell item is enough to
  // ask about. It is caught here, before PlaceWrite turns the coordinates into unsigned numbers,
  // where -1 would become a huge value.
  if (cell.row < 0 || cell.column < 0) return CheckInsideGrid(container, cell, {1, 1});  // any grid
  return {};
}

// The items the character's file holds that the table no longer shows: deleted, not saved.
// A write into the file at once must not put a row on their cells.
Result<void> CheckDeletedCellsFree(const ItemTable& table, int self, Container container, Cell cell,
                                   ItemSize size) {
  // A row from another source, or no row at all (`self` of -1), is not written into the
  // character's file at once, so deleted items there are not in its way.
  if (!IsRow(table, self) ||
      table.rows[static_cast<std::size_t>(self)].source != RowSource::kCharacter)
    return {};
  // An item is matched by its offset: one in `inFile` at an offset no character row has counts as
  // deleted. Rows of other sources are left out, so an equal offset of theirs cannot hide it.
  std::set<std::size_t> shown;
  for (const ItemRow& row : table.rows) {
    if (row.source == RowSource::kCharacter) shown.insert(row.offset);
  }
  ItemTable deleted;  // the rows alone: the cells they take
  for (const ItemRow& row : table.inFile) {
    if (!shown.contains(row.offset)) deleted.rows.push_back(row);
  }
  if (deleted.rows.empty()) return {};
  const CellsByContainer deletedCells = CellsTaken(deleted, -1);
  for (const TakenCells& deleted : deletedCells[static_cast<std::size_t>(container)]) {
    if (!CheckCellsFree({deleted}, container, cell, size)) {
      return Fail(ErrorCode::kRefused,
                  "Save the character first: item " + deleted.id +
                      " was deleted from the table but is still in the file at these cells.");
    }
  }
  return {};
}

}  // namespace

Result<std::uint8_t> AcceptPosition(FileService& files, ItemTable& table, int row, Cell place,
                                    const Placement& location, Container container,
                                    ItemFileWrite itemFile) {
  if (auto acceptable = CheckAcceptable(table, row, location, container); !acceptable) {
    return std::unexpected(acceptable.error());
  }
  const bool kept = location.kind == Placement::Kind::kGrid;
  const Cell cell{kept ? place.row : 0, place.column};
  const auto now =
      PatchRowRecord(files, table, row, PlaceWrite(table, row, container, cell, kept), itemFile);
  if (!now) return std::unexpected(now.error());
  ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  item.placed = true;  // the player chose its place: the save keeps it
  // Read back from the bytes just written rather than computed from `cell`, so bits the move did
  // not touch, such as the lowest of the position byte, are in the result.
  return PositionValue(ReadRecordFields(*now, 0, *item.layout));
}

Result<void> CheckNotACubeIntoTheCube(const ItemTable& table, int row, Container container) {
  if (container != Container::kHoradrimCube || !IsRow(table, row) ||
      TypeIndexOf(FieldsOf(table.rows[static_cast<std::size_t>(row)])) != kHoradricCubeIndex)
    return {};
  return Fail(ErrorCode::kRefused,
              "A Horadric cube cannot be put into a Horadric cube. Nothing was written.");
}

bool OwnsHoradricCube(const ItemTable& table) {
  return std::any_of(table.rows.begin(), table.rows.end(), [](const ItemRow& row) {
    return !row.parent && TypeIndexOf(FieldsOf(row)) == kHoradricCubeIndex;
  });
}

// Returns a function that runs its checks when it is called, on the record it is handed, not when
// it is built. It keeps a reference to `table`, which must outlive it; the other values are
// copied. A refusal yields no fields at all.
RecordWrite PlaceWrite(const ItemTable& table, int self, Container container, Cell cell,
                       bool checkFits) {
  const bool byBits = IsRow(table, self) && table.rows[static_cast<std::size_t>(self)].byBits;
  return [&table, self, container, cell, checkFits, byBits](
             std::span<const std::uint8_t> record,
             const RecordLayout& layout) -> Result<std::vector<FieldValue>> {
    if (auto cube = CheckNotACubeIntoTheCube(table, self, container); !cube)
      return std::unexpected(cube.error());
    if (checkFits) {
      if (auto fits = CheckPlaceFits(table, self, container, cell, record, layout); !fits) {
        return std::unexpected(fits.error());
      }
    }
    if (container == Container::kHoradrimCube) {
      if (auto owned = CheckCubeMoveAllowed(table.state.image, OwnsHoradricCube(table)); !owned) {
        return std::unexpected(owned.error());
      }
    }
    const auto code = ContainerCode(layout, container);
    if (!code) {
      return Fail(ErrorCode::kRefused, "This item cannot go into the " + ContainerName(container) +
                                           ": its record has no such place.");
    }
    std::vector<FieldValue> values{{layout.column, static_cast<std::uint64_t>(cell.column)},
                                   {layout.row, static_cast<std::uint64_t>(cell.row)},
                                   {layout.containerCode, *code}};
    // An item put in a grid is a stored item: not worn, not in the belt, not in a socket.
    if (byBits && container != Container::kBelt) {
      // A width of 0 marks a field this layout does not have, so there is nothing to clear. A move
      // to the Belt skips the loop and leaves these fields as they are.
      for (const BitField field : layout.storedClear) {
        if (field.width != 0) values.push_back({field, 0});
      }
    }
    return values;
  };
}

// The size comes from `record`, not from the row, so the test also works for an item that has no
// row yet (`self` of -1). The first refusal is the one returned.
Result<void> CheckPlaceFits(const ItemTable& table, int self, Container container, Cell cell,
                            std::span<const std::uint8_t> record, const RecordLayout& layout) {
  const ItemSize size = OutlineSize(ReadRecordFields(record, 0, layout));
  if (auto inside = CheckInsideGrid(container, cell, size, StashOf(table.state)); !inside)
    return inside;
  // The row itself is left out, so an item may move onto cells it covers now: one two columns wide
  // at column 3 can go to column 4.
  const auto others = CellsTaken(table, self)[static_cast<std::size_t>(container)];
  if (auto free = CheckCellsFree(others, container, cell, size); !free) return free;
  return CheckDeletedCellsFree(table, self, container, cell, size);
}

Result<std::uint8_t> MoveItem(FileService& files, ItemTable& table, int row, Container container,
                              Cell cell, ItemFileWrite itemFile) {
  if (auto allowed = CheckMoveCell(table, row, container, cell); !allowed)
    return std::unexpected(allowed.error());
  return AcceptPosition(files, table, row, cell, Placement::Grid(), container, itemFile);
}

Result<std::uint8_t> MoveItemToPage(FileService& files, ItemTable& table, int row, std::size_t page,
                                    Cell cell) {
  // Must come before the lines below, which use `row` as an index: a negative one would otherwise
  // turn into a huge number.
  if (auto movable = CheckMovable(table, row); !movable) return std::unexpected(movable.error());
  auto checked = ItemPageOf(table.state, page);
  if (!checked) return std::unexpected(checked.error());
  // The row and the rows of the items in its sockets take the page; back as they were if the
  // move is refused.
  const auto first = static_cast<std::size_t>(row);
  // Relies on the rows of socketed items following their holder directly: for a holder at 4, with
  // a parent set on rows 5 and 6 but not on 7, `last` ends as 7, one past the group.
  std::size_t last = first + 1;
  while (last < table.rows.size() && table.rows[last].parent) ++last;
  std::vector<std::optional<std::size_t>> was;
  for (std::size_t i = first; i < last; ++i) {
    was.push_back(table.rows[i].page);
    table.rows[i].page = *checked;
  }
  // The page is set before this call because CellsTaken compares the other rows with the page of
  // the row being moved; with the old page it would test the wrong grid.
  auto moved = MoveItem(files, table, row, Container::kStash, cell);
  if (!moved) {
    for (std::size_t i = first; i < last; ++i) table.rows[i].page = was[i - first];
  }
  return moved;
}

std::optional<ItemSize> KnownSize(const RecordFields& fields) {
  // From 1.07 on the game's table of every code, the expansion's included.
  if (fields.layout->kind == RecordKind::kLater) {
    const ItemCode* item = ItemOfCode(fields.layout->code.data(), fields.layout->saveVersion);
    return item != nullptr ? std::optional(ItemSize{item->height, item->width}) : std::nullopt;
  }
  const auto index = TypeIndexOf(fields);
  return index ? ItemSizeAt(*index) : std::nullopt;
}

ItemSize OutlineSize(const RecordFields& fields) {
  return KnownSize(fields).value_or(ItemSize{1, 1});
}

// The result is indexed by the numeric value of Container, so the four lists follow the order of
// that enum; a fifth container would need a longer array.
CellsByContainer CellsTaken(const ItemTable& table, int exceptRow) {
  CellsByContainer taken;
  // In a stash of pages, only the items of the same page share its grid.
  constexpr std::size_t kAnyPage = static_cast<std::size_t>(-1);
  const std::size_t page =
      IsRow(table, exceptRow)
          ? table.rows[static_cast<std::size_t>(exceptRow)].page.value_or(kAnyPage)
          : kAnyPage;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const ItemRow& row = table.rows[i];
    if (static_cast<int>(i) == exceptRow) continue;
    // A row without a page counts as on the same page. With `page` 2, a row on page 1 is skipped,
    // while one on page 2 or with none is kept.
    if (page != kAnyPage && row.page.value_or(page) != page) continue;
    const ItemPlace place = PlaceOf(row);
    if (place.kind != ItemPlace::Kind::kGrid) continue;
    taken[static_cast<std::size_t>(place.container)].push_back(
        {place.cell, OutlineSize(FieldsOf(row)), std::to_string(row.number), TextsOf(row).base});
  }
  return taken;
}

Result<void> CheckCellsFree(const std::vector<TakenCells>& others, Container container, Cell cell,
                            ItemSize size) {
  // Tests two half-open spans: a start of 2 with length 2 does not meet a start of 4, since 4 < 4
  // is false, but meets a start of 3. The casts to int keep a negative `a` from being compared as
  // a huge unsigned number.
  const auto overlaps = [](int a, unsigned aLength, unsigned b, unsigned bLength) {
    return a < static_cast<int>(b + bLength) && static_cast<int>(b) < a + static_cast<int>(aLength);
  };
  for (const TakenCells& other : others) {
    if (overlaps(cell.column, size.width, other.place.column, other.size.width) &&
        overlaps(cell.row, size.height, other.place.row, other.size.height)) {
      return Fail(ErrorCode::kRefused, "Item " + other.id + " (" + other.base +
                                           ") already lies in the " + ContainerName(container) +
                                           " where this item would go: choose a place "
                                           "whose cells are free and try again.");
    }
  }
  return {};
}

// Mirrors MoveItem followed by AcceptPosition, so a check added there outside the shared helpers
// must be added here too.
Result<void> CheckMoveTo(const ItemTable& table, int row, Container container, Cell cell) {
  if (auto allowed = CheckMoveCell(table, row, container, cell); !allowed) return allowed;
  if (auto acceptable = CheckAcceptable(table, row, Placement::Grid(), container); !acceptable)
    return acceptable;
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  auto values = PlaceWrite(table, row, container, cell, true)(item.record, *item.layout);
  if (!values) return std::unexpected(values.error());
  return {};
}

}  // namespace satchelry
