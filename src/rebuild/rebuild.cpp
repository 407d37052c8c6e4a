/*
 * Turns a table's rows back into the bytes of its file and saves them. RebuildCharacter picks one
 * of three layouts: a stash file, a game save with its signature, or other bytes with fixed-size
 * records. Each takes its records from StagedRecords, lays them out, and returns the image with
 * the rows at their new offsets. The table is not changed by a rebuild, so one can serve as a
 * trial; SaveCharacter updates the table only after the write has succeeded.
 */
#include "rebuild/rebuild.h"

#include <algorithm>

#include "items/adding.h"
#include "model/gamesave.h"
#include "model/opencharacter.h"
#include "model/stashtable.h"

namespace satchelry {
namespace {

using record::kListTerminator;
constexpr std::size_t kTerminatorSize = sizeof(kListTerminator);
// The file is at least this many bytes past the list end before the terminator is added.
constexpr std::size_t kMinTailPastEnd = 4;

// An unconfirmed write may already have replaced the file, so it must not be reported as "not
// saved". The error code is passed on unchanged in both cases.
std::unexpected<Error> NotSaved(const Error& error) {
  if (error.code == ErrorCode::kUnconfirmed) {
    return Fail(error.code, "Your character was written, but the write could not be confirmed: " +
                                error.message + " Open the character again to see what it holds.");
  }
  return Fail(error.code, "Your character was not saved. " + error.message);
}

// Call this only with `n` above `most`: the difference is unsigned and would wrap around
// otherwise. With 3 rows too many, the message asks for 3 to be removed.
std::unexpected<Error> TooManyRows(std::size_t n, std::size_t most = kMaxListRows) {
  return Fail(ErrorCode::kTooManyRows, "The item list holds " + std::to_string(n) +
                                           " items, but a character can hold at most " +
                                           std::to_string(most) + ": remove " +
                                           std::to_string(n - most) + " and save again.");
}

// Every row's record, in row order, each added row that OK never placed placed by its rule.
Result<std::vector<Bytes>> StagedRecords(const ItemTable& table) {
  std::vector<Bytes> staged;
  staged.reserve(table.rows.size());
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const ItemRow& row = table.rows[i];
    Bytes record = row.record;
    // The placed record goes into the staged copy alone, so a save that fails later leaves the row
    // unplaced in the table.
    if (!row.placed) {
      auto placed = PlaceAtSave(table, static_cast<int>(i));
      if (!placed) return std::unexpected(placed.error());
      record = std::move(*placed);
    }
    // The check follows the placing, so it covers the bytes that will be written. RowsInCharacter
    // advances by the layout's length and not by the record's size, so a record of another size
    // would shift the offsets of the rows after it.
    if (!IsWholeRecordOf(record, 0, *row.layout)) {
      return Fail(ErrorCode::kBadRecord, RowName(row) + " is no whole item record of \"" +
                                             row.file + "\", so it cannot be written.");
    }
    staged.push_back(std::move(record));
  }
  return staged;
}

// The rows as they stand in the new file: each at its new offset in the character, placed.
std::vector<ItemRow> RowsInCharacter(const ItemTable& table, std::vector<Bytes>&& staged,
                                     std::size_t first) {
  // The records are moved out of `staged`, so the image must have been built from them before this
  // is called.
  std::vector<ItemRow> rows = table.rows;
  std::size_t at = first;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ItemRow& row = rows[i];
    row.record = std::move(staged[i]);
    row.source = RowSource::kCharacter;
    row.file = table.state.path;
    // Offsets add up from `first`: with records of 27 bytes and a start of 100, the rows stand at
    // 100, 127 and 154. This holds only where the records follow one another without a gap.
    row.offset = at;
    row.placed = true;
    row.byBits = HasSaveSignature(table.state.image);
    at += row.layout->length;
  }
  return rows;
}

// A game save: the new list, then the corpse and mercenary sections exactly as they were read.
// Each item's row is followed by the rows of the items in its sockets.
Result<RebuiltCharacter> RebuildGameSave(const ItemTable& table) {
  const CharacterState& state = table.state;
  const Bytes& old = state.image;
  // Only top-level rows enter the count and the limit, while the records of socketed items are
  // still written with the others.
  const std::size_t n = TopLevelRows(table);
  // From 1.07 on the count has 16 bits; before, only its low byte is written.
  const bool later = IsLaterVersion(state.saveVersion);
  const std::size_t most = later ? kMaxLaterListRows : kMaxListRows;
  if (n > most) return TooManyRows(n, most);
  auto staged = StagedRecords(table);
  if (!staged) return std::unexpected(staged.error());
  const std::size_t first = state.listOffset + record::kListHeaderSize;
  RebuiltCharacter out;
  // The old list header is copied along with all that comes before it; its count is corrected
  // below.
  out.image.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(first));
  for (const Bytes& record : *staged)
    out.image.insert(out.image.end(), record.begin(), record.end());
  // The low byte goes first into its own place, the high byte into another: a count of 300 is
  // written as 44 and 1.
  out.image[state.listOffset + record::kCountByte] = static_cast<std::uint8_t>(n);
  if (later) out.image[state.listOffset + kCountHighByte] = static_cast<std::uint8_t>(n >> 8);
  out.image.insert(out.image.end(), old.begin() + static_cast<std::ptrdiff_t>(state.listEnd),
                   old.end());
  // The end is measured from the back, as the tail keeps its length: if the old file has 1000
  // bytes and its list ends at 700, a new image of 1027 bytes has its list end at 727.
  const std::size_t listEnd = out.image.size() - (old.size() - state.listEnd);
  out.rows = RowsInCharacter(table, std::move(*staged), first);
  out.listEnd = listEnd;
  out.itemCount = static_cast<long long>(n) - 1;
  if (later) {
    // This needs the finished image, with records, count and tail in place, and the rows at their
    // new offsets. The image it returns is the one to be written, so later changes to the bytes
    // would escape it.
    auto checked = CheckedSave(state.path, std::move(out.image), out.rows);
    if (!checked) return std::unexpected(checked.error());
    out.image = std::move(*checked);
  }
  return out;
}

// A stash file: every page's records from its rows, the frame around them as it was read.
Result<RebuiltCharacter> RebuildStash(const ItemTable& table) {
  auto staged = StagedRecords(table);
  if (!staged) return std::unexpected(staged.error());
  auto frame = StashFrameOf(table.state);
  if (!frame) return std::unexpected(frame.error());
  // The image is built while `staged` still holds the records; the next step moves them into the
  // rows.
  auto built = RebuildStashImage(table.state, *frame, table.rows, *staged);
  if (!built) return std::unexpected(built.error());
  RebuiltCharacter out;
  // The offsets counted from 0 are placeholders, since the frame's own bytes lie around the
  // records. The loop below puts in the real ones, one for each row.
  out.rows = RowsInCharacter(table, std::move(*staged), 0);
  for (std::size_t i = 0; i < out.rows.size(); ++i) out.rows[i].offset = built->offsets[i];
  out.itemCount = static_cast<long long>(TopLevelRows(table)) - 1;
  // The size is read before the image is moved away in the next line.
  out.listEnd = built->image.size();
  out.image = std::move(built->image);
  out.stashFrame = std::move(built->frame);
  return out;
}

}  // namespace

Result<RebuiltCharacter> RebuildCharacter(const ItemTable& table) {
  const CharacterState& state = table.state;
  // An offset of 0 stands for no open file. The test comes before the choice of layout, so a stash
  // needs an offset other than 0 as well.
  if (state.listOffset == 0) {
    return Fail(ErrorCode::kNoItemList, "No character is open.");
  }
  if (!state.writable) return Fail(ErrorCode::kReadOnlyCharacter, ReadOnlyMessage(state));
  if (state.stash != StashKind::kNone) return RebuildStash(table);
  if (HasSaveSignature(state.image)) return RebuildGameSave(table);
  const std::size_t n = table.rows.size();
  if (n > kMaxListRows) {
    return TooManyRows(n);
  }

  const Bytes& old = state.image;
  // The list header must lie wholly within the file, because only its count is rewritten and its
  // other bytes are kept.
  if (state.listOffset + record::kListHeaderSize > old.size()) {
    return Fail(ErrorCode::kNoItemList, "\"" + state.path + "\" holds no item list at offset " +
                                            std::to_string(state.listOffset) + ".");
  }
  // The records are put at fixed distances and exactly kRecordSize bytes are copied from each, so
  // a shorter one would be read past its end and a longer one cut off.
  for (const ItemRow& row : table.rows) {
    if (row.layout->length != record::kRecordSize) {
      return Fail(ErrorCode::kRefused,
                  RowName(row) + " is a record of the kind \"" + row.layout->name + "\" (" +
                      std::to_string(row.layout->length) + " bytes), but \"" + state.path +
                      "\" is no save of the game and holds only fixed 27-byte records of the "
                      "kind \"" +
                      record::kLayout27.name + "\".");
    }
  }
  auto staged = StagedRecords(table);
  if (!staged) return std::unexpected(staged.error());

  const std::size_t listEnd = record::RecordOffset(state.listOffset, n);
  // The larger of the two sizes wins: with an old file of 1000 bytes, a list end of 990 gives 1000
  // and one of 998 gives 1002. The terminator's size is added on top, so the terminator always
  // fits.
  const std::size_t fillEnd = std::max(old.size(), listEnd + kMinTailPastEnd);
  RebuiltCharacter out;
  out.image = old;
  out.image.resize(fillEnd + kTerminatorSize, 0x00);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy_n(
        (*staged)[i].begin(), record::kRecordSize,
        out.image.begin() + static_cast<std::ptrdiff_t>(record::RecordOffset(state.listOffset, i)));
  }
  std::copy_n(kListTerminator, kTerminatorSize,
              out.image.begin() + static_cast<std::ptrdiff_t>(listEnd));
  // The bytes behind the terminator are cleared, so a list that became shorter leaves no old
  // records there. Unlike in a game save, what followed the list is not kept.
  std::fill(out.image.begin() + static_cast<std::ptrdiff_t>(listEnd + kTerminatorSize),
            out.image.end(), 0x00);
  out.image[state.listOffset + record::kCountByte] = static_cast<std::uint8_t>(n);
  out.rows = RowsInCharacter(table, std::move(*staged), record::RecordOffset(state.listOffset, 0));
  // The item count in memory is one less than the count in the header, so the two must not be
  // swapped.
  out.itemCount = static_cast<long long>(n) - 1;
  return out;
}

Result<void> SaveCharacter(FileService& files, ItemTable& table) {
  auto rebuilt = RebuildCharacter(table);
  if (!rebuilt) return NotSaved(rebuilt.error());
  // Only the image is moved out; the rows, counts and frame in `rebuilt` are still needed below.
  // If the write fails, the table keeps its rows and unsaved edits.
  if (auto written = WriteCharacter(files, table.state, std::move(rebuilt->image)); !written)
    return NotSaved(written.error());
  table.rows = std::move(rebuilt->rows);
  // `inFile` is copied from the new rows, so both lists start out equal after a save.
  table.inFile = table.rows;
  table.state.itemCount = rebuilt->itemCount;
  table.state.listEnd = rebuilt->listEnd;
  // Only the stash layout returns a frame; for the others the one in the state stays as it is.
  if (rebuilt->stashFrame) table.state.stashFrame = std::move(rebuilt->stashFrame);
  return {};
}

}  // namespace satchelry
