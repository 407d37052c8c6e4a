#pragma once

// A save as one document: the header and the sections before the item list kept as their
// bytes, then the item lists. From 1.07 on (versions 87 to 99) every list in file order (the
// character's, the corpse's, the hired mercenary's, the iron golem's), each item typed with the
// items in its sockets, and the bytes no rule explains; in a save of 1.00 to 1.06 (version 71)
// the character's list of records of fixed lengths, each with its sockets' records, and the
// corpse and mercenary sections after it as they are. Encoding a decoded save gives the file
// byte for byte; encoding a changed one gives the file the game writes for it, its counts, its
// size and its checksum set.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/error.h"
#include "model/latercodec.h"
#include "model/record.h"

namespace satchelry {

// An item and the items in its sockets, in order: its record's count of them is theirs.
struct ItemGroup {
  LaterItem item;
  std::vector<LaterItem> sockets;

  bool operator==(const ItemGroup&) const = default;
};

// A record of 1.00 to 1.06 and the records in its sockets, as their bytes: their kinds and
// lengths come from their own bits.
struct FixedGroup {
  Bytes record;
  std::vector<Bytes> sockets;

  bool operator==(const FixedGroup&) const = default;
};

struct SaveDocument {
  std::uint32_t version = 0;
  Bytes header;  // the file up to the character's list: size and checksum set when encoded
  std::vector<ItemGroup> items;
  // A corpse: its 12 bytes (unknown, x, y) and its items; none when the save has no corpse.
  std::optional<std::array<std::uint8_t, 12>> corpse;
  std::vector<ItemGroup> corpseItems;
  // An expansion character of 1.09 and later: the mercenary section, with the hired
  // mercenary's list (there exactly when the header names a mercenary), and the golem section.
  bool expansionSections = false;
  std::optional<std::vector<ItemGroup>> mercenary;
  std::optional<ItemGroup> golem;
  // 1.07 and 1.08: the bytes after the corpse section no rule explains; 1.00 to 1.06: the
  // corpse and mercenary sections.
  Bytes tail;
  std::vector<FixedGroup> fixedItems;  // 1.00 to 1.06: the character's list

  bool operator==(const SaveDocument&) const = default;
};

// The document of a save of the game; refused, saying where and why, for a file whose walk does
// not account for every byte, or whose size or checksum does not match.
[[nodiscard]] Result<SaveDocument> DecodeSave(std::span<const std::uint8_t> image);

// The file of the document: refused, naming the item, for an item the version cannot hold.
[[nodiscard]] Result<Bytes> EncodeSave(const SaveDocument& document);

}  // namespace satchelry
