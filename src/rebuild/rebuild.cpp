#include "rebuild/rebuild.h"

#include <algorithm>

#include "model/opencharacter.h"
#include "model/recordsources.h"

namespace satchelry {
namespace {

using record::kListTerminator;
constexpr std::size_t kTerminatorSize = sizeof(kListTerminator);
// The file is at least this many bytes past the list end before the terminator is added.
constexpr std::size_t kMinTailPastEnd = 4;

std::unexpected<Error> NotSaved(const Error& error) {
  if (error.code == ErrorCode::kUnconfirmed) {
    return Fail(error.code, "Your character was written, but the write could not be confirmed: " +
                                error.message + " Open the character again to see what it holds.");
  }
  return Fail(error.code, "Your character was not saved. " + error.message);
}

std::unexpected<Error> TooManyRows(std::size_t n) {
  return Fail(ErrorCode::kTooManyRows, "The item list holds " + std::to_string(n) +
                                           " items, but a character can hold at most 255: remove " +
                                           std::to_string(n - kMaxListRows) + " and save again.");
}

// Where the list read from a game save ends: after its count's records, each with the records
// in its sockets. The character opened writable, so the walk holds.
std::size_t GameListEnd(const CharacterState& state) {
  std::size_t at = state.listOffset + record::kListHeaderSize;
  const std::size_t count = state.image[state.listOffset + record::kCountByte];
  for (std::size_t i = 0; i < count; ++i) at += GroupAt(state.image, at, true)->length;
  return at;
}

// A game save: the new list, then the corpse and mercenary sections exactly as they were read.
// Each item brings the items in its sockets along.
Result<RebuiltCharacter> RebuildGameSave(FileService& files, const ItemTable& table) {
  const CharacterState& state = table.state;
  RecordSources sources(files, state);
  const Bytes& old = state.image;
  RebuiltCharacter out;
  out.image.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(state.listOffset + record::kListHeaderSize));
  std::size_t n = 0;
  for (const ItemRow& row : table.rows) {
    if (IsSocketChild(row)) continue;
    auto item = sources.CopyOf(row);
    if (!item) return std::unexpected(item.error());
    out.image.insert(out.image.end(), item->begin(), item->end() - 1);  // not the trailing byte
    ++n;
  }
  if (n > kMaxListRows) {
    return TooManyRows(n);
  }
  out.image[state.listOffset + record::kCountByte] = static_cast<std::uint8_t>(n);
  out.image.insert(out.image.end(), old.begin() + static_cast<std::ptrdiff_t>(GameListEnd(state)), old.end());

  out.rows = table.rows;
  std::size_t at = state.listOffset + record::kListHeaderSize;
  for (ItemRow& row : out.rows) {
    row.fromFile = state.path;
    row.sourceOffset = std::to_string(at);
    at += LayoutOf(std::span<const std::uint8_t>(out.image).subspan(at), true).length;
  }
  out.itemCount = static_cast<long long>(out.rows.size()) - 1;
  return out;
}

}  // namespace

Result<RebuiltCharacter> RebuildCharacter(FileService& files, const ItemTable& table) {
  const CharacterState& state = table.state;
  if (state.listOffset == 0) {
    return Fail(ErrorCode::kNoItemList, "No character is open.");
  }
  if (!state.writable) return Fail(ErrorCode::kReadOnlyCharacter, ReadOnlyMessage(state));
  if (HasSaveSignature(state.image)) return RebuildGameSave(files, table);
  const std::size_t n = table.rows.size();
  if (n > kMaxListRows) {
    return TooManyRows(n);
  }

  const Bytes& old = state.image;
  if (state.listOffset + record::kListHeaderSize > old.size()) {
    return Fail(ErrorCode::kNoItemList, "\"" + state.path + "\" holds no item list at offset " +
                                            std::to_string(state.listOffset) + ".");
  }

  RecordSources sources(files, state);
  std::vector<Bytes> staged;
  staged.reserve(n);
  for (const ItemRow& row : table.rows) {
    auto item = sources.CopyOf(row);
    if (!item) return std::unexpected(item.error());
    staged.push_back(std::move(*item));
  }

  const std::size_t listEnd = record::RecordOffset(state.listOffset, n);
  const std::size_t fillEnd = std::max(old.size(), listEnd + kMinTailPastEnd);
  RebuiltCharacter out;
  out.image = old;
  out.image.resize(fillEnd + kTerminatorSize, 0x00);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy_n(staged[i].begin(), record::kRecordSize,
                out.image.begin() + static_cast<std::ptrdiff_t>(record::RecordOffset(state.listOffset, i)));
  }
  std::copy_n(kListTerminator, kTerminatorSize, out.image.begin() + static_cast<std::ptrdiff_t>(listEnd));
  std::fill(out.image.begin() + static_cast<std::ptrdiff_t>(listEnd + kTerminatorSize), out.image.end(),
            0x00);
  out.image[state.listOffset + record::kCountByte] = static_cast<std::uint8_t>(n);

  out.rows = table.rows;
  for (std::size_t i = 0; i < n; ++i) {
    out.rows[i].fromFile = state.path;
    out.rows[i].sourceOffset = std::to_string(record::RecordOffset(state.listOffset, i));
  }
  out.itemCount = static_cast<long long>(n) - 1;
  return out;
}

Result<void> SaveCharacter(FileService& files, ItemTable& table) {
  auto rebuilt = RebuildCharacter(files, table);
  if (!rebuilt) return NotSaved(rebuilt.error());
  auto lock = files.Lock(table.state.path);
  if (!lock) return NotSaved(lock.error());
  if (auto unchanged = CheckUnchangedOnDisk(files, table.state); !unchanged) {
    return NotSaved(unchanged.error());
  }
  if (auto written = files.ReplaceAtomically(table.state.path, rebuilt->image); !written) {
    return NotSaved(written.error());
  }
  table.rows = std::move(rebuilt->rows);
  table.state.itemCount = rebuilt->itemCount;
  table.state.image = std::move(rebuilt->image);
  return {};
}

}  // namespace satchelry
