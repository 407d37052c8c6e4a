// Open, then save unchanged, from arbitrary bytes: a character that may be rewritten comes
// out with bytes 0 to L + 1 and every record exactly as they went in.

#include <cstdlib>

#include "fuzz/memoryfiles.h"
#include "model/opencharacter.h"
#include "rebuild/rebuild.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace satchelry;
  const Bytes image(data, data + size);
  fuzz::MemoryFiles files;
  files.files["c.d2s"] = image;
  auto table = OpenCharacter(files, "c.d2s");
  if (!table) return 0;
  const ItemTable before = *table;
  auto saved = SaveCharacter(files, *table);
  if (!saved) {
    if (files.files["c.d2s"] != image || *table != before) std::abort();
    return 0;
  }
  if (!before.state.writable) std::abort();
  const Bytes& after = files.files["c.d2s"];
  // A game save or a stash file saved unchanged is the same file, byte for byte.
  if (HasSaveSignature(image) || before.state.stash != StashKind::kNone) {
    if (after != image) std::abort();
    return 0;
  }
  const std::size_t keep = before.state.listOffset + record::kListHeaderSize;
  if (after.size() < image.size() ||
      !std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(keep),
                  after.begin())) {
    std::abort();
  }
  for (std::size_t i = 0; i < before.rows.size(); ++i) {
    const std::size_t at = record::RecordOffset(before.state.listOffset, i);
    if (!std::equal(image.begin() + static_cast<std::ptrdiff_t>(at),
                    image.begin() + static_cast<std::ptrdiff_t>(at + record::kRecordSize),
                    after.begin() + static_cast<std::ptrdiff_t>(at))) {
      std::abort();
    }
  }
  return 0;
}
