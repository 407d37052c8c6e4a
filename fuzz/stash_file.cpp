// Walking a stash file of any kind from arbitrary bytes: never a crash; a fault always says
// what; a file that walks to its end builds back from its pages' records byte for byte.

#include <cstdlib>

#include "model/stashfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace satchelry;
  const std::span<const std::uint8_t> image(data, size);
  const auto walked = WalkStash(image);
  if (!walked) {
    if (walked.error().message.empty()) std::abort();
    return 0;
  }
  if (!walked->fault.empty()) return 0;
  std::vector<PageRecords> pages;
  for (const StashPage& page : walked->pages) {
    PageRecords records;
    for (const ListedRecord& r : page.records) {
      if (r.offset + r.record.length > size) std::abort();
      records.bytes.insert(records.bytes.end(), data + r.offset, data + r.offset + r.record.length);
      if (!r.parent) ++records.count;
    }
    pages.push_back(std::move(records));
  }
  const auto built = BuildStash(*walked, image, pages);
  if (!built || built->image != Bytes(data, data + size)) std::abort();
  return 0;
}
