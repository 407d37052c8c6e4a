#pragma once

// A place in a container grid, as the record stores it: a 5-bit column and a 2-bit row
// (together with the bit below them, the position byte 64 x row + 2 x column), and the
// 8-bit container code that says which grid it is.

#include <cstdint>
#include <optional>
#include <string>

#include "model/itemtable.h"
#include "model/nametables.h"
#include "model/recordfields.h"

namespace satchelry {

enum class Container { kInventory, kStash, kBelt, kHoradrimCube };

// Where the player puts an item: nowhere chosen yet, kept in a grid (the container chosen with
// it), or on the body in the slot the location table names. The windows make one from their
// place list's entry; nothing decides on that text afterwards.
struct Placement {
  enum class Kind { kNone, kGrid, kBody };
  Kind kind = Kind::kNone;
  std::optional<WornSlot> slot{};  // kBody: the slot; none for a text that names none
  static Placement Grid() { return {Kind::kGrid, {}}; }
  static Placement Body(std::optional<WornSlot> slot) { return {Kind::kBody, slot}; }
  bool operator==(const Placement&) const = default;
};
// The placement an entry of a place list names: "Inventory/Stash" a grid, an empty entry none,
// any other a body slot.
Placement PlacementNamed(const std::string& entry);

// A cell of a grid, the one type every place of a grid is: a record may name one outside it,
// a negative one never.
struct Cell {
  int row;
  int column;
  bool operator==(const Cell&) const = default;
};

// The container code a 27-byte record takes for a container: 0 Inventory, 4 Stash, 3
// Horadrim cube, and 0xFF (no grid of the game's) for the Belt.
std::uint8_t ContainerCode(Container container);
// The container a whole container word (bytes 25 and 26) names, by its bounds.
Container ContainerFromCode(std::uint16_t containerWord);
// The container of a record: its container code when that is one the game writes for a grid
// (0, 4 or 3), else the container its whole word names.
Container ContainerOf(std::uint8_t containerCode, std::uint16_t containerWord);
// The container of a record of any kind: by the codes of its layout, and for the 27-byte record
// as ContainerOf above; a code of no grid reads as the Belt.
Container ContainerOf(const RecordFields& fields);

// Where a row's item lies, read from its record's bits: in a cell of a grid (the potion belt is
// the Belt's grid), worn in a slot, in a socket of another item, or nowhere its record says
// (cut before its place).
struct ItemPlace {
  enum class Kind { kGrid, kWorn, kSocket, kUnplaced };
  Kind kind = Kind::kUnplaced;
  Container container = Container::kInventory;  // kGrid
  Cell cell{0, 0};                              // kGrid: its top-left cell
  std::optional<WornSlot> slot{};               // kWorn: its slot, none for a byte that names none
  long long parent = -1;                        // kSocket: the ID of the item that holds it
  bool operator==(const ItemPlace&) const = default;
};
ItemPlace PlaceOf(const ItemRow& row);
// The code a layout writes for a container; none where the kind has no such place (an ear is
// never out of a grid).
std::optional<std::uint8_t> ContainerCode(const RecordLayout& layout, Container container);
// "Inventory", "Stash", "Belt" or "Horadrim cube".
std::string ContainerName(Container container);

}  // namespace satchelry
