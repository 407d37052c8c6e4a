#include "rebuild/transfer.h"

#include <algorithm>

#include "model/opencharacter.h"

namespace satchelry {
namespace {

std::unexpected<Error> Failed(ErrorCode code, const std::string& cause) {
  return Fail(code, std::string(kTransferFailed) + "\n\n" + cause);
}

Result<std::size_t> ListOffsetOf(const std::string& path, const Bytes& image) {
  const auto offset = FindListOffset(image, kTransferSearchLast);
  if (!offset) {
    return Failed(ErrorCode::kNoItemList, "No item list marker \"JM\" begins in the first 701 "
                                          "bytes of \"" + path + "\".");
  }
  return *offset;
}

}  // namespace

Result<void> TransferInventory(FileService& files, const std::string& source,
                               const std::string& destination) {
  auto from = files.ReadAll(source);
  if (!from) return Failed(from.error().code, from.error().message);
  auto to = files.ReadAll(destination);
  if (!to) return Failed(to.error().code, to.error().message);
  const auto lo = ListOffsetOf(source, *from);
  if (!lo) return std::unexpected(lo.error());
  const auto ld = ListOffsetOf(destination, *to);
  if (!ld) return std::unexpected(ld.error());

  Bytes image = std::move(*to);
  const std::size_t copied = from->size() - *lo;
  image.resize(std::max(image.size(), *ld + copied));
  std::copy(from->begin() + static_cast<std::ptrdiff_t>(*lo), from->end(),
            image.begin() + static_cast<std::ptrdiff_t>(*ld));
  if (auto written = files.ReplaceAtomically(destination, image); !written) {
    return Failed(written.error().code, written.error().message);
  }
  return {};
}

}  // namespace satchelry
