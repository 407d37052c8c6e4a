#pragma once

// A folder of a mod's tables, as the game's own text files: the stat table written from the
// program's carried rows of 105 (a row for every id, by its place), and item tables holding a
// few codes with the types they need. A test changes a line or two to make a mod of it.

#include <filesystem>
#include <map>
#include <string>

#include "model/gametables.h"
#include "model/modtables.h"
#include "support/fixtures.h"

namespace satchelry::test {

// The tables in use go back to the carried ones when it goes out of scope.
struct CarriedTablesAfter {
  CarriedTablesAfter() = default;
  CarriedTablesAfter(const CarriedTablesAfter&) = delete;
  CarriedTablesAfter& operator=(const CarriedTablesAfter&) = delete;
  ~CarriedTablesAfter() { UseTables(nullptr); }
};

// The line of a stat id in the stat table: the column names are line 1.
inline std::size_t StatLine(unsigned id) { return id + 2; }

// The stat table's row of `id`, as the files below write it.
inline std::string StatRowText(unsigned id, unsigned bits, int add) {
  const StatWidths* s = CarriedStatOfId(id);
  const StatWidths* of105 = StatOfId(id, 105);
  if (of105 != nullptr) s = of105;
  if (s == nullptr)
    return "unused" + std::to_string(id) + "\t" + std::to_string(id) + "\t\t\t\t\t\t";
  return std::string(s->name) + "\t" + std::to_string(id) + "\t" + std::to_string(s->encode) +
         "\t" + std::to_string(bits) + "\t" + std::to_string(add) + "\t" +
         std::to_string(s->paramBits) + "\t" + std::to_string(s->bits87) + "\t" +
         std::to_string(s->add87);
}

// File name to content. Call while the carried tables are in use.
inline std::map<std::string, std::string> ModTableFiles() {
  std::string stats =
      "Stat\t*ID\tEncode\tSave Bits\tSave Add\tSave Param Bits\t1.09-Save Bits\t1.09-Save "
      "Add\r\n";
  for (unsigned id = 0; id <= 367; ++id) {
    const StatWidths* s = StatOfId(id, 105);
    stats += StatRowText(id, s ? s->bits99 : 0, s ? s->add99 : 0) + "\r\n";
  }
  return {
      {kStatTableFile, stats},
      {kItemTypeTableFile,
       "ItemType\tCode\tEquiv1\tEquiv2\tMaxSockets1\tMaxSockets2\tMaxSockets3\r\n"
       "Weapon\tweap\t\t\t0\t0\t0\r\n"
       "Melee Weapon\tmele\tweap\t\t0\t0\t0\r\n"
       "Blade\tblde\tmele\t\t0\t0\t0\r\n"
       "Knife\tknif\tblde\t\t2\t2\t3\r\n"
       "Armor\tarmo\t\t\t0\t0\t0\r\n"
       "Helm\thelm\tarmo\t\t2\t2\t3\r\n"
       "Miscellaneous\tmisc\t\t\t0\t0\t0\r\n"
       "Potion\tpoti\tmisc\t\t0\t0\t0\r\n"
       "Healing Potion\thpot\tpoti\t\t0\t0\t0\r\n"
       "Socket Filler\tsock\tmisc\t\t0\t0\t0\r\n"
       "Rune\trune\tsock\t\t0\t0\t0\r\n"
       "Ring\tring\tmisc\t\t0\t0\t0\r\n"
       "Grand Rune\tgrun\trune\tring\t0\t0\t0\r\n"},
      {kWeaponTableFile,
       "name\ttype\ttype2\tcode\tversion\tcompactsave\tdurability\tinvwidth\tinvheight\t"
       "stackable\tgemsockets\tquest\r\n"
       "Dagger\tknif\t\tdgr\t0\t0\t16\t1\t2\t0\t1\t0\r\n"
       "Expansion\r\n"},
      {kArmorTableFile,
       "name\tcode\ttype\tversion\tcompactsave\tdurability\tinvwidth\tinvheight\tgemsockets\r\n"
       "Cap\tcap\thelm\t0\t0\t12\t2\t2\t2\r\n"},
      {kMiscTableFile,
       "name\tcode\ttype\ttype2\tversion\tcompactsave\tinvwidth\tinvheight\tstackable\t"
       "maxstack\tAdvancedStashStackable\r\n"
       "Minor Healing Potion\thp1\thpot\t\t0\t1\t1\t1\t0\t\t0\r\n"
       "Ring\trin\tring\t\t0\t0\t1\t1\t0\t\t0\r\n"
       "Ort Rune\tr09\trune\t\t100\t1\t1\t1\t0\t\t1\r\n"
       "Grand Rune\tgrr\tgrun\t\t100\t1\t1\t1\t1\t50\t1\r\n"},
  };
}

inline void WriteModTables(const std::string& folder,
                           const std::map<std::string, std::string>& files) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, text] : files)
    WriteFile(folder + "/" + name, Bytes(text.begin(), text.end()));
}

}  // namespace satchelry::test
