// Walking one record of a save of 1.07 and later from arbitrary bytes, in the version the first
// byte picks: never a crash; a record walked lies inside the bytes, its fields inside its bits,
// its field map reads every field it names, and its typed record encodes back to its bytes.

#include <algorithm>
#include <cstdlib>

#include "model/laterrecord.h"
#include "model/recordfields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace satchelry;
  if (size == 0) return 0;
  constexpr std::uint32_t kVersions[] = {87, 89, 92, 96, 97, 98, 99};
  const std::uint32_t version = kVersions[data[0] % std::size(kVersions)];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const auto walked = WalkLaterRecord(bytes, version);
  if (!walked) {
    if (walked.error().why.empty()) std::abort();
    return 0;
  }
  if (walked->length > bytes.size() || walked->length != (walked->bits + 7) / 8) std::abort();
  const FieldMap map = LaterMap(*walked, version);
  const RecordLayout& layout = *map;
  for (const BitField field :
       {layout.identified, layout.socketed, layout.slot, layout.column, layout.row,
        layout.containerCode, layout.place, layout.quality, layout.quantity, layout.maxDurability,
        layout.currentDurability, layout.socketCount}) {
    if (field.width == 0) continue;
    if (field.EndBit() > walked->bits || !ReadBits(bytes, field)) std::abort();
  }
  const auto encoded = EncodeLaterItem(walked->item, version);
  if (!encoded || !std::equal(encoded->begin(), encoded->end(), bytes.begin()) ||
      encoded->size() != walked->length) {
    std::abort();
  }
  return 0;
}
