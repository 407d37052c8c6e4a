#include "editing/position.h"

namespace satchelry {
namespace {

constexpr unsigned kRowStep = 64;
// Container words from these values up are read as the container; checked in this order.
constexpr std::uint16_t kBeltFrom = 1800;
constexpr std::uint16_t kCubeFrom = 80;
constexpr std::uint16_t kStashFrom = 20;

}  // namespace

std::uint8_t EncodePosition(unsigned row, unsigned column) {
  return static_cast<std::uint8_t>((kRowStep * row + 2 * column) & 0xFF);
}

GridPlace DecodePosition(std::uint8_t positionByte) {
  const unsigned row = positionByte / kRowStep;
  return GridPlace{row, (positionByte - kRowStep * row) >> 1};
}

std::uint16_t ContainerCode(Container container) {
  switch (container) {
    case Container::kInventory: return 0x0002;
    case Container::kStash: return 0x0023;
    case Container::kBelt: return 0x07F9;
    case Container::kHoradrimCube: return 0x0095;
  }
  return 0x0002;
}

Container ContainerFromCode(std::uint16_t containerWord) {
  if (containerWord >= kBeltFrom) return Container::kBelt;
  if (containerWord >= kCubeFrom) return Container::kHoradrimCube;
  if (containerWord >= kStashFrom) return Container::kStash;
  return Container::kInventory;
}

std::string ContainerName(Container container) {
  switch (container) {
    case Container::kInventory: return "Inventory";
    case Container::kStash: return "Stash";
    case Container::kBelt: return "Belt";
    case Container::kHoradrimCube: return "Horadrim cube";
  }
  return "Inventory";
}

}  // namespace satchelry
