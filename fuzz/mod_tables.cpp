// Reading a mod's tables from arbitrary text, then walking records with them: never a crash;
// tables that do not read say why, and a record that walks under them encodes back to its bytes.
// The input holds the five files and then a record of 105, each after a byte 0x1E.

#include <algorithm>
#include <cstdlib>

#include "fuzz/memoryfiles.h"
#include "model/latercodec.h"
#include "model/latersave.h"
#include "model/modtables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace satchelry;
  constexpr const char* kFiles[] = {kStatTableFile, kItemTypeTableFile, kWeaponTableFile,
                                    kArmorTableFile, kMiscTableFile};
  fuzz::MemoryFiles files;
  const std::uint8_t* end = data + size;
  const std::uint8_t* from = data;
  Bytes record;
  for (std::size_t part = 0; part <= std::size(kFiles); ++part) {
    const std::uint8_t* to = std::find(from, end, std::uint8_t{0x1E});
    if (part < std::size(kFiles)) {
      files.files[std::string("excel/") + kFiles[part]] = Bytes(from, to);
    } else {
      record.assign(from, end);
    }
    from = to == end ? end : to + 1;
  }
  auto tables = ReadModTables(files, "excel");
  if (!tables) {
    if (tables.error().message.empty()) std::abort();
    return 0;
  }
  UseTables(*tables);
  for (const std::uint32_t version : {std::uint32_t{96}, kVersion99, kVersion105}) {
    const auto decoded = DecodeLaterItem(record, version);
    if (!decoded) {
      if (decoded.error().why.empty()) std::abort();
      continue;
    }
    const auto encoded = EncodeLaterItem(decoded->item, version);
    if (!encoded || encoded->size() != decoded->length ||
        !std::equal(encoded->begin(), encoded->end(), record.begin())) {
      std::abort();
    }
  }
  UseTables(nullptr);
  return 0;
}
