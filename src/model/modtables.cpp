/*
 * Reads a mod's five text tables into one ModTables and keeps the tables now in use. A file
 * becomes a TextTable, Cells finds columns by name and checks numbers, and the stat, item type and
 * item readers fill the result in that order, since the item rows need the types' parents and
 * socket limits. The first error stops the reading, so a half-read set is not handed out.
 * UseTables then swaps the shared set and its generation number together, and the two lookups at
 * the end search a set the caller passes in.
 */
#include "model/modtables.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "model/latersave.h"

namespace satchelry {
namespace {

// A property's value and parameter are read 32 bits at most.
constexpr unsigned kMostBits = 32;
// A stat id is 9 bits, and 511 ends a list: rows from there on cannot be stored.
constexpr std::size_t kStorableStats = 511;

// An empty pointer stands for the tables the program carries. The reference lets UseTables replace
// the pointer in place, and as a local static it is built at the first call.
std::shared_ptr<const ModTables>& InUse() {
  static std::shared_ptr<const ModTables> tables;
  return tables;
}
// The number that goes with InUse: 0 while no mod's tables are set. Only UseTables changes it,
// together with the pointer.
std::uint64_t& Generation() {
  static std::uint64_t generation = 0;
  return generation;
}
// Kept apart from Generation so that going back to the carried tables does not restart the count:
// a mod's tables get 1, the carried ones 0, and the next mod's get 2, not 1 again.
std::uint64_t& LastGeneration() {
  static std::uint64_t last = 0;
  return last;
}

// Tabs are left in place, because they part the cells. The carriage return goes so that files with
// Windows line ends give clean last cells. The result points into the same text and lasts no
// longer than it does.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Folds only A to Z, so the result does not depend on the locale. The sizes are compared first,
// which keeps std::equal from reading past the end of b.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// One of the game's text tables: a line of column names, then a row per line, cells split at
// tabs. Lines with no text are left out, and so are the rows "Expansion" that part the
// standard game's rows from the expansion's: the game counts neither.
struct TextTable {
  std::string path;
  std::vector<std::string> columns;
  struct Row {
    // Left-out lines are counted too, so this cannot be worked out from the row's place in the
    // vector; messages use it to point into the file.
    std::size_t line;  // from 1, as an editor numbers them
    // May hold fewer cells than there are columns when the line is short; Cells::Text reads the
    // absent ones as empty.
    std::vector<std::string> cells;
  };
  std::vector<Row> rows;
};

// Gives at least one cell, even for an empty line, so callers may use front(). Empty cells keep
// their place: "a", two tabs and "b" give "a", "" and "b".
std::vector<std::string> CellsOf(std::string_view line) {
  std::vector<std::string> cells;
  for (std::size_t from = 0;;) {
    const std::size_t tab = line.find('\t', from);
    // Without a further tab the length is npos less `from`, which substr cuts down to the end of
    // the line.
    cells.emplace_back(Trimmed(line.substr(from, tab - from)));
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  return cells;
}

// The first line with text becomes the column names and the later ones the rows. The cells are
// copied into strings, so the table does not depend on the bytes read.
Result<TextTable> ReadTextTable(FileService& files, const std::string& folder, const char* name) {
  TextTable table;
  // The slash is added only where it is needed: "mods" and "mods/" lead to the same path, and an
  // empty folder gives the bare file name.
  table.path = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
  auto bytes = files.ReadAll(table.path);
  if (!bytes) {
    // The file service's error code is passed on unchanged; only the message gains the folder.
    return Fail(bytes.error().code,
                "The tables in \"" + folder + "\" cannot be read: " + bytes.error().message);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::size_t number = 0;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    // The last line may lack its line feed. It then runs to the end of the text, and `from` lands
    // beyond the size, which ends the loop.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(from, end - from);
    from = end + 1;
    ++number;
    // A line of nothing but tabs has no text either. The line was counted just before, so the
    // numbers of later rows stay true to the file.
    if (Trimmed(line).find_first_not_of('\t') == std::string_view::npos) continue;
    std::vector<std::string> cells = CellsOf(line);
    if (table.columns.empty()) {
      table.columns = std::move(cells);
    } else if (!SameWord(cells.front(), "Expansion")) {
      table.rows.push_back({number, std::move(cells)});
    }
  }
  // Only a file without any line of text ends here. One with column names and no rows is accepted
  // as a table of no rows.
  if (table.columns.empty()) {
    return Fail(ErrorCode::kRefused,
                "\"" + table.path + "\" is empty: it is not the game's " + name + ".");
  }
  return table;
}

// Reads cells of a table's rows by their columns' names.
class Cells {
 public:
  // Holds a reference, so the table must outlive this object. The name is used for messages only.
  Cells(const TextTable& table, const char* name) : table_(table), name_(name) {}

  // The column's place, or a message naming the file and the column it lacks.
  Result<std::size_t> Column(std::string_view column) const {
    // The first column of that name wins, and letter case does not matter, so "code" finds "Code".
    const auto at = std::find_if(table_.columns.begin(), table_.columns.end(),
                                 [&](const std::string& c) { return SameWord(c, column); });
    if (at == table_.columns.end()) {
      return Fail(ErrorCode::kRefused, "\"" + table_.path + "\" has no column \"" +
                                           std::string(column) +
                                           "\" in its first line: it is "
                                           "not the game's " +
                                           name_ + ".");
    }
    return static_cast<std::size_t>(at - table_.columns.begin());
  }
  // Drops Column's message: here a missing column is no error, and its cells read as empty, which
  // Number turns into 0.
  std::optional<std::size_t> OptionalColumn(std::string_view column) const {
    const auto at = Column(column);
    return at ? std::optional(*at) : std::nullopt;
  }

  // Covers both a column the file lacks and a row too short to reach it. The view points into the
  // row's cell.
  static std::string_view Text(const TextTable::Row& row, std::optional<std::size_t> column) {
    return column && *column < row.cells.size() ? std::string_view(row.cells[*column]) : "";
  }

  // A whole number; an empty cell is 0.
  Result<long> Number(const TextTable::Row& row, std::optional<std::size_t> column) const {
    const std::string_view text = Text(row, column);
    long value = 0;
    if (text.empty()) return value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole cell must be used up: "12a" stops at the "a" and is refused, and so is a number
    // too large for a long. The column can be dereferenced in the message because text that is not
    // empty came from an existing column.
    if (error != std::errc{} || end != text.data() + text.size()) {
      return Fail(ErrorCode::kRefused, "\"" + table_.path + "\", line " + std::to_string(row.line) +
                                           ": the column \"" + table_.columns[*column] +
                                           "\" holds \"" + Printable(text) +
                                           "\", which is not a whole number.");
    }
    return value;
  }

  // A number from 0 to `most`.
  Result<unsigned> Count(const TextTable::Row& row, std::optional<std::size_t> column,
                         long most) const {
    auto value = Number(row, column);
    if (!value) return std::unexpected(value.error());
    // The column exists when this fails: a missing one reads as 0, which lies within the range.
    if (*value < 0 || *value > most) {
      return Fail(ErrorCode::kRefused, "\"" + table_.path + "\", line " + std::to_string(row.line) +
                                           ": the column \"" + table_.columns[*column] +
                                           "\" holds " + std::to_string(*value) + ", where 0 to " +
                                           std::to_string(most) + " can be read.");
    }
    return static_cast<unsigned>(*value);
  }

 private:
  const TextTable& table_;
  const char* name_;
};

// Gives a C string that lives as long as the tables. The texts lie in a deque because adding at
// its end does not move the strings already there; in a vector, growth could move short strings
// and leave earlier pointers dangling.
const char* Kept(ModTables& tables, std::string_view text) {
  return tables.texts.emplace_back(text).c_str();
}

// Fills `stats` and `known` side by side, both indexed by stat id, which is the row's place once
// the left-out lines are gone.
Result<void> ReadStats(FileService& files, ModTables& tables) {
  auto table = ReadTextTable(files, tables.folder, kStatTableFile);
  if (!table) return std::unexpected(table.error());
  const Cells cells(*table, kStatTableFile);
  auto name = cells.Column("Stat");
  auto encode = cells.Column("Encode");
  auto bits = cells.Column("Save Bits");
  auto add = cells.Column("Save Add");
  auto param = cells.Column("Save Param Bits");
  // The columns without which no width can be read; the first one missing, in this order, is
  // reported.
  for (const auto* column : {&name, &encode, &bits, &add, &param}) {
    if (!*column) return std::unexpected(column->error());
  }
  // Tables before 1.10 have one pair of widths; where the later pair is missing, it is that.
  const auto bits109 = cells.OptionalColumn("1.09-Save Bits").value_or(*bits);
  // The fallback is the index of the other column, so both reads below then see the same cell.
  const auto add109 = cells.OptionalColumn("1.09-Save Add").value_or(*add);
  // Rows past the cap are not read at all, so a bad number there refuses nothing.
  const std::size_t count = std::min(table->rows.size(), kStorableStats);
  tables.stats.assign(count, StatWidths{});
  tables.known.assign(count, false);
  for (std::size_t id = 0; id < count; ++id) {
    const TextTable::Row& row = table->rows[id];
    StatWidths& stat = tables.stats[id];
    stat.id = static_cast<unsigned>(id);
    stat.name = stat.name92 = Kept(tables, Cells::Text(row, *name));
    auto e = cells.Count(row, *encode, 4);
    auto b = cells.Count(row, *bits, kMostBits);
    auto a = cells.Number(row, *add);
    auto p = cells.Count(row, *param, kMostBits);
    auto b109 = cells.Count(row, bits109, kMostBits);
    auto a109 = cells.Number(row, add109);
    // All six cells are read before this check, and nothing is dereferenced until it has passed.
    for (const Result<unsigned>* r : {&e, &b, &p, &b109}) {
      if (!*r) return std::unexpected(r->error());
    }
    for (const Result<long>* r : {&a, &a109}) {
      if (!*r) return std::unexpected(r->error());
    }
    stat.encode = *e;
    stat.paramBits = *p;
    stat.bits99 = stat.bits92 = *b;
    // The bound of 2^30 either way makes the cast to int exact even where long is 64 bits wide; a
    // larger number is cut to the bound, not refused.
    stat.add99 = stat.add92 = static_cast<int>(std::clamp<long>(*a, -(1L << 30), 1L << 30));
    stat.bits87 = *b109;
    stat.add87 = static_cast<int>(std::clamp<long>(*a109, -(1L << 30), 1L << 30));
    // Which ids carry the values of the ones after them is the game's own rule, not a column.
    const StatWidths* carried = CarriedStatOfId(stat.id);
    stat.chain = carried != nullptr ? carried->chain : 0;
    // Cuts the chain so that it does not run past the last row. With 50 rows, id 48 and a chain of
    // 2, k = 1 reaches row 49, k = 2 would need row 50, and the chain becomes 1.
    for (unsigned k = 1; k <= stat.chain; ++k) {
      if (id + k >= count) stat.chain = k - 1;
    }
    // A row without a width in either layout cannot be read from a save, so ModStatOfId answers
    // null for it though the row is kept to hold its number.
    tables.known[id] = stat.bits99 != 0 || stat.bits87 != 0;
  }
  return {};
}

struct ItemType {
  std::string name;
  std::vector<std::string> parents;  // Equiv1, Equiv2
  std::array<unsigned, 3> maxSockets{};
  // True once at least one of the three socket columns exists. While false, the zeros in
  // `maxSockets` mean "not told" and ReadItems does not apply them.
  bool socketsKnown = false;
};

// Maps a type's code to its row. The transparent comparison lets a string_view be looked up
// without building a string.
Result<std::map<std::string, ItemType, std::less<>>> ReadItemTypes(FileService& files,
                                                                   const std::string& folder) {
  auto table = ReadTextTable(files, folder, kItemTypeTableFile);
  if (!table) return std::unexpected(table.error());
  const Cells cells(*table, kItemTypeTableFile);
  auto code = cells.Column("Code");
  if (!code) return std::unexpected(code.error());
  const auto name = cells.OptionalColumn("ItemType");
  const auto equiv1 = cells.OptionalColumn("Equiv1"), equiv2 = cells.OptionalColumn("Equiv2");
  const std::optional<std::size_t> sockets[] = {cells.OptionalColumn("MaxSockets1"),
                                                cells.OptionalColumn("MaxSockets2"),
                                                cells.OptionalColumn("MaxSockets3")};
  std::map<std::string, ItemType, std::less<>> types;
  for (const TextTable::Row& row : table->rows) {
    const std::string_view key = Cells::Text(row, *code);
    // Rows without a code cannot be referred to, and of rows with the same code the first is kept.
    if (key.empty() || types.contains(key)) continue;
    ItemType type;
    type.name = Cells::Text(row, name);
    for (const auto column : {equiv1, equiv2}) {
      if (const std::string_view parent = Cells::Text(row, column); !parent.empty())
        type.parents.emplace_back(parent);
    }
    for (std::size_t i = 0; i < 3; ++i) {
      auto n = cells.Count(row, sockets[i], 6);
      if (!n) return std::unexpected(n.error());
      type.maxSockets[i] = *n;
      type.socketsKnown = type.socketsKnown || sockets[i].has_value();
    }
    types.emplace(key, std::move(type));
  }
  return types;
}

// A type and all its ancestors, each once, nearest first.
std::string CategoriesOf(const std::map<std::string, ItemType, std::less<>>& types,
                         const std::vector<std::string>& first) {
  // Walks breadth first, with `next` as a queue that grows during the loop, hence the index rather
  // than an iterator. If "a" has the parents "b" and "c", and "b" has "d", the result is
  // "a,b,c,d".
  std::vector<std::string> order;
  std::set<std::string, std::less<>> seen;
  std::vector<std::string> next = first;
  for (std::size_t i = 0; i < next.size(); ++i) {
    // Skips an empty second type, and a code already seen, which also ends the walk when types
    // name each other in a circle.
    if (next[i].empty() || !seen.insert(next[i]).second) continue;
    order.push_back(next[i]);
    // A code with no row of its own still counts as a category; it just adds no parents.
    if (const auto type = types.find(next[i]); type != types.end()) {
      next.insert(next.end(), type->second.parents.begin(), type->second.parents.end());
    }
  }
  std::string joined;
  for (const std::string& c : order) joined += (joined.empty() ? "" : ",") + c;
  return joined;
}

// Adds one table's rows to `codes`. `category` is stored as a bare pointer, so it must outlive the
// tables, as the literals passed by ReadModTables do.
Result<void> ReadItems(FileService& files, ModTables& tables,
                       const std::map<std::string, ItemType, std::less<>>& types, const char* file,
                       const char* category) {
  auto table = ReadTextTable(files, tables.folder, file);
  if (!table) return std::unexpected(table.error());
  const Cells cells(*table, file);
  auto code = cells.Column("code");
  auto type = cells.Column("type");
  for (const auto* column : {&code, &type}) {
    if (!*column) return std::unexpected(column->error());
  }
  const auto column = [&](const char* name) { return cells.OptionalColumn(name); };
  const auto name = column("name"), type2 = column("type2"), width = column("invwidth"),
             height = column("invheight"), stackable = column("stackable"),
             maxStack = column("maxstack"), durability = column("durability"),
             quest = column("quest"), compact = column("compactsave"), version = column("version"),
             gemSockets = column("gemsockets"), advanced = column("AdvancedStashStackable");
  const bool wears = std::string_view(category) != "misc";
  for (const TextTable::Row& row : table->rows) {
    const std::string_view letters = Cells::Text(row, *code);
    if (letters.empty()) continue;
    std::vector<std::string> first{std::string(Cells::Text(row, *type)),
                                   std::string(Cells::Text(row, type2))};
    unsigned numbers[9] = {};
    // This list, the limits in `most` and the names bound further down go by position: a column
    // added to one must be added to the others at the same place.
    const std::optional<std::size_t> numbered[] = {width, height,  stackable, maxStack,  durability,
                                                   quest, compact, version,   gemSockets};
    const long most[] = {16, 16, 1L << 30, 1L << 30, 1L << 30, 1L << 30, 1L << 30, 1L << 30, 6};
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
      auto n = cells.Count(row, numbered[i], most[i]);
      if (!n) return std::unexpected(n.error());
      numbers[i] = *n;
    }
    auto stacks = cells.Count(row, advanced, 1L << 30);
    if (!stacks) return std::unexpected(stacks.error());
    const auto [w, h, stacking, stackMost, baseDurability, questOf, compactOf, versionOf, gems] =
        std::to_array(numbers);
    std::string categories = CategoriesOf(types, first);
    // A quest item is one whatever its type, but for Wirt's Leg, which is a weapon.
    if (questOf != 0 && letters != "leg" &&
        ("," + categories + ",").find(",ques,") == std::string::npos) {
      // The search wraps both the list and the code in commas, so that only a whole code matches
      // and not a longer one that contains "ques".
      categories += categories.empty() ? "ques" : ",ques";
    }
    ItemCode item{};
    // Null for a code the program's own tables lack. Where it is found, its name, kind and index
    // are used in place of the mod's texts; sizes, stacks and sockets still come from the mod's
    // row.
    const ItemCode* carried = CarriedItemOfCode(letters, kVersion105);
    item.code = Kept(tables, letters);
    item.name = carried != nullptr ? carried->name : Kept(tables, Cells::Text(row, name));
    item.category = category;
    const auto own = types.find(first.front());
    // Without a carried item the kind is the name of its own type, or the bare type code if the
    // types table has no such row.
    item.kind = carried != nullptr   ? carried->kind
                : own != types.end() ? Kept(tables, own->second.name)
                                     : Kept(tables, first.front());
    item.width = w;
    item.height = h;
    item.stackable = stacking != 0;
    item.maxStack = stackMost;
    // Goes by the table, not by the durability cell: weapons and armor have it, misc items do not.
    item.durability = wears;
    item.baseDurability = baseDurability;
    item.defense = std::string_view(category) == "armor";
    item.quest = questOf;
    item.compact = compactOf != 0;
    item.expansion = versionOf >= 100;
    item.index71 = carried != nullptr ? carried->index71 : -1;
    item.categories = Kept(tables, categories);
    for (std::size_t i = 0; i < 3; ++i) {
      // The smallest of three limits holds: the item's own, its area, and its type's for each of
      // three tiers. With 6 gem sockets, a 2 by 2 item and type limits of 3, 4 and 6, the result
      // is 3, 4 and 4.
      unsigned sockets = std::min(gems, w * h);
      if (own != types.end() && own->second.socketsKnown)
        sockets = std::min(sockets, own->second.maxSockets[i]);
      item.maxSockets[i] = sockets;
    }
    item.advancedStash = *stacks != 0;
    tables.codes.push_back(item);
  }
  return {};
}

}  // namespace

// Builds the set privately and hands it out as const only when the five files have been read.
Result<std::shared_ptr<const ModTables>> ReadModTables(FileService& files,
                                                       const std::string& folder) {
  auto tables = std::make_shared<ModTables>();
  tables->folder = folder;
  if (auto stats = ReadStats(files, *tables); !stats) return std::unexpected(stats.error());
  auto types = ReadItemTypes(files, folder);
  if (!types) return std::unexpected(types.error());
  for (const auto& [file, category] :
       {std::pair{kWeaponTableFile, "weapon"}, std::pair{kArmorTableFile, "armor"},
        std::pair{kMiscTableFile, "misc"}}) {
    if (auto items = ReadItems(files, *tables, *types, file, category); !items)
      return std::unexpected(items.error());
  }
  // Done only now that `codes` is complete: an earlier push_back could have moved the items and
  // left these pointers dangling.
  for (const ItemCode& item : tables->codes) tables->sorted.push_back(&item);
  // A code's first row first: the rows lie in the table's order.
  std::sort(tables->sorted.begin(), tables->sorted.end(), [](const ItemCode* a, const ItemCode* b) {
    const std::string_view x(a->code), y(b->code);
    // Equal codes are ordered by address, which within one vector is row order, so ModItemOfCode's
    // search lands on the first row.
    return x < y || (x == y && a < b);
  });
  // Moving the shared pointer leaves the ModTables itself in place, so the pointers it holds into
  // its own codes and texts stay valid.
  return std::shared_ptr<const ModTables>(std::move(tables));
}

// Taking the same tables again also gives a new number. The argument is tested before it is moved
// from. Replacing the old set may free it, and pointers got from it then dangle.
void UseTables(std::shared_ptr<const ModTables> tables) {
  Generation() = tables != nullptr ? ++LastGeneration() : 0;
  InUse() = std::move(tables);
}

// A borrowed pointer: it holds only until the next UseTables, unless someone else shares the set.
const ModTables* TablesInUse() { return InUse().get(); }

std::uint64_t TablesGeneration() { return Generation(); }

// The size is checked first, as `known` has the same length and must not be indexed past its end.
const StatWidths* ModStatOfId(const ModTables& tables, unsigned id) {
  return id < tables.stats.size() && tables.known[id] ? &tables.stats[id] : nullptr;
}

// A binary search over `sorted`, which must be in code order. lower_bound gives the first code not
// less than the wanted one, so equality is tested afterwards. Letter case counts here.
const ItemCode* ModItemOfCode(const ModTables& tables, std::string_view code) {
  const auto found = std::lower_bound(tables.sorted.begin(), tables.sorted.end(), code,
                                      [](const ItemCode* c, std::string_view wanted) {
                                        return std::string_view(c->code) < wanted;
                                      });
  return found != tables.sorted.end() && std::string_view((*found)->code) == code ? *found
                                                                                  : nullptr;
}

}  // namespace satchelry
