// Reading an item file's bare record tree from arbitrary bytes and converting it into every
// encoding: never a crash; a tree that reads encodes back to the bytes exactly, and a tree that
// converts encodes into bytes that read again as that same tree.

#include <cstdlib>

#include "model/itemtree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace satchelry;
  const Bytes bytes(data, data + size);
  const auto reading = ReadBareTree("fuzz.d2i", bytes);
  if (!reading) {
    if (reading.error().message.empty()) std::abort();
    return 0;
  }
  const auto again = EncodeItemTree(reading->tree, reading->version);
  if (!again || *again != bytes) std::abort();
  for (const std::uint32_t to : RecordEncodings()) {
    for (const bool drop : {false, true}) {
      const auto converted =
          ConvertItemTree(reading->tree, reading->version, to, {.dropRealmData = drop});
      if (!converted) {
        if (converted.error().why.empty()) std::abort();
        continue;
      }
      const auto encoded = EncodeItemTree(converted->tree, to);
      if (!encoded) continue;  // a field the codec refuses, with its reason
      const auto decoded = DecodeItemTree(*encoded, to);
      if (!decoded || decoded->length != encoded->size()) std::abort();
      if (decoded->tree != converted->tree) std::abort();
    }
  }
  return 0;
}
