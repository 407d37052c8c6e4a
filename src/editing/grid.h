#pragma once

// The container grids and how an item's place moves in them.

#include <string>

#include "editing/position.h"
#include "model/error.h"
#include "model/nametables.h"

namespace satchelry {

inline constexpr unsigned kGridRows = 4;

struct ContainerGrid {
  unsigned columns;
  unsigned rows;
  int pictureWidth;  // pixels of the grid picture shown for it
};
// The grid of a container; the Stash has `stashRows` rows (StashRows).
ContainerGrid GridOf(Container container, unsigned stashRows = kGridRows);
// The rows of the open character's Stash: 8 for a character of the expansion in a save of 1.07
// to 1.14d, else 4.
unsigned StashRows(const CharacterState& state);

enum class Move { kUp, kDown, kLeft, kRight };

// One cell of movement of an item of `size` (an item of unknown size is one cell): it stops
// where the item's far edge meets the grid's edge, and at row and column 0. A place a record
// holds past the edge does not move further out, but can move back in.
Cell MoveWithinGrid(Cell cell, Move move, Container container, ItemSize size,
                    unsigned stashRows = kGridRows);

// Refuses a place where any cell the item covers lies outside the container's grid.
[[nodiscard]] Result<void> CheckInsideGrid(Container container, Cell cell, ItemSize size,
                                           unsigned stashRows = kGridRows);

}  // namespace satchelry
