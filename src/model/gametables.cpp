/*
 * Answers lookups of stat ids and item codes from tables compiled in through gametables.inc, or
 * from a mod's tables while some are in use. The general lookups ask TablesInUse on each call and
 * hand the question to the mod alone when it gives a table; the Carried ones skip that step.
 * Indexes over the compiled-in rows are built once, on first use, and kept as function statics, so
 * the row pointers they give stay valid. Version 105 is laid over the older rows: its own rows
 * win, and the older ones fill the gaps.
 */
#include "model/gametables.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "gametables.inc"
#include "model/modtables.h"
#include "model/nametables.h"

namespace satchelry {
namespace {

constexpr StatWidths kStats[] = {SATCHELRY_STATS};
constexpr ItemCode kCodes[] = {SATCHELRY_CODES};
constexpr StatRow105 kStats105[] = {SATCHELRY_STATS_105};
constexpr ItemCode kCodes105[] = {SATCHELRY_CODES_105};
constexpr std::uint32_t kFirstVersionOf105 = 105;

// A table's codes in their letters' order, the first row of a code first.
template <std::size_t N>
std::array<const ItemCode*, N> SortedCodes(const ItemCode (&codes)[N]) {
  // The index holds pointers into the table, not copies, so the table must outlive it; the
  // constexpr arrays passed here do.
  std::array<const ItemCode*, N> index{};
  for (std::size_t i = 0; i < N; ++i) index[i] = &codes[i];
  std::sort(index.begin(), index.end(), [](const ItemCode* a, const ItemCode* b) {
    const std::string_view x(a->code), y(b->code);
    // Equal codes are ordered by address, which within one array is row order. std::sort is not
    // stable, so without this the first row of a repeated code might not come first, and Find
    // would return another.
    return x < y || (x == y && a < b);
  });
  return index;
}

template <std::size_t N>
const ItemCode* Find(const std::array<const ItemCode*, N>& sorted, std::string_view code) {
  // `sorted` must be in the order SortedCodes makes. The search stops at the first code not less
  // than the wanted one, which may be a greater code or the end, hence the equality test before a
  // row is returned.
  const auto found = std::lower_bound(sorted.begin(), sorted.end(), code,
                                      [](const ItemCode* c, std::string_view wanted) {
                                        return std::string_view(c->code) < wanted;
                                      });
  return found != sorted.end() && std::string_view((*found)->code) == code ? *found : nullptr;
}

}  // namespace

std::span<const StatWidths> GameStats() { return kStats; }

const StatWidths* StatOfId(unsigned id) {
  if (const ModTables* mod = TablesInUse()) return ModStatOfId(*mod, id);
  return CarriedStatOfId(id);
}

const StatWidths* CarriedStatOfId(unsigned id) {
  // Looked up for every property a walk meets: by id, at once. The first row of an id holds.
  static const auto byId = [] {
    std::array<const StatWidths*, 512> index{};
    for (const StatWidths& s : kStats) {
      // Ids of 512 and up are left out of the index, and the lookup below gives null for them just
      // as for an unused id.
      if (s.id < index.size() && index[s.id] == nullptr) index[s.id] = &s;
    }
    return index;
  }();
  return id < byId.size() ? byId[id] : nullptr;
}

std::span<const ItemCode> GameItemCodes() { return kCodes; }

const ItemCode* ItemOfCode(std::string_view code) {
  if (const ModTables* mod = TablesInUse()) return ModItemOfCode(*mod, code);
  // Looked up for every record a walk meets: the codes in their letters' order, searched.
  static const auto sorted = SortedCodes(kCodes);
  return Find(sorted, code);
}

const ItemCode* ItemOfCode(std::string_view code, std::uint32_t version) {
  // The mod's answer stands even when it is null: there is no falling back to the carried rows,
  // and the version plays no part.
  if (const ModTables* mod = TablesInUse()) return ModItemOfCode(*mod, code);
  return CarriedItemOfCode(code, version);
}

const ItemCode* CarriedItemOfCode(std::string_view code, std::uint32_t version) {
  static const auto sorted = SortedCodes(kCodes);
  static const auto sorted105 = SortedCodes(kCodes105);
  if (version >= kFirstVersionOf105) {
    // A code missing from the rows of 105 is looked for in the older table below, so version 105
    // knows the codes of both.
    if (const ItemCode* row = Find(sorted105, code)) return row;
  }
  return Find(sorted, code);
}

std::span<const ItemCode> GameItemCodes105() { return kCodes105; }

std::span<const StatRow105> GameStats105() { return kStats105; }

const StatWidths* StatOfId(unsigned id, std::uint32_t version) {
  // A mod's table has one row for every version: its columns give the widths of each.
  if (const ModTables* mod = TablesInUse()) return ModStatOfId(*mod, id);
  if (version < kFirstVersionOf105) return StatOfId(id);
  // The rows of 105 over the others: their width and add where 99's are read.
  static const auto table = [] {
    std::vector<StatWidths> rows(std::begin(kStats), std::end(kStats));
    for (const StatRow105& row : kStats105) {
      auto same = std::find_if(rows.begin(), rows.end(),
                               [&](const StatWidths& s) { return s.id == row.id; });
      if (same == rows.end()) {
        // A stat new in 105 starts with zero widths and adds for all versions; the assignments
        // below then fill only the 99 columns.
        rows.push_back(StatWidths{row.id, row.name, row.encode, row.paramBits, 0, 0, 0, 0, 0, 0,
                                  row.chain, row.name});
        // push_back may move the rows, which makes the old iterator invalid, so it is taken again.
        same = rows.end() - 1;
      }
      // For an id the older table has too, the 92 and 87 columns and name92 are left as they were.
      same->name = row.name;
      same->encode = row.encode;
      same->paramBits = row.paramBits;
      same->bits99 = row.bits;
      same->add99 = row.add;
      same->chain = row.chain;
    }
    std::array<StatWidths, 512> byId{};
    std::array<bool, 512> known{};
    for (const StatWidths& s : rows) {
      // The rows are copied by value, so an empty slot looks like a row of id 0; `known` is what
      // tells the two apart and lets the first row of an id hold.
      if (s.id < byId.size() && !known[s.id]) byId[s.id] = s, known[s.id] = true;
    }
    return std::pair{byId, known};
  }();
  return id < table.first.size() && table.second[id] ? &table.first[id] : nullptr;
}

std::string ItemBaseOfCode(std::string_view code) {
  const ItemCode* item = ItemOfCode(code);
  if (item == nullptr) return "Unknow item";
  if (item->index71 >= 0) return ItemNameAt(static_cast<std::size_t>(item->index71));
  return item->name;
}

std::string ItemBaseOfCode(std::string_view code, std::uint32_t version) {
  // The lookup without a version comes first, so a code that both tables know keeps its older name
  // even for version 105.
  if (ItemOfCode(code) == nullptr) {
    if (const ItemCode* item = ItemOfCode(code, version)) return item->name;
  }
  return ItemBaseOfCode(code);
}

unsigned MaxSocketsOf(const ItemCode& item, unsigned level) {
  constexpr unsigned kSecondTier = 25, kThirdTier = 40;
  // Levels 24, 25, 39 and 40 pick the entries 0, 1, 1 and 2.
  return item.maxSockets[level >= kThirdTier ? 2 : level >= kSecondTier ? 1 : 0];
}

}  // namespace satchelry
