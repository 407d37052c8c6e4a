#pragma once

// A place in a container grid, as the record stores it: the position byte holds
// 64 x row + 2 x column, the container word which grid it is.

#include <cstdint>
#include <string>

namespace satchelry {

enum class Container { kInventory, kStash, kBelt, kHoradrimCube };

struct GridPlace {
  unsigned row;
  unsigned column;
  bool operator==(const GridPlace&) const = default;
};

std::uint8_t EncodePosition(unsigned row, unsigned column);
GridPlace DecodePosition(std::uint8_t positionByte);
std::uint16_t ContainerCode(Container container);
Container ContainerFromCode(std::uint16_t containerWord);
// "Inventory", "Stash", "Belt" or "Horadrim cube".
std::string ContainerName(Container container);

}  // namespace satchelry
