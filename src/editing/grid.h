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
// The cells of a character's Stash: 6 x 4, and from 1.07 on more for a character of the
// expansion (StashOf).
struct StashSize {
  unsigned columns = 6;
  unsigned rows = kGridRows;
  bool operator==(const StashSize&) const = default;
};
// The grid of a container, the Stash of that size.
ContainerGrid GridOf(Container container, StashSize stash = {});
// The open character's Stash: 6 x 8 for a character of the expansion in a save of 1.07 to
// 1.14d, 10 x 10 for one in a save of the remaster, else 6 x 4.
StashSize StashOf(const CharacterState& state);
// The grid of PlugY's pages: 10 x 10 with its big stash on (as players keep it), else the
// expansion's 6 x 8. The player's choice; it holds for every PlugY stash from then on.
inline constexpr StashSize kPlugyBigStash{10, 10}, kPlugyStash{6, 8};
void UsePlugyGrid(StashSize grid);
StashSize PlugyGrid();

enum class Move { kUp, kDown, kLeft, kRight };

// One cell of movement of an item of `size` (an item of unknown size is one cell): it stops
// where the item's far edge meets the grid's edge, and at row and column 0. A place a record
// holds past the edge does not move further out, but can move back in.
Cell MoveWithinGrid(Cell cell, Move move, Container container, ItemSize size, StashSize stash = {});

// Refuses a place where any cell the item covers lies outside the container's grid.
[[nodiscard]] Result<void> CheckInsideGrid(Container container, Cell cell, ItemSize size,
                                           StashSize stash = {});

}  // namespace satchelry
