#pragma once

// Records of saves of 1.07 and later as the game wrote them (the format's test vectors), and
// saves of each version built around them.

#include <map>
#include <string>
#include <vector>

#include "model/record.h"

namespace satchelry::test {

// Records of versions 87 to 96 as the game wrote them, each with its length in bytes and in
// bits, its type code, the records in its sockets and the first bit of the fields it holds.
struct LaterRecordVector {
  const char* name;
  std::uint32_t version;
  std::size_t length, bits;
  const char* code;
  std::size_t socketed;
  std::map<std::string, std::size_t> firstBits;
  Bytes bytes;
};

const std::vector<LaterRecordVector>& LaterVectors();
// The vector of that name ("T8 @895"); throws for a name there is none of.
const LaterRecordVector& LaterVector(const std::string& name);
// "JM", the count of top-level records, then the named records, each with its sockets'.
Bytes LaterList(std::uint16_t count, const std::vector<std::string>& records);
// A whole save of `version` holding the named records as its list, `count` of them top-level:
// then no corpse, and for an expansion character of 92 and later the mercenary section ("jf",
// no mercenary) and the golem section ("kf", none); a save of 87 or 89 ends with bytes no rule
// explains, as the game's do. The size and the checksum are set where the version has them.
Bytes LaterGameSave(std::uint32_t version, std::uint16_t count,
                    const std::vector<std::string>& records, bool expansion = true);
// The same around records given by their bytes.
Bytes LaterGameSaveWith(std::uint32_t version, std::uint16_t count,
                        const std::vector<Bytes>& records, bool expansion = true);
// A save of 96 or 99 with every section after the list: a corpse with one item, a hired
// mercenary's list of one item and an iron golem.
Bytes LaterSaveWithSections(std::uint32_t version);
// A save of version 105 of `edition` (1 classic, 2 expansion, 3 Reign of the Warlock), a Warlock
// of level 1, holding `records` as its list, `count` of them top-level: no corpse; from edition 2
// the mercenary ("jf", none) and golem ("kf", none) sections; in edition 3 `lf`, the section of
// its own (01 00 "lf" 00 00 when none is given). The size and the checksum are set.
Bytes Save105(std::uint8_t edition, std::uint16_t count, const std::vector<Bytes>& records,
              const Bytes& lf = {});
// The records of the format's vectors of 105: the Warlock's dagger (worn), a potion in the belt,
// 35 Ort runes in the materials tab, a unique ring with a chronicle (worn).
const Bytes& Record105(const std::string& name);

// The records of 87 and 89 (T1, T2), of 92 (T1, T2, T3), of 96 (T4 to T11), of 97 (T12 to T14),
// 98 (T12, T15) and 99 (T12, T16 to T18) as a save's whole list.
Bytes LaterGameSaveOf(std::uint32_t version);

}  // namespace satchelry::test
