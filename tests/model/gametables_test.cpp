#include "model/gametables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/nametables.h"

namespace satchelry {
namespace {

// The rows of a table file, each split at its tabs, the header first.
std::vector<std::vector<std::string>> Rows(const std::string& name) {
  std::ifstream in(std::string(SATCHELRY_TABLES) + "/" + name);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::stringstream split(line);
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    if (!line.empty() && line.back() == '\t') cells.emplace_back();
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The cell of `row` under the header `column`.
std::string At(const std::vector<std::vector<std::string>>& rows, std::size_t row,
               const std::string& column) {
  const auto& header = rows.front();
  const auto at = std::find(header.begin(), header.end(), column) - header.begin();
  return static_cast<std::size_t>(at) < rows[row].size() ? rows[row][static_cast<std::size_t>(at)]
                                                         : "";
}

long Number(const std::string& text, long fallback) {
  return text.empty() ? fallback : std::stol(text);
}

// The program's copy of the stat table holds every row of stats.tsv, field for field.
TEST(GameTables, TheStatTableIsTheDataFiles) {
  const auto rows = Rows("stats.tsv");
  ASSERT_EQ(rows.size(), 276u);
  ASSERT_EQ(GameStats().size(), rows.size() - 1);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const StatWidths& s = GameStats()[i - 1];
    const std::string row = "row " + std::to_string(i);
    EXPECT_EQ(s.id, Number(At(rows, i, "id"), -1)) << row;
    EXPECT_EQ(std::string(s.name), At(rows, i, "name")) << row;
    EXPECT_EQ(s.encode, Number(At(rows, i, "encode"), 0)) << row;
    EXPECT_EQ(s.paramBits, Number(At(rows, i, "param_bits"), 0)) << row;
    EXPECT_EQ(s.bits99, Number(At(rows, i, "bits99"), 0)) << row;
    EXPECT_EQ(s.add99, Number(At(rows, i, "add99"), 0)) << row;
    EXPECT_EQ(s.bits92, Number(At(rows, i, "bits92"), 0)) << row;
    EXPECT_EQ(s.add92, Number(At(rows, i, "add92"), 0)) << row;
    EXPECT_EQ(s.bits87, Number(At(rows, i, "bits87"), 0)) << row;
    EXPECT_EQ(s.add87, Number(At(rows, i, "add87"), 0)) << row;
    EXPECT_EQ(s.chain, Number(At(rows, i, "chain"), 0)) << row;
    EXPECT_EQ(std::string(s.name92), At(rows, i, "name92")) << row;
    EXPECT_EQ(StatOfId(s.id), &s) << row;
  }
  // The ids whose widths differ between versions, as the format gives them.
  const StatWidths* fire = StatOfId(39);
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(std::string(fire->name), "fireresist");
  EXPECT_EQ(fire->bits92, 8u);
  EXPECT_EQ(fire->add92, 50);
  EXPECT_EQ(StatOfId(17)->chain, 1u);
  EXPECT_EQ(StatOfId(188)->paramBits, 16u);
  EXPECT_EQ(StatOfId(204)->encode, 3u);
  EXPECT_EQ(StatOfId(511), nullptr);
}

// The program's copy of the item codes holds every row of codes.tsv, field for field; the
// standard game's 361 come first, in the order of the 1.00 to 1.03 type index.
TEST(GameTables, TheItemCodeTableIsTheDataFiles) {
  const auto rows = Rows("codes.tsv");
  ASSERT_EQ(rows.size(), 660u);
  ASSERT_EQ(GameItemCodes().size(), rows.size() - 1);
  int classic = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const ItemCode& c = GameItemCodes()[i - 1];
    const std::string row = "row " + std::to_string(i) + " " + At(rows, i, "code");
    EXPECT_EQ(std::string(c.code), At(rows, i, "code")) << row;
    EXPECT_EQ(std::string(c.name), At(rows, i, "name")) << row;
    EXPECT_EQ(std::string(c.category), At(rows, i, "category")) << row;
    EXPECT_EQ(std::string(c.kind), At(rows, i, "kind")) << row;
    EXPECT_EQ(c.width, Number(At(rows, i, "width"), -1)) << row;
    EXPECT_EQ(c.height, Number(At(rows, i, "height"), -1)) << row;
    EXPECT_EQ(c.stackable, At(rows, i, "stackable") == "1") << row;
    EXPECT_EQ(c.maxStack, Number(At(rows, i, "maxstack"), 0)) << row;
    EXPECT_EQ(c.durability, At(rows, i, "durability") == "1") << row;
    EXPECT_EQ(c.baseDurability, Number(At(rows, i, "base_durability"), 0)) << row;
    EXPECT_EQ(c.defense, At(rows, i, "defense") == "1") << row;
    EXPECT_EQ(c.quest, Number(At(rows, i, "quest"), 0)) << row;
    EXPECT_EQ(c.compact, At(rows, i, "compact") == "1") << row;
    EXPECT_EQ(c.expansion, At(rows, i, "edition") == "expansion") << row;
    EXPECT_EQ(c.index71, Number(At(rows, i, "index71"), -1)) << row;
    EXPECT_EQ(std::string(c.categories), At(rows, i, "categories")) << row;
    EXPECT_EQ(std::to_string(c.maxSockets[0]) + "/" + std::to_string(c.maxSockets[1]) + "/" +
                  std::to_string(c.maxSockets[2]),
              At(rows, i, "max_sockets"))
        << row;
    EXPECT_EQ(ItemOfCode(c.code), &c) << row;
    if (!c.expansion) {
      EXPECT_EQ(c.index71, classic++) << row;
    }
  }
  EXPECT_EQ(classic, 361);
  EXPECT_EQ(ItemOfCode("zzz"), nullptr);
  // The most sockets by item level: below 25, 25 to 39, from 40 (a Crystal Sword: 3/4/6).
  for (const auto& [level, most] :
       {std::pair{1u, 3u}, {24u, 3u}, {25u, 4u}, {39u, 4u}, {40u, 6u}, {99u, 6u}}) {
    EXPECT_EQ(MaxSocketsOf(*ItemOfCode("crs"), level), most) << level;
  }
}

// The tables of version 105 hold every row of their data files; in 105 their rows come first,
// in other versions never.
TEST(GameTables, TheTablesOf105AreTheDataFiles) {
  const auto stats = Rows("stats-105.tsv");
  ASSERT_EQ(GameStats105().size(), stats.size() - 1);
  for (std::size_t i = 1; i < stats.size(); ++i) {
    const StatRow105& s = GameStats105()[i - 1];
    const std::string row = "row " + std::to_string(i);
    EXPECT_EQ(s.id, Number(At(stats, i, "id"), -1)) << row;
    EXPECT_EQ(std::string(s.name), At(stats, i, "name")) << row;
    EXPECT_EQ(s.paramBits, Number(At(stats, i, "param_bits"), 0)) << row;
    EXPECT_EQ(s.bits, Number(At(stats, i, "bits105"), 0)) << row;
    EXPECT_EQ(s.add, Number(At(stats, i, "add105"), 0)) << row;
    const StatWidths* in105 = StatOfId(s.id, 105);
    ASSERT_NE(in105, nullptr) << row;
    EXPECT_EQ(in105->bits99, s.bits) << row;
    EXPECT_EQ(in105->add99, s.add) << row;
  }
  // New ids are known in 105 alone; the others keep their rows.
  EXPECT_EQ(StatOfId(366), nullptr);
  EXPECT_EQ(StatOfId(366, 99), nullptr);
  EXPECT_EQ(StatOfId(366, 105)->bits99, 8u);
  EXPECT_EQ(StatOfId(43, 105)->bits99, 9u);
  EXPECT_EQ(StatOfId(43, 105)->add99, 200);

  const auto codes = Rows("codes-105.tsv");
  ASSERT_EQ(GameItemCodes105().size(), codes.size() - 1);
  for (std::size_t i = 1; i < codes.size(); ++i) {
    const ItemCode& c = GameItemCodes105()[i - 1];
    const std::string row = "row " + std::to_string(i) + " " + At(codes, i, "code");
    EXPECT_EQ(std::string(c.code), At(codes, i, "code")) << row;
    EXPECT_EQ(std::string(c.name), At(codes, i, "name")) << row;
    EXPECT_EQ(std::string(c.categories), At(codes, i, "categories")) << row;
    EXPECT_EQ(c.width, Number(At(codes, i, "width"), -1)) << row;
    EXPECT_EQ(c.height, Number(At(codes, i, "height"), -1)) << row;
    EXPECT_EQ(c.stackable, At(codes, i, "stackable") == "1") << row;
    EXPECT_EQ(c.compact, At(codes, i, "compact") == "1") << row;
    EXPECT_EQ(c.advancedStash, At(codes, i, "advanced_stash") == "1") << row;
    EXPECT_EQ(ItemOfCode(c.code, 105), &c) << row;
  }
  EXPECT_EQ(ItemOfCode("wa5"), nullptr);
  EXPECT_EQ(std::string(ItemOfCode("wa5", 105)->name), "Grimoire");
  EXPECT_TRUE(ItemOfCode("r09", 105)->advancedStash);
  EXPECT_FALSE(ItemOfCode("r09", 99)->advancedStash);
  EXPECT_EQ(ItemOfCode("dgr", 105), ItemOfCode("dgr"));
}

// A standard-game code keeps the name the program shows for its 1.00 to 1.06 records; an
// expansion code takes the table's; an unknown code is named as the program names one.
TEST(GameTables, AnItemBaseIsTheProgramsNameOrElseTheTables) {
  const struct {
    const char* code;
    const char* base;
  } cases[] = {
      {"hax", "Hand Axe"},          // the same in both
      {"2hs", "Two Handed Sword"},  // the table says "Two-Handed Sword"
      {"9bl", "Stilletto"},         // the program's own spelling, kept ("Stiletto" in the table)
      {"8ss", "IO Staff"},          // the table says "Jo Staff"
      {"dr1", "Wolf Head"},         // the expansion's: the table's
      {"qqq", "Unknow item"},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemBaseOfCode(c.code), c.base) << c.code;
}

}  // namespace
}  // namespace satchelry
