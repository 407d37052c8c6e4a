/*
 * Turns the bytes of a stash file into table rows, and edited rows back into a file. ParseStash
 * walks the bytes, makes a row for each record and keeps the page layout, emptied of records,
 * beside the image as the frame. ItemPageOf checks a chosen page against that frame. For a save,
 * WriteStash has RebuildStashImage lay the rows' records into a frame and walk the result again
 * before anything is written. After the write, the table's offsets, list end and frame move on to
 * the new file, so that the next save starts from it.
 */
#include "model/stashtable.h"

#include <algorithm>
#include <unordered_map>

#include "model/laterrecord.h"
#include "model/modtables.h"
#include "model/opencharacter.h"

namespace satchelry {
namespace {

// The frame of a walked file, without its records.
std::shared_ptr<const StashFile> FrameOf(StashFile file) {
  // The rows carry the records from here on, so the frame keeps just what a rebuild needs of each
  // page. It is const and shared, so copies of a table's state can hold the same one.
  for (StashPage& page : file.pages) page.records.clear();
  return std::make_shared<const StashFile>(std::move(file));
}

}  // namespace

Result<ItemTable> ParseStash(const std::string& path, std::span<const std::uint8_t> image) {
  auto walked = WalkStash(image);
  if (!walked) {
    return Fail(ErrorCode::kNoItemList, "\"" + path + "\" is not a file this editor can open: " +
                                            walked.error().message + ".");
  }
  ItemTable table;
  CharacterState& state = table.state;
  const bool paged = HasPages(walked->kind);
  long long number = 0, items = 0;
  std::size_t records = 0;
  for (const StashPage& page : walked->pages) records += page.records.size();
  table.rows.reserve(records);
  for (std::size_t p = 0; p < walked->pages.size(); ++p) {
    const StashPage& page = walked->pages[p];
    // A record's parent is counted from the start of its own page, while row numbers run on
    // through the whole file. If the first page has 5 records, rows 0 to 4, then parent 2 on the
    // second page is row 7.
    const long long first = number;
    for (const ListedRecord& listed : page.records) {
      ItemRow row = RecordRow(RowSource::kCharacter, path, image, listed.offset,
                              LaterMap(listed.record, page.version), true, number++);
      row.children = listed.record.socketedItems;
      if (listed.parent) {
        row.parent = first + static_cast<long long>(*listed.parent);
      } else {
        // Records in sockets are not counted: an item with two others in its sockets makes three
        // rows but adds 1 here.
        ++items;
      }
      if (paged) row.page = p;
      table.rows.push_back(std::move(row));
    }
  }
  state.path = path;
  // Where the first page's list begins (ATMA: its header's count), inside the file even where
  // the walk stopped.
  const std::size_t list = walked->pages.empty() || walked->kind == StashKind::kAtma
                               ? 3
                               : walked->pages.front().recordsAt - 4;
  state.listOffset = std::min(list, image.size() - 1);
  state.itemCount = items;
  state.listEnd = image.size();
  state.saveVersion = walked->version;
  state.expansion = true;
  state.stash = walked->kind;
  state.tables = TablesGeneration();
  // A walk that stopped early still gives the rows it reached. The file must not be rebuilt from
  // them, since whatever lies past the fault has no row and would be lost.
  if (!walked->fault.empty()) state.readOnlyMessage = walked->fault + "; the file opens read-only.";
  state.writable = state.readOnlyMessage.empty();
  state.image.assign(image.begin(), image.end());
  // Stays last: it moves the walk's result away, and the kind, version and fault above are read
  // from it.
  state.stashFrame = FrameOf(std::move(*walked));
  return table;
}

// Pages count from 0 here and from 1 in the messages: of 3 pages, 0 to 2 pass the range check, and
// 3 is refused with "choose one from 1 to 3". The range is checked before the page is looked at.
Result<std::size_t> ItemPageOf(const CharacterState& state, std::optional<std::size_t> page) {
  const std::string file = "\"" + state.path + "\"";
  if (!HasPages(state.stash)) {
    return Fail(ErrorCode::kRefused, file + " has no pages: choose no page. Nothing was written.");
  }
  if (!state.stashFrame) return Fail(ErrorCode::kReadOnlyCharacter, ReadOnlyMessage(state));
  const auto& pages = state.stashFrame->pages;
  if (!page) {
    const auto first =
        std::find_if(pages.begin(), pages.end(), [](const StashPage& p) { return p.items; });
    if (first == pages.end()) {
      return Fail(ErrorCode::kRefused,
                  file + " has no page that holds items. Nothing was written.");
    }
    return static_cast<std::size_t>(first - pages.begin());
  }
  if (*page >= pages.size()) {
    return Fail(ErrorCode::kRefused, file + " has " + std::to_string(pages.size()) +
                                         " pages: choose one from 1 to " +
                                         std::to_string(pages.size()) + ". Nothing was written.");
  }
  if (!pages[*page].items) {
    return Fail(ErrorCode::kRefused, "Page " + std::to_string(*page + 1) + " of " + file +
                                         " is Reign of the Warlock's " +
                                         (pages[*page].type == 1 ? "materials tab" : "chronicle") +
                                         ", which this editor keeps as it is. Nothing was "
                                         "written.");
  }
  return *page;
}

// Gives a copy, so that a caller can change the frame for a save while the table keeps the one
// that matches its image.
Result<StashFile> StashFrameOf(const CharacterState& state) {
  if (!state.writable || !state.stashFrame || !state.stashFrame->fault.empty())
    return Fail(ErrorCode::kReadOnlyCharacter, ReadOnlyMessage(state));
  return *state.stashFrame;
}

Result<void> WriteStash(FileService& files, ItemTable& table, std::vector<ItemRow> inFile,
                        const StashFile& frame) {
  CharacterState& state = table.state;
  std::vector<Bytes> records;
  for (const ItemRow& r : inFile) records.push_back(r.record);
  // The rebuild takes the state as const. If it refuses, or the write after it fails, the function
  // returns before a row has been given a new offset.
  auto built = RebuildStashImage(state, frame, inFile, records);
  if (!built) return std::unexpected(built.error());
  if (auto written = WriteCharacter(files, state, std::move(built->image), WriteWhen::kChanged);
      !written)
    return written;
  // The rows keep their order: each of the file's rows takes the offset its record now has.
  std::unordered_map<std::size_t, std::size_t> indexOf;
  // The old and new lists are paired by position, so entry i of both must be the same record. A
  // table row finds its entry by its old offset: if entry 1 lay at 120 and its record now begins
  // at 150, the row at 120 moves to 150.
  for (std::size_t i = 0; i < table.inFile.size() && i < inFile.size(); ++i)
    indexOf.emplace(table.inFile[i].offset, i);
  for (ItemRow& row : table.rows) {
    if (row.source != RowSource::kCharacter) continue;
    if (const auto found = indexOf.find(row.offset); found != indexOf.end()) {
      row.offset = built->offsets[found->second];
      row.page = inFile[found->second].page;
    }
  }
  // Has to follow the loops above: they match rows by the old offsets in table.inFile, which is
  // replaced here.
  for (std::size_t i = 0; i < inFile.size(); ++i) inFile[i].offset = built->offsets[i];
  table.inFile = std::move(inFile);
  // The new image was moved out of `built` for the write, so its length is taken from the state.
  state.listEnd = state.image.size();
  state.stashFrame = built->frame;
  return {};
}

Result<StashImage> RebuildStashImage(const CharacterState& state, const StashFile& frame,
                                     const std::vector<ItemRow>& rows,
                                     const std::vector<Bytes>& records) {
  const auto refused = [&](const std::string& why) {
    return Fail(ErrorCode::kBadRecord, "The new bytes of \"" + state.path +
                                           "\" do not read back as this editor built them (" + why +
                                           "), so nothing was written.");
  };
  // If no page holds items, this equals the number of pages, and the check in the loop then
  // refuses a row that has no page.
  const std::size_t firstItemPage =
      static_cast<std::size_t>(std::find_if(frame.pages.begin(), frame.pages.end(),
                                            [](const StashPage& page) { return page.items; }) -
                               frame.pages.begin());
  std::vector<PageRecords> pages(frame.pages.size());
  std::vector<std::size_t> within(rows.size());
  std::vector<std::size_t> pageOf(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t p = rows[i].page.value_or(firstItemPage);
    if (p >= pages.size() || !frame.pages[p].items) {
      return Fail(ErrorCode::kRefused, RowName(rows[i]) + " is on page " + std::to_string(p + 1) +
                                           ", which \"" + state.path +
                                           "\" holds no items on; nothing was written.");
    }
    pageOf[i] = p;
    // A record's place within its page is the length of what was put there before it. Records of
    // 20 and 30 bytes get 0 and 20; if the page's records begin at 100 in the built file, their
    // offsets are 100 and 120.
    within[i] = pages[p].bytes.size();
    pages[p].bytes.insert(pages[p].bytes.end(), records[i].begin(), records[i].end());
    // A record in a socket adds its bytes to the page but not to the page's count, the same rule
    // by which ParseStash counts items.
    if (!rows[i].parent) ++pages[p].count;
  }
  auto built = BuildStash(frame, state.image, pages);
  if (!built) return std::unexpected(built.error());
  StashImage out;
  for (std::size_t i = 0; i < rows.size(); ++i)
    out.offsets.push_back(built->recordsAt[pageOf[i]] + within[i]);
  // Nothing marks where a record of the remaster begins: only a walk that ends where each
  // page ends proves the bytes.
  const auto again = WalkStash(built->image);
  if (!again) return refused(again.error().message);
  if (!again->fault.empty()) return refused(again->fault);
  std::size_t read = 0;
  for (const StashPage& page : again->pages) read += page.records.size();
  // Both sides include the records in sockets. An equal number does not yet show that each record
  // is the right one, so the bytes are compared next.
  if (read != rows.size()) {
    return refused("they hold " + std::to_string(read) + " items, not " +
                   std::to_string(rows.size()));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto at = built->image.begin() + static_cast<std::ptrdiff_t>(out.offsets[i]);
    if (built->image.size() - out.offsets[i] < records[i].size() ||
        !std::equal(records[i].begin(), records[i].end(), at)) {
      return refused(RowName(rows[i]) + " reads otherwise");
    }
  }
  out.image = std::move(built->image);
  out.frame = FrameOf(std::move(*again));
  return out;
}

}  // namespace satchelry
