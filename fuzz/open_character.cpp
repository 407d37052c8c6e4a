// Opening a character from arbitrary bytes: never a crash, and a character that opens keeps
// its rows inside what the bytes announce.

#include <cstdlib>

#include "model/gamesave.h"
#include "model/opencharacter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  auto table = satchelry::ParseCharacter("fuzz.d2s", image);
  if (!table) return 0;
  const auto& state = table->state;
  // A list cut right after its marker leaves the offset at the file's end: read-only then.
  if (state.listOffset < 2 || state.listOffset > size) std::abort();
  if (state.listOffset == size) {
    if (state.writable || !table->rows.empty()) std::abort();
    return 0;
  }
  // One row a record: exactly the count in other files; in a game save, the items in sockets
  // too, and fewer where the walk stopped at a fault, which leaves the character read-only.
  std::size_t topLevel = 0;
  for (const auto& row : table->rows) topLevel += satchelry::IsSocketChild(row) ? 0 : 1;
  // A stash file: its rows are its records, each inside the bytes, the items counted.
  if (state.stash != satchelry::StashKind::kNone) {
    for (const auto& row : table->rows) {
      if (row.offset + row.record.size() > size) std::abort();
    }
    if (static_cast<long long>(topLevel) != state.itemCount) std::abort();
    if (state.writable != state.readOnlyMessage.empty()) std::abort();
    return 0;
  }
  if (!satchelry::HasSaveSignature(image) && table->rows.size() != image[state.listOffset])
    std::abort();
  // From 1.07 on the count has 16 bits, which a writable save holds whole.
  const long long count = satchelry::IsLaterVersion(state.saveVersion) && state.writable
                              ? image[state.listOffset] | image[state.listOffset + 1] << 8
                              : image[state.listOffset];
  if (satchelry::HasSaveSignature(image) && static_cast<long long>(topLevel) != count &&
      state.writable) {
    std::abort();
  }
  if (state.writable != state.readOnlyMessage.empty()) std::abort();
  return 0;
}
