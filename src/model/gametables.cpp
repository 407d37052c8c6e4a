#include "model/gametables.h"

#include <algorithm>
#include <array>

#include "gametables.inc"
#include "model/nametables.h"

namespace satchelry {
namespace {

constexpr StatWidths kStats[] = {SATCHELRY_STATS};
constexpr ItemCode kCodes[] = {SATCHELRY_CODES};

}  // namespace

std::span<const StatWidths> GameStats() { return kStats; }

const StatWidths* StatOfId(unsigned id) {
  const auto found = std::find_if(std::begin(kStats), std::end(kStats),
                                  [id](const StatWidths& s) { return s.id == id; });
  return found == std::end(kStats) ? nullptr : &*found;
}

std::span<const ItemCode> GameItemCodes() { return kCodes; }

const ItemCode* ItemOfCode(std::string_view code) {
  const auto found = std::find_if(std::begin(kCodes), std::end(kCodes),
                                  [code](const ItemCode& c) { return code == c.code; });
  return found == std::end(kCodes) ? nullptr : &*found;
}

std::string ItemBaseOfCode(std::string_view code) {
  const ItemCode* item = ItemOfCode(code);
  if (item == nullptr) return "Unknow item";
  if (item->index71 >= 0) return ItemNameAt(static_cast<std::size_t>(item->index71));
  return item->name;
}

}  // namespace satchelry
