/*
 * Edits the pages of a stash file by rebuilding the file around a changed frame. Each operation
 * takes a frame from FrameFor, which refuses the wrong kind of stash or a page out of range, then
 * makes its own checks, changes that local frame and hands it to WriteStash with the rows of
 * table.inFile. A refusal therefore comes before anything is written. Removing a page also
 * renumbers the rows behind it, since a row refers to its page by index.
 */
#include "editing/stashpages.h"

#include <algorithm>

#include "model/stashtable.h"

namespace satchelry {
namespace {

// PlugY's flag of a page of the shared stash.
constexpr std::uint32_t kSharedPageFlag = 1;

bool IsPlugy(StashKind kind) {
  return kind == StashKind::kPlugyShared || kind == StashKind::kPlugyPersonal;
}

// The frame of a stash of the kinds `allowed` accepts, with page `page` in it when one is
// named.
Result<StashFile> FrameFor(const ItemTable& table, bool allowed, const std::string& why,
                           std::optional<std::size_t> page) {
  const CharacterState& state = table.state;
  if (!allowed) {
    return Fail(ErrorCode::kRefused,
                "\"" + state.path + "\" is " +
                    (state.stash == StashKind::kNone ? std::string("no stash file")
                                                     : StashKindName(state.stash)) +
                    ": " + why + ". Nothing was written.");
  }
  auto frame = StashFrameOf(state);
  if (!frame) return std::unexpected(frame.error());
  // Pages count from 0 here and from 1 in messages: with 3 pages, index 2 passes, while index 3 is
  // refused with "choose one from 1 to 3".
  if (page && *page >= frame->pages.size()) {
    return Fail(ErrorCode::kRefused,
                "\"" + state.path + "\" has " + std::to_string(frame->pages.size()) +
                    " pages: choose one from 1 to " + std::to_string(frame->pages.size()) +
                    ". Nothing was written.");
  }
  return frame;
}

}  // namespace

Result<void> SetPageGold(FileService& files, ItemTable& table, std::size_t page,
                         std::uint32_t gold) {
  auto frame = FrameFor(table, table.state.stash == StashKind::kSharedStash,
                        "only the pages of the remaster's shared stash hold gold", page);
  if (!frame) return std::unexpected(frame.error());
  if (gold > kMostPageGold) {
    return Fail(ErrorCode::kRefused, std::to_string(gold) +
                                         " gold is more than a page holds (0 to 2500000). "
                                         "Nothing was written.");
  }
  // FrameFor has already checked the index against the page count. A page without parsed items is
  // refused even when the gold is in range.
  if (!frame->pages[page].items) {
    return Fail(ErrorCode::kRefused, "Page " + std::to_string(page + 1) +
                                         " is kept as its bytes: its gold is not changed. "
                                         "Nothing was written.");
  }
  frame->pages[page].gold = gold;
  return WriteStash(files, table, table.inFile, *frame);
}

Result<void> SetPageName(FileService& files, ItemTable& table, std::size_t page,
                         const std::string& name) {
  auto frame = FrameFor(table, IsPlugy(table.state.stash),
                        "only the pages of PlugY's stashes have names", page);
  if (!frame) return std::unexpected(frame.error());
  // Bytes 0x20 to 0x7E pass, so 0x7F and 0xE9 do not. An empty name passes too, which leaves the
  // page unnamed.
  const bool printable = std::all_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
  if (name.size() > kLongestPageName || !printable) {
    return Fail(ErrorCode::kRefused, "A page's name holds at most " +
                                         std::to_string(kLongestPageName) +
                                         " letters, digits, spaces and signs of plain ASCII; \"" +
                                         Printable(name) + "\" does not fit. Nothing was written.");
  }
  frame->pages[page].name = name;
  return WriteStash(files, table, table.inFile, *frame);
}

Result<void> AppendPage(FileService& files, ItemTable& table) {
  auto frame = FrameFor(table, IsPlugy(table.state.stash), "only PlugY's stashes take a page added",
                        std::nullopt);
  if (!frame) return std::unexpected(frame.error());
  StashPage page;
  page.version = frame->version;
  // One page with flags is enough to give the new page flags; a stash without pages has no example
  // to follow and gets them as well. Otherwise the field stays unset.
  const bool flagged =
      frame->pages.empty() || std::any_of(frame->pages.begin(), frame->pages.end(),
                                          [](const StashPage& p) { return p.flags.has_value(); });
  if (flagged) {
    page.flags = table.state.stash == StashKind::kPlugyShared ? kSharedPageFlag : 0;
  }
  frame->pages.push_back(std::move(page));
  return WriteStash(files, table, table.inFile, *frame);
}

Result<void> RemovePage(FileService& files, ItemTable& table, std::size_t page) {
  auto frame =
      FrameFor(table, IsPlugy(table.state.stash), "only PlugY's stashes have a page removed", page);
  if (!frame) return std::unexpected(frame.error());
  // Both lists must be free of the page: table.rows can hold an added row not yet in the file, and
  // table.inFile a deleted one that still is. A row without a page never matches.
  for (const auto* rows : {&table.rows, &table.inFile}) {
    for (const ItemRow& row : *rows) {
      if (row.page == page) {
        return Fail(ErrorCode::kRefused, "Page " + std::to_string(page + 1) + " holds " +
                                             RowName(row) +
                                             ": only an empty page is removed. Nothing was "
                                             "written.");
      }
    }
  }
  frame->pages.erase(frame->pages.begin() + static_cast<std::ptrdiff_t>(page));
  // A copy is renumbered, so the table keeps its old indexes if the write fails. Removing index 1
  // turns a row's page 2 into 1 and leaves page 0; no row sits on 1 itself, as the loop above has
  // checked.
  std::vector<ItemRow> inFile = table.inFile;
  for (ItemRow& row : inFile) {
    if (row.page && *row.page > page) --*row.page;
  }
  if (auto written = WriteStash(files, table, std::move(inFile), *frame); !written) return written;
  // The rows not in the file move up too.
  for (ItemRow& row : table.rows) {
    // Reached only after a successful write, so these rows never move ahead of the file.
    if (row.source != RowSource::kCharacter && row.page && *row.page > page) --*row.page;
  }
  return {};
}

}  // namespace satchelry
