#pragma once

// A record tree: an item's record and the records in its sockets, one after the other, as the
// item files of every editor of 1.07 and later hold it with nothing around it. Which version's
// encoding the bytes are in is told from the bytes alone; a tree converts from one version's
// encoding into another's field by field, and what the other cannot hold is refused by name.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/latercodec.h"
#include "model/savedocument.h"

namespace satchelry {

// The version whose record layout a version's records are in: 89 writes the records of 87.
std::uint32_t EncodingOf(std::uint32_t version);
// Every encoding a record can be in, oldest first: 87, 92, 96, 97, 98, 99 and 105.
std::span<const std::uint32_t> RecordEncodings();

struct DecodedTree {
  ItemGroup tree;
  std::size_t length = 0;  // the bytes of all its records
};

// Decodes the tree that `bytes` begins with, in `version`: the item, then as many records as it
// counts in its sockets, each an item in a socket with none of its own.
[[nodiscard]] std::expected<DecodedTree, LaterFault> DecodeItemTree(
    std::span<const std::uint8_t> bytes, std::uint32_t version);
// The records of the tree in `version`, the item's count of socketed items set to its sockets'.
[[nodiscard]] std::expected<Bytes, LaterFault> EncodeItemTree(const ItemGroup& tree,
                                                              std::uint32_t version);

// How a bare record tree reads: the encoding taken, the tree in it, and every encoding that
// reads the bytes to their last one, in the order they were tried.
struct TreeReading {
  std::uint32_t version = 0;
  ItemGroup tree;
  std::vector<std::uint32_t> readsAs;
};

// Reads a file that is one record tree and nothing else. A file that begins with "JM" is tried
// in 96, 92 and 87 (only 96 when its item version is one that 1.10 and later write), any other
// in 99, 98, 97 and 105; of those that read the bytes to their exact end, the one whose reading
// is least odd (a property list out of id order, a stat the version's table has no use for, a
// name that is no printable text, padding bits that are not 0) is taken, the first tried among
// equals. None: refused, naming the
// file, never guessed.
[[nodiscard]] Result<TreeReading> ReadBareTree(const std::string& path,
                                               std::span<const std::uint8_t> bytes);

struct ConvertOptions {
  // Realm data, whose 96 bits in 1.07 to 1.14d and 128 in the remaster have no known mapping,
  // is dropped (its flag cleared) instead of refusing the item.
  bool dropRealmData = false;
};

struct ConvertedTree {
  ItemGroup tree;
  bool realmDropped = false;
  // What holds its bits but changes its effect ("stat 187 ... does nothing in 1.10-1.14d").
  std::vector<std::string> notes;
};

// Why a tree cannot go into another version, naming the item, the field and the values
// ("Small Charm: coldresist (stat 43) -75 does not fit a save of 1.10-1.14d, which stores -50
// to 205"); `realmOnly` when dropping the realm data is all it would take.
struct ConversionRefusal {
  std::string why;
  bool realmOnly = false;
};

// The tree of records of `from` as records of `to` (both 87 to 105): flags, place, code, quality
// and its data, name and every other field kept; the item version mapped; every property's
// value kept and stored with the target's width and add. Refused for an item version without
// a counterpart, realm data between 1.14d and the remaster, a name character above 0x7F into a
// version of 7-bit names, a defense, durability or property value the target's field cannot
// hold, or a stat it cannot store.
[[nodiscard]] std::expected<ConvertedTree, ConversionRefusal> ConvertItemTree(
    const ItemGroup& tree, std::uint32_t from, std::uint32_t to, ConvertOptions options = {});

}  // namespace satchelry
