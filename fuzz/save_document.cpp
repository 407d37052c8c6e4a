// Decoding a save of any version from arbitrary bytes: never a crash, and a save that
// decodes encodes back to its bytes exactly. The input's size and checksum are set first where
// its version has them, so that mutations reach the lists rather than stop at the header.

#include <algorithm>
#include <cstdlib>

#include "model/latersave.h"
#include "model/savedocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace satchelry;
  Bytes image(data, data + size);
  const std::uint32_t version =
      size >= 8 ? data[4] | data[5] << 8 | data[6] << 16 | static_cast<std::uint32_t>(data[7]) << 24
                : 0;
  if (size >= 16 && HoldsSizeAndChecksum(version)) image = WithSizeAndChecksum(image).value();
  const auto doc = DecodeSave(image);
  if (!doc) {
    if (doc.error().message.empty()) std::abort();
    return 0;
  }
  const auto encoded = EncodeSave(*doc);
  if (!encoded || *encoded != image) std::abort();
  return 0;
}
