// The transfer between two arbitrary files (the input split at its first byte's share):
// never a crash; a failure writes nothing, a success gives exactly the documented bytes.

#include "rebuild/transfer.h"

#include <algorithm>
#include <cstdlib>

#include "fuzz/memoryfiles.h"
#include "model/gamesave.h"
#include "model/opencharacter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace satchelry;
  if (size == 0) return 0;
  const std::size_t cut = 1 + (size - 1) * data[0] / 256;
  const Bytes source(data + 1, data + cut);
  const Bytes destination(data + cut, data + size);
  fuzz::MemoryFiles files;
  files.files["from.d2s"] = source;
  files.files["to.d2s"] = destination;
  auto moved = TransferInventory(files, "from.d2s", "to.d2s");
  const Bytes& after = files.files["to.d2s"];
  if (!moved) {
    if (after != destination) std::abort();
    return 0;
  }
  // Between saves of 1.07 and later: the destination before its list, the source's list, the
  // destination's sections, with the size and the checksum set; both were walked whole.
  const auto version = SaveVersionOf(source);
  if (HasSaveSignature(source) && version && IsLaterVersion(*version)) {
    const auto from = ParseCharacter("from.d2s", source);
    const auto to = ParseCharacter("to.d2s", destination);
    if (!from || !to || !from->state.writable || !to->state.writable) std::abort();
    if (to->state.saveVersion != *version) std::abort();
    const auto at = [](const Bytes& bytes, std::size_t offset) {
      return bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    };
    Bytes expected(destination.begin(), at(destination, to->state.listOffset));
    expected.insert(expected.end(), at(source, from->state.listOffset),
                    at(source, from->state.listEnd));
    expected.insert(expected.end(), at(destination, to->state.listEnd), destination.end());
    if (after != SealedSave(expected).value()) std::abort();
    return 0;
  }
  // A game save's list is where its header places it, and a game save that receives a list
  // ends with the source's sections.
  const auto listOffset = [](const Bytes& image) {
    return HasSaveSignature(image) ? *ListOffsetByHeader(image)
                                   : *FindListOffset(image, kTransferSearchLast);
  };
  const std::size_t lo = listOffset(source);
  const std::size_t ld = listOffset(destination);
  Bytes expected = destination;
  const std::size_t end = ld + source.size() - lo;
  expected.resize(HasSaveSignature(destination) ? end : std::max(destination.size(), end));
  std::copy(source.begin() + static_cast<std::ptrdiff_t>(lo), source.end(),
            expected.begin() + static_cast<std::ptrdiff_t>(ld));
  if (after != expected) std::abort();
  return 0;
}
