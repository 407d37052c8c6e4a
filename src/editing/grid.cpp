#include "editing/grid.h"

namespace satchelry {

ContainerGrid GridOf(Container container) {
  switch (container) {
    case Container::kInventory: return {10, kGridRows, 298};
    case Container::kStash: return {6, kGridRows, 181};
    case Container::kBelt: return {4, kGridRows, 123};
    case Container::kHoradrimCube: return {3, kGridRows, 94};
  }
  return {10, kGridRows, 298};
}

GridPlace MoveOnPage(GridPlace place, Move move, unsigned lastColumn) {
  switch (move) {
    case Move::kRight:
      if (place.column < lastColumn) ++place.column;
      break;
    case Move::kLeft:
      if (place.column > 0) --place.column;
      break;
    case Move::kUp:
      if (place.row > 0) --place.row;
      break;
    case Move::kDown:
      if (place.row < kGridRows - 1) ++place.row;
      break;
  }
  return place;
}

Cell MoveInAddWindow(Cell cell, Move move) {
  switch (move) {
    case Move::kRight: ++cell.column; break;
    case Move::kLeft: --cell.column; break;
    case Move::kUp: --cell.row; break;
    case Move::kDown: ++cell.row; break;
  }
  return cell;
}

Result<void> CheckInsideGrid(Container container, Cell cell) {
  const ContainerGrid grid = GridOf(container);
  if (cell.row >= 0 && cell.column >= 0 && static_cast<unsigned>(cell.row) < grid.rows &&
      static_cast<unsigned>(cell.column) < grid.columns) {
    return {};
  }
  return Fail(ErrorCode::kRefused,
              "The item's place (column " + std::to_string(cell.column) + ", row " +
                  std::to_string(cell.row) + ") is outside the " + ContainerName(container) +
                  ", which has " + std::to_string(grid.columns) + " columns and " +
                  std::to_string(grid.rows) + " rows: move it inside and try again.");
}

}  // namespace satchelry
