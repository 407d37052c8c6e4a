/*
 * Translates between the places stored in an item's record and the containers, slots and cells the
 * program works with. PlaceOf is the way in for a whole row: it tells socket, body and grid apart,
 * and for a grid asks ContainerOf which one. ContainerOf goes by the record's container code,
 * helped by the container word where the record has one. ContainerCode goes the other way, from a
 * container to the code of a given layout.
 */
#include "editing/position.h"

#include "model/nametables.h"
#include "model/record.h"

namespace satchelry {
namespace {

// Container words from these values up are read as the container; checked in this order.
constexpr std::uint16_t kBeltFrom = 1800;
constexpr std::uint16_t kCubeFrom = 80;
constexpr std::uint16_t kStashFrom = 20;

}  // namespace

std::uint8_t ContainerCode(Container container) {
  // Dereferences without a check, so it relies on kLayout27 having a code for the belt that
  // differs from the Inventory's.
  return *ContainerCode(record::kLayout27, container);
}

Container ContainerFromCode(std::uint16_t containerWord) {
  // Must run from the highest bound down, as a word above one bound is above the lower ones too:
  // 85 is the cube, though it also passes the Stash's 20, and 19 is left for the Inventory.
  if (containerWord >= kBeltFrom) return Container::kBelt;
  if (containerWord >= kCubeFrom) return Container::kHoradrimCube;
  if (containerWord >= kStashFrom) return Container::kStash;
  return Container::kInventory;
}

Container ContainerOf(std::uint8_t containerCode, std::uint16_t containerWord) {
  switch (containerCode) {
    case record::kInventoryCode:
      return Container::kInventory;
    case record::kStashCode:
      return Container::kStash;
    case record::kCubeCode:
      return Container::kHoradrimCube;
    default:
      // The word is consulted only when the code names none of the three grids above.
      return ContainerFromCode(containerWord);
  }
}

Container ContainerOf(const RecordFields& fields) {
  const RecordLayout& layout = *fields.layout;
  // A record without a container code is taken as lying in the Inventory.
  if (!fields.containerCode) return Container::kInventory;
  if (fields.containerWord) return ContainerOf(*fields.containerCode, *fields.containerWord);
  const std::uint8_t code = *fields.containerCode;
  if (code == layout.inventoryCode) return Container::kInventory;
  if (code == layout.stashCode) return Container::kStash;
  if (code == layout.cubeCode) return Container::kHoradrimCube;
  // Without a container word, a code that matches none of the layout's three grids is read as the
  // belt.
  return Container::kBelt;
}

std::optional<std::uint8_t> ContainerCode(const RecordLayout& layout, Container container) {
  switch (container) {
    case Container::kInventory:
      return layout.inventoryCode;
    case Container::kStash:
      return layout.stashCode;
    case Container::kHoradrimCube:
      return layout.cubeCode;
    case Container::kBelt:
      // Where the layout uses one code for both, writing it would read back as the Inventory, so
      // the belt has no code to give.
      if (layout.notInAGridCode == layout.inventoryCode) return std::nullopt;
      return layout.notInAGridCode;
  }
  return std::nullopt;
}

std::string ContainerName(Container container) {
  switch (container) {
    case Container::kInventory:
      return "Inventory";
    case Container::kStash:
      return "Stash";
    case Container::kBelt:
      return "Belt";
    case Container::kHoradrimCube:
      return "Horadrim cube";
  }
  return "Inventory";
}

Placement PlacementNamed(const std::string& entry) {
  // An empty entry gives a default Placement, kept apart from the grid entry and from the names of
  // worn slots.
  if (entry.empty()) return {};
  if (entry == kKeptLocation) return Placement::Grid();
  return Placement::Body(WornSlotNamed(entry));
}

ItemPlace PlaceOf(const ItemRow& row) {
  ItemPlace place;
  // The parent is asked about first, so an item in a socket is never read as worn or as lying in a
  // grid.
  if (row.parent) {
    place.kind = ItemPlace::Kind::kSocket;
    place.parent = *row.parent;
    return place;
  }
  const RecordFields fields = FieldsOf(row);
  if (!IsKept(row)) {
    place.kind = ItemPlace::Kind::kWorn;
    place.slot = WornSlotNamed(LocationOf(fields));  // from the bits, as the Location column is
    return place;
  }
  // Both coordinates are needed for a cell; without them the place goes back before it is given a
  // kind, and no made-up cell is drawn.
  if (!fields.column || !fields.row) return place;
  place.kind = ItemPlace::Kind::kGrid;
  place.container = ContainerOf(fields);
  // Cell takes the row first, then the column.
  place.cell = {*fields.row, *fields.column};
  // From 1.07 on a potion in the belt keeps its slot, 0 to 15, in the column: four to a row.
  if (fields.place == later::kInBelt) {
    constexpr int kBeltColumns = 4;
    // Slot 6 becomes row 1, column 2 (6 / 4 and 6 % 4), and slot 15 the last cell, row 3, column
    // 3, of the belt's 4 x 4 grid. The stored row is not used.
    place.cell = {*fields.column / kBeltColumns, *fields.column % kBeltColumns};
  }
  return place;
}

}  // namespace satchelry
