/*
 * Holds the sizes of the container grids and the rules for keeping an item inside them. StashOf
 * derives the Stash's size from the open character, GridOf turns a container and that size into a
 * grid, and the move and the check both measure against GridOf's answer. A caller that leaves the
 * Stash size out gets the 6 x 4 default, so it should pass StashOf's result for an open character.
 * The PlugY size is one setting shared by the whole program.
 */
#include "editing/grid.h"

#include "model/gamesave.h"
#include "model/latersave.h"

namespace satchelry {

namespace {
// The one copy of the setting, returned by reference so that UsePlugyGrid can assign to it. It
// starts as the big stash of 10 x 10.
StashSize& PlugyGridInUse() {
  static StashSize grid = kPlugyBigStash;
  return grid;
}
}  // namespace

void UsePlugyGrid(StashSize grid) { PlugyGridInUse() = grid; }
StashSize PlugyGrid() { return PlugyGridInUse(); }

StashSize StashOf(const CharacterState& state) {
  // PlugY stashes are settled first, since their size follows the player's setting and neither the
  // expansion flag nor the save's version.
  if (state.stash == StashKind::kPlugyShared || state.stash == StashKind::kPlugyPersonal)
    return PlugyGrid();
  // An empty StashSize is the 6 x 4 default, given to a character without the expansion or in an
  // earlier save.
  if (!state.expansion || !IsLaterVersion(state.saveVersion)) return {};
  return state.saveVersion >= kVersionRemaster ? StashSize{10, 10} : StashSize{6, 8};
}

ContainerGrid GridOf(Container container, StashSize stash) {
  switch (container) {
    case Container::kInventory:
      return {10, kGridRows, 298};
    case Container::kStash:
      // The picture's width is that of the Stash of 6 columns.
      return {stash.columns, stash.rows, 181};
    case Container::kBelt:
      return {4, kGridRows, 123};
    case Container::kHoradrimCube:
      return {3, kGridRows, 94};
  }
  return {10, kGridRows, 298};
}

Cell MoveWithinGrid(Cell cell, Move move, Container container, ItemSize size, StashSize stash) {
  const ContainerGrid grid = GridOf(container, stash);
  // Made signed so that a negative place compares as a negative number; against an unsigned size
  // it would wrap to a huge one.
  const auto width = static_cast<int>(size.width), height = static_cast<int>(size.height);
  switch (move) {
    case Move::kRight:
      // The step is taken only if the far edge stays inside. In the 10 columns of the Inventory,
      // an item 2 wide moves from column 7 to 8 (7 + 2 < 10) and stops there (8 + 2 is not below
      // 10).
      if (cell.column + width < static_cast<int>(grid.columns)) ++cell.column;
      break;
    case Move::kLeft:
      if (cell.column > 0) --cell.column;
      break;
    case Move::kUp:
      if (cell.row > 0) --cell.row;
      break;
    case Move::kDown:
      if (cell.row + height < static_cast<int>(grid.rows)) ++cell.row;
      break;
  }
  return cell;
}

Result<void> CheckInsideGrid(Container container, Cell cell, ItemSize size, StashSize stash) {
  const ContainerGrid grid = GridOf(container, stash);
  const std::string where = " of the " + ContainerName(container) + ", which has " +
                            std::to_string(grid.columns) + " columns and " +
                            std::to_string(grid.rows) + " rows: move it inside and try again.";
  // Tests the top-left cell alone. The test of the far edge cannot replace it: a 1-wide item at
  // column -1 ends at 0, which is within any grid.
  if (cell.row < 0 || cell.column < 0 || cell.row >= static_cast<int>(grid.rows) ||
      cell.column >= static_cast<int>(grid.columns)) {
    return Fail(ErrorCode::kRefused,
                "The item's place (column " + std::to_string(cell.column) + ", row " +
                    std::to_string(cell.row) + ") is outside the " + ContainerName(container) +
                    ", which has " + std::to_string(grid.columns) + " columns and " +
                    std::to_string(grid.rows) + " rows: move it inside and try again.");
  }
  // Ending exactly on the edge is allowed: in 4 rows, an item 3 high fits at row 1 (1 + 3 = 4) and
  // is refused at row 2 (5).
  if (cell.column + static_cast<int>(size.width) > static_cast<int>(grid.columns) ||
      cell.row + static_cast<int>(size.height) > static_cast<int>(grid.rows)) {
    return Fail(ErrorCode::kRefused,
                "The item, " + std::to_string(size.width) + (size.width == 1 ? " cell" : " cells") +
                    " wide and " + std::to_string(size.height) + " high, does not fit at column " +
                    std::to_string(cell.column) + ", row " + std::to_string(cell.row) + where);
  }
  return {};
}

}  // namespace satchelry
