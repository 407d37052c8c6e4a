#pragma once

// The tables of a mod. A mod that changes the game's text tables changes how its saves are
// walked: the width of a stat's value, which codes exist and which fields their records hold.
// Given the folder of the mod's tables (its data/global/excel), the program reads them from
// the game's own files there and walks every save with them instead of the tables it carries.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/fileservice.h"
#include "model/gametables.h"

namespace satchelry {

// The files read from the folder, in the order they are read.
inline constexpr const char* kStatTableFile = "itemstatcost.txt";
inline constexpr const char* kItemTypeTableFile = "itemtypes.txt";
inline constexpr const char* kWeaponTableFile = "weapons.txt";
inline constexpr const char* kArmorTableFile = "armor.txt";
inline constexpr const char* kMiscTableFile = "misc.txt";

struct ModTables {
  std::string folder;
  // By id: a stat is numbered by its row. The columns "Save Bits" and "Save Add" give the
  // widths of 1.10 and later, "1.09-Save Bits" and "1.09-Save Add" those of 1.07 to 1.09.
  std::vector<StatWidths> stats;
  std::vector<bool> known;
  // Every code of the three item tables, the first row of a code taken.
  std::vector<ItemCode> codes;
  std::vector<const ItemCode*> sorted;  // by code
  std::deque<std::string> texts;        // what the rows' names point at
};

// Reads the five tables in `folder`, or says which file or line could not be read.
[[nodiscard]] Result<std::shared_ptr<const ModTables>> ReadModTables(FileService& files,
                                                                     const std::string& folder);

// The tables every walk uses from now on: a mod's, or with null the ones the program carries.
void UseTables(std::shared_ptr<const ModTables> tables);
// The mod's tables in use; null while the carried ones are.
const ModTables* TablesInUse();
// Tells apart the tables in use over time: 0 for the carried ones, and a new number each time
// a mod's are taken. A file read under one number is written only under the same.
std::uint64_t TablesGeneration();

// The row of a stat id, or of a code, in a mod's tables.
const StatWidths* ModStatOfId(const ModTables& tables, unsigned id);
const ItemCode* ModItemOfCode(const ModTables& tables, std::string_view code);

}  // namespace satchelry
