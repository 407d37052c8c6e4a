#pragma once

// The files players keep items in beside their characters: the remaster's shared stash (pages
// of 64-byte headers, each with its gold and its length), PlugY's shared and personal stashes
// (a file header, then "ST" pages with flags and a name) and the flat list of ATMA/GoMule
// (a count, the records' version and a checksum). Each is told by its first bytes; its records
// are those of a save of their version. A stash is walked into its frame (headers, pages and
// where each page's records lie) and built again from that frame and new records per page.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/laterrecord.h"

namespace satchelry {

enum class StashKind { kNone, kSharedStash, kPlugyShared, kPlugyPersonal, kAtma };

// What the first bytes say the file is; kNone for anything else (a save among them).
StashKind StashKindOf(std::span<const std::uint8_t> image);
// "the remaster's shared stash", "PlugY's shared stash", ...
const char* StashKindName(StashKind kind);
// True for the kinds whose items lie on pages.
inline bool HasPages(StashKind kind) {
  return kind != StashKind::kNone && kind != StashKind::kAtma;
}

// The most gold a page of the remaster's shared stash holds.
inline constexpr std::uint32_t kMostPageGold = 2'500'000;
// The longest page name PlugY keeps.
inline constexpr std::size_t kLongestPageName = 20;

struct StashPage {
  std::size_t offset = 0;     // where the page begins
  std::size_t end = 0;        // where it ends
  std::size_t recordsAt = 0;  // where its records begin
  // Whether it holds item records; a page of 105's materials tab or its chronicle is kept as
  // its bytes.
  bool items = true;
  std::uint32_t version = 0;           // its records' version
  std::uint32_t gold = 0;              // the remaster's page: its gold
  std::uint32_t type = 0;              // the remaster's page: 0 an item tab, in 105 1 and 2
  std::optional<std::uint32_t> flags;  // PlugY: a page of PlugY 11.01 and later has them
  std::string name;                    // PlugY: the page's name, its bytes
  std::vector<ListedRecord> records;   // each item with its sockets' records after it
};

struct StashFile {
  StashKind kind = StashKind::kNone;
  std::uint32_t version = 0;  // the records' version (96 for PlugY)
  std::size_t headerSize = 0;
  // PlugY's shared stash: its gold, which only a file of version "02" holds ("01" none).
  std::optional<std::uint32_t> sharedGold;
  std::vector<StashPage> pages;  // ATMA/GoMule: one page, the whole list
  // Why the walk stopped before the end, naming the page, the item, the byte and what is
  // wrong; empty when every byte was accounted for. The pages then hold what was read.
  std::string fault;
};

// Walks a stash file to its end. Refused only for a file that is no stash; what does not read
// is told in `fault`, with the pages and records read up to it.
[[nodiscard]] Result<StashFile> WalkStash(std::span<const std::uint8_t> image);

// The records of one page as a file holds them: each item followed by its sockets' records,
// and how many items (not counting those in sockets) they are.
struct PageRecords {
  Bytes bytes;
  std::size_t count = 0;
};

// The file of `frame` (as walked from `old`) with `pages` as its pages' records (one entry per
// page of the frame; a page kept as its bytes takes none): the counts, the remaster's page
// lengths, PlugY's page count and version, the ATMA checksum set; the gold and names as the
// frame gives them; every other byte as `old` has it, and where each page's records begin.
// The gold and names are written as the frame has them: the commands that change them keep
// them within the game's bounds. Refused for a name holding a zero byte, or a count past 65535.
struct BuiltStash {
  Bytes image;
  std::vector<std::size_t> recordsAt;
};
[[nodiscard]] Result<BuiltStash> BuildStash(const StashFile& frame,
                                            std::span<const std::uint8_t> old,
                                            const std::vector<PageRecords>& pages);

}  // namespace satchelry
