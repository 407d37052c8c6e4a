#pragma once

// The records of a save of 1.07 and later (versions 87 to 99) walked as a list: a record's
// length is found only by decoding every field in order (latercodec.h), the property lists to
// their ends included. The walk gives each record's field map: where each field it holds lies.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/latercodec.h"
#include "model/latersave.h"
#include "model/record.h"

namespace satchelry {

// A record of a walked list: what its decoding gives, and where its fields lie.
struct LaterRecord {
  std::string code;  // the type code's three letters
  LaterFields fields;
  std::size_t bits = 0;           // its data bits, without the padding to a whole byte
  std::size_t length = 0;         // its bytes
  std::size_t socketedItems = 0;  // the records in its sockets, which follow it
  LaterItem item;                 // the record, typed
};

// Walks the record that `bytes` begins with. Refused, naming the bit and what was wrong, for a
// record that does not begin with "JM", runs past the bytes, holds a type code or a stat id the
// program's tables do not know, or is an ear (whose layout in these versions is not known).
[[nodiscard]] std::expected<LaterRecord, LaterFault> WalkLaterRecord(
    std::span<const std::uint8_t> bytes, std::uint32_t version);

// The record's field map, for the record model: its fields where the walk found them, its
// length, its version and its data bits; the container codes of these versions (1 Inventory,
// 5 Stash, 4 Horadric cube, 0 no grid).
FieldMap LaterMap(const LaterRecord& record, std::uint32_t version);
// The name `list --json` gives the records of a version ("1.10-1.14d").
const char* LaterKindName(std::uint32_t version);

// A record of a walked list: where it lies, what the walk found, and, for an item in a socket,
// the index of its parent among the list's records.
struct ListedRecord {
  std::size_t offset = 0;
  LaterRecord record;
  std::optional<std::size_t> parent;
};

// Walks `count` records with their sockets' records from `at` (or, with no count, a list: "JM"
// and the count of its top-level records first), appending them to `out`; gives where the last
// ends. A record that cannot be walked is told naming the item (numbered from `firstNumber`)
// and its byte, a list header that is not there naming `what`.
[[nodiscard]] Result<std::size_t> WalkLaterList(std::span<const std::uint8_t> image, std::size_t at,
                                                std::uint32_t version,
                                                std::vector<ListedRecord>& out,
                                                const std::string& what, std::size_t firstNumber,
                                                std::optional<std::size_t> count = std::nullopt);

// The item lists of a later save and what lies after them, walked to the end of the file.
struct LaterSave {
  std::vector<ListedRecord> items;      // the character's list, each item with its sockets'
  std::size_t listEnd = 0;              // where the corpse section begins
  std::vector<ListedRecord> corpse;     // the items of a corpse, when there is one
  std::vector<ListedRecord> mercenary;  // the hired mercenary's items
  std::vector<ListedRecord> golem;      // the iron golem's item, with its sockets'
  // Versions 87 and 89 end with bytes no known rule explains: where they begin; they are kept
  // byte for byte. The file's end otherwise.
  std::size_t unexplainedFrom = 0;
  LaterHeader header;
  // Why the walk stopped before the end, or what of the header does not match; empty when the
  // whole file was accounted for. The lists then hold the items read up to that point, each
  // with all its sockets' records.
  std::string fault;
};

// Walks the character's item list, the corpse, mercenary and golem sections, to the end of the
// file (or, in 87 and 89, to the bytes after the corpse section). A record that cannot be
// walked is told naming the item and its byte, a section that is not where it must be or a
// file that goes on after its last section naming the byte, and a size or checksum that does
// not match as the header says it; refused only when the header does not lead to the list.
[[nodiscard]] Result<LaterSave> WalkLaterSave(std::span<const std::uint8_t> image);

}  // namespace satchelry
