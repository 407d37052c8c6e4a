// The tables of a mod: read from the game's own text files in a folder, used by every walk
// instead of the carried ones, and refused by file and line where a file cannot be read.

#include "model/modtables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "commands/commands.h"
#include "editing/positionedit.h"
#include "model/latercodec.h"
#include "model/latersave.h"
#include "model/opencharacter.h"
#include "model/savedocument.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"
#include "support/latervectors.h"
#include "support/modtables.h"

namespace satchelry {
namespace {

std::set<std::string> CategorySet(const char* categories) {
  std::set<std::string> set;
  std::stringstream split(categories);
  for (std::string c; std::getline(split, c, ',');) set.insert(c);
  return set;
}

// Each code of the folder reads as the carried row of the same code, field for field, its
// types' ancestors giving its categories; a code only the mod has is named by its own table.
TEST(ModTables, TheItemTablesGiveTheRowsOfTheirCodes) {
  test::TempDir dir;
  SystemFileService files;
  test::WriteModTables(dir.Path("excel"), test::ModTableFiles());
  const auto tables = ReadModTables(files, dir.Path("excel"));
  ASSERT_TRUE(tables.has_value()) << tables.error().message;
  EXPECT_EQ((*tables)->codes.size(), 6u);  // the row "Expansion" is none
  for (const char* code : {"dgr", "cap", "hp1", "rin", "r09"}) {
    const ItemCode* mod = ModItemOfCode(**tables, code);
    const ItemCode* carried = CarriedItemOfCode(code, kVersion105);
    ASSERT_NE(mod, nullptr) << code;
    ASSERT_NE(carried, nullptr) << code;
    EXPECT_EQ(std::string(mod->name), carried->name) << code;
    EXPECT_EQ(std::string(mod->category), carried->category) << code;
    EXPECT_EQ(std::string(mod->kind), carried->kind) << code;
    EXPECT_EQ(CategorySet(mod->categories), CategorySet(carried->categories)) << code;
    EXPECT_EQ(mod->width, carried->width) << code;
    EXPECT_EQ(mod->height, carried->height) << code;
    EXPECT_EQ(mod->stackable, carried->stackable) << code;
    EXPECT_EQ(mod->durability, carried->durability) << code;
    EXPECT_EQ(mod->baseDurability, carried->baseDurability) << code;
    EXPECT_EQ(mod->defense, carried->defense) << code;
    EXPECT_EQ(mod->quest, carried->quest) << code;
    EXPECT_EQ(mod->compact, carried->compact) << code;
    EXPECT_EQ(mod->expansion, carried->expansion) << code;
    EXPECT_EQ(mod->index71, carried->index71) << code;
    EXPECT_EQ(mod->maxSockets, carried->maxSockets) << code;
    EXPECT_EQ(mod->advancedStash, carried->advancedStash) << code;
  }
  const ItemCode* grand = ModItemOfCode(**tables, "grr");
  ASSERT_NE(grand, nullptr);
  EXPECT_EQ(std::string(grand->name), "Grand Rune");
  EXPECT_EQ(std::string(grand->kind), "Grand Rune");
  EXPECT_EQ(CategorySet(grand->categories),
            (std::set<std::string>{"grun", "rune", "ring", "sock", "misc"}));
  EXPECT_TRUE(grand->stackable);
  EXPECT_EQ(grand->maxStack, 50u);
  EXPECT_EQ(grand->index71, -1);
  EXPECT_EQ(ModItemOfCode(**tables, "hax"), nullptr);  // the mod has no Hand Axe

  const StatWidths* strength = ModStatOfId(**tables, 0);
  ASSERT_NE(strength, nullptr);
  EXPECT_EQ(std::string(strength->name), "strength");
  EXPECT_EQ(strength->bits99, 8u);
  EXPECT_EQ(strength->add99, 32);
  EXPECT_EQ(strength->bits87, 7u);
  // The ids that carry the values of the next ones keep the game's rule.
  EXPECT_EQ(ModStatOfId(**tables, 54)->chain, 2u);
  EXPECT_EQ(ModStatOfId(**tables, 366)->bits99, 8u);  // a row of 105
  EXPECT_EQ(ModStatOfId(**tables, 361), nullptr);     // a row with no width
}

// A mod that widens a stat: its saves read and take writes with its tables, and with the
// carried ones open read-only saying that a mod's tables may be needed. A save read with one
// set of tables is not written under another.
TEST(ModTables, AWidenedStatReadsWithTheModsTables) {
  test::TempDir dir;
  SystemFileService files;
  test::CarriedTablesAfter carried;
  const LaterItem dagger = DecodeLaterItem(test::Record105("dagger"), kVersion105)->item;
  ASSERT_EQ(dagger.properties.size(), 1u);
  const ItemStat skill = dagger.properties.front();
  const StatWidths* stat = StatOfId(skill.id, kVersion105);
  ASSERT_NE(stat, nullptr);
  // The mod's table gives the dagger's stat three bits more.
  auto tables = test::ModTableFiles();
  std::string& statText = tables[kStatTableFile];
  const std::string row = test::StatRowText(skill.id, stat->bits99, stat->add99);
  const std::size_t at = statText.find("\r\n" + row + "\r\n");
  ASSERT_NE(at, std::string::npos);
  statText.replace(at + 2, row.size(), test::StatRowText(skill.id, stat->bits99 + 3, stat->add99));
  const std::string folder = dir.Path("excel");
  test::WriteModTables(folder, tables);

  ASSERT_TRUE(commands::UseTables(files, folder).has_value());
  const Bytes widened = EncodeLaterItem(dagger, kVersion105).value();
  EXPECT_EQ(widened.size(), test::Record105("dagger").size());  // 3 bits more fit its last byte
  EXPECT_NE(widened, test::Record105("dagger"));
  const std::string path = dir.Path("Modded.d2s");
  const Bytes image = test::Save105(2, 2, {widened, test::Record105("runes")});
  test::WriteFile(path, image);
  ItemTable table = OpenCharacter(files, path).value();
  ASSERT_TRUE(table.state.writable) << table.state.readOnlyMessage;
  const auto read = DecodeLaterItem(table.rows[0].record, kVersion105);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->item.properties, dagger.properties);
  const auto moved = MoveItem(files, table, 1, Container::kStash, {0, 0});
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  const Bytes written = test::ReadFile(path);
  EXPECT_EQ(Bytes(written.begin() + 873, written.begin() + 873 + 22), widened);
  EXPECT_EQ(DecodeSave(written).value().items[1].item.column, 0);

  // Read with the carried tables, the same save stops at the dagger's list.
  ASSERT_TRUE(commands::UseTables(files, "").has_value());
  const auto unmodded = OpenCharacter(files, path).value();
  EXPECT_FALSE(unmodded.state.writable);
  // The three bits more are read as the start of the next id.
  EXPECT_EQ(unmodded.state.readOnlyMessage,
            "Item 0 (Dagger) at byte 873: stat 504 is not known to this program; the save opens "
            "read-only. If the game that wrote it runs a mod, its records may need the mod's "
            "tables: give the mod's data/global/excel folder in Options > Configuration of the "
            "editor, or with --tables FOLDER on the command line.");

  // Opened with the mod's tables, then the tables change: nothing is written.
  ASSERT_TRUE(commands::UseTables(files, folder).has_value());
  ItemTable opened = OpenCharacter(files, path).value();
  const Bytes before = test::ReadFile(path);
  ASSERT_TRUE(commands::UseTables(files, folder).has_value());  // read again: new tables
  const auto refused = MoveItem(files, opened, 1, Container::kStash, {1, 1});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "\"" + path +
                "\" was read with other tables than the ones now in use. Nothing was written: "
                "open the character again to change it with these tables.");
  EXPECT_EQ(test::ReadFile(path), before);
}

// A folder whose tables cannot be read is refused naming the file and the line, and the
// tables in use stay as they were.
TEST(ModTables, ABrokenTableIsRefusedByFileAndLine) {
  test::TempDir dir;
  SystemFileService files;
  test::CarriedTablesAfter carried;
  const std::string folder = dir.Path("excel");
  const auto stats = [](const std::string& from, const std::string& to) {
    auto tables = test::ModTableFiles();
    std::string& text = tables[kStatTableFile];
    text.replace(text.find(from), from.size(), to);
    return tables;
  };
  const auto withFile = [](const char* name, std::string text) {
    auto tables = test::ModTableFiles();
    tables[name] = std::move(text);
    return tables;
  };
  const std::string strength = test::StatRowText(0, 8, 32);
  auto noStats = test::ModTableFiles();
  noStats.erase(kStatTableFile);
  const std::string path = [&](const char* name) { return folder + "/" + name; }(kStatTableFile);
  const struct {
    const char* name;
    std::map<std::string, std::string> tables;
    std::string message;
  } cases[] = {
      {"a file missing", noStats,
       "The tables in \"" + folder + "\" cannot be read: " + files.ReadAll(path).error().message},
      {"a column missing", stats("\tSave Bits\t", "\tSaveBits\t"),
       "\"" + path +
           "\" has no column \"Save Bits\" in its first line: it is not the game's "
           "itemstatcost.txt."},
      {"a width that is no number", stats(strength, "strength\t0\t0\t8x\t32\t0\t7\t32"),
       "\"" + path +
           "\", line 2: the column \"Save Bits\" holds \"8x\", which is not a whole "
           "number."},
      {"a width past 32 bits", stats(strength, "strength\t0\t0\t33\t32\t0\t7\t32"),
       "\"" + path + "\", line 2: the column \"Save Bits\" holds 33, where 0 to 32 can be read."},
      {"sockets past six",
       withFile(kWeaponTableFile,
                "name\ttype\tcode\tgemsockets\r\nDagger\tknif\tdgr\t1\r\nKris\tknif\tkrs\t9\r\n"),
       "\"" + folder +
           "/weapons.txt\", line 3: the column \"gemsockets\" holds 9, where 0 to 6 "
           "can be read."},
      {"a table with no line", withFile(kArmorTableFile, "\r\n\r\n"),
       "\"" + folder + "/armor.txt\" is empty: it is not the game's armor.txt."},
      {"an item table without codes", withFile(kMiscTableFile, "name\ttype\r\nRing\tring\r\n"),
       "\"" + folder +
           "/misc.txt\" has no column \"code\" in its first line: it is not the "
           "game's misc.txt."},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    test::WriteModTables(folder, c.tables);
    const auto used = commands::UseTables(files, folder);
    ASSERT_FALSE(used.has_value()) << c.name;
    EXPECT_EQ(used.error().message, c.message) << c.name;
    EXPECT_EQ(TablesInUse(), nullptr) << c.name;
    EXPECT_EQ(TablesGeneration(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace satchelry
