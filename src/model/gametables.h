#pragma once

// The game's tables that saves of later versions need to be walked and shown: for every stat id
// a property list can hold, the widths of its value in each version; for every item code, its
// name, kind, size, and which fields its records carry. They are the program's own copy of
// data/tables/stats.tsv and codes.tsv, made from them when the program is built.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace satchelry {

struct StatWidths {
  unsigned id;
  const char* name;
  unsigned encode;     // 0 plain; 2 a skill on an event; 3 a charged skill; 4 never used
  unsigned paramBits;  // bits of the parameter, before the value
  // The value's bits and what was added to it before it was stored (the "add", which may be
  // negative): in version 99, in versions 92 to 98, and in versions 87 and 89.
  unsigned bits99;
  int add99;
  unsigned bits92;
  int add92;
  unsigned bits87;
  int add87;
  unsigned chain;      // how many of the following ids' values come after it, without an id
  const char* name92;  // its name in the tables of 1.09 to the remaster's 98 ("unused185")
};

struct ItemCode {
  const char* code;  // three letters
  const char* name;  // the name of the table
  const char* category;
  const char* kind;
  unsigned width, height;  // cells
  bool stackable;
  unsigned maxStack;
  bool durability;  // its records hold durability bits
  unsigned baseDurability;
  bool defense;  // its records hold defense bits
  unsigned quest;
  bool compact;
  bool expansion;          // a type of the expansion set
  int index71;             // the type index of 1.00 to 1.03 records; -1 for the expansion's
  const char* categories;  // comma-separated
  // The tables the program carries, whatever tables are in use (a mod's, see modtables.h): the
  // row of a stat id, and the row of a code in `version`'s tables.
  const StatWidths* CarriedStatOfId(unsigned id);
  const ItemCode* CarriedItemOfCode(std::string_view code, std::uint32_t version);

  // The most sockets an item of the code can have below item level 25, from 25 to 39, and
  // from 40 on.
  std::array<unsigned, 3> maxSockets;
  // Version 105: the remaster's materials tab stacks it, and its records hold a stack count.
  bool advancedStash;
};

// The tables the program carries, whatever tables are in use (a mod's, see modtables.h): the
// row of a stat id, and the row of a code in `version`'s tables.
const StatWidths* CarriedStatOfId(unsigned id);
const ItemCode* CarriedItemOfCode(std::string_view code, std::uint32_t version);

// The most sockets an item of that code and level can have.
unsigned MaxSocketsOf(const ItemCode& item, unsigned level);

// Every stat id a property list of some version can hold, by id.
std::span<const StatWidths> GameStats();
// The row of a stat id in the tables in use; null for one they do not know.
const StatWidths* StatOfId(unsigned id);
// The row of a stat id in `version`'s table: from version 105 on, the rows of 105 that differ
// from or add to the others (their width and add in the 99 columns).
const StatWidths* StatOfId(unsigned id, std::uint32_t version);

// A row of the stat table of version 105 that differs from or adds to the others.
struct StatRow105 {
  unsigned id;
  const char* name;
  unsigned encode, paramBits, bits;
  int add;
  unsigned chain;
};
std::span<const StatRow105> GameStats105();

// Every item code of the game, in the table's order: the 361 of the standard game by their
// 1.00 to 1.03 type index, then the 298 of the expansion.
std::span<const ItemCode> GameItemCodes();
// The row of a code; null for one the table does not know.
const ItemCode* ItemOfCode(std::string_view code);
// The row of a code in `version`'s tables: from version 105 on, its rows of 105 first.
const ItemCode* ItemOfCode(std::string_view code, std::uint32_t version);
// The item codes of version 105 that differ from or add to the others.
std::span<const ItemCode> GameItemCodes105();
// The Item base the program shows for a code: the standard game's types keep the names it
// shows for 1.00 to 1.06 records, the expansion's take the table's; "Unknow item" for a code
// the table does not know.
std::string ItemBaseOfCode(std::string_view code);
// The same in `version`'s tables: an item only 105's tables know is named by them.
std::string ItemBaseOfCode(std::string_view code, std::uint32_t version);

}  // namespace satchelry
