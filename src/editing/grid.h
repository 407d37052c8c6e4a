#pragma once

// The container grids and how a place moves in them.

#include <string>

#include "editing/position.h"
#include "model/error.h"

namespace satchelry {

inline constexpr unsigned kGridRows = 4;

struct ContainerGrid {
  unsigned columns;
  unsigned rows;
  int pictureWidth;  // pixels of the grid picture shown for it
};
ContainerGrid GridOf(Container container);

enum class Move { kUp, kDown, kLeft, kRight };

// The position page's movement: one cell, stopping at row 0 and 3, at column 0, and at
// `lastColumn` on the right (a place restored past it can still move left).
GridPlace MoveOnPage(GridPlace place, Move move, unsigned lastColumn);

// A cell of the add window, which does not stop at the edges, so it can lie outside.
struct Cell {
  int row;
  int column;
  bool operator==(const Cell&) const = default;
};
Cell MoveInAddWindow(Cell cell, Move move);

// Refuses a top-left cell that lies outside the container's grid.
[[nodiscard]] Result<void> CheckInsideGrid(Container container, Cell cell);

}  // namespace satchelry
