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
  // Looked up for every property a walk meets: by id, at once. The first row of an id holds.
  static const auto byId = [] {
    std::array<const StatWidths*, 512> index{};
    for (const StatWidths& s : kStats) {
      if (s.id < index.size() && index[s.id] == nullptr) index[s.id] = &s;
    }
    return index;
  }();
  return id < byId.size() ? byId[id] : nullptr;
}

std::span<const ItemCode> GameItemCodes() { return kCodes; }

const ItemCode* ItemOfCode(std::string_view code) {
  // Looked up for every record a walk meets: the codes in their letters' order, searched.
  static const auto sorted = [] {
    std::array<const ItemCode*, std::size(kCodes)> index{};
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = &kCodes[i];
    // Of two rows of one code, the first in the table comes first.
    std::sort(index.begin(), index.end(), [](const ItemCode* a, const ItemCode* b) {
      const std::string_view x(a->code), y(b->code);
      return x < y || (x == y && a < b);
    });
    return index;
  }();
  const auto found = std::lower_bound(sorted.begin(), sorted.end(), code,
                                      [](const ItemCode* c, std::string_view wanted) {
                                        return std::string_view(c->code) < wanted;
                                      });
  return found != sorted.end() && std::string_view((*found)->code) == code ? *found : nullptr;
}

std::string ItemBaseOfCode(std::string_view code) {
  const ItemCode* item = ItemOfCode(code);
  if (item == nullptr) return "Unknow item";
  if (item->index71 >= 0) return ItemNameAt(static_cast<std::size_t>(item->index71));
  return item->name;
}

unsigned MaxSocketsOf(const ItemCode& item, unsigned level) {
  constexpr unsigned kSecondTier = 25, kThirdTier = 40;
  return item.maxSockets[level >= kThirdTier ? 2 : level >= kSecondTier ? 1 : 0];
}

}  // namespace satchelry
