/*
 * Finds the bytes behind a table row and gives them as a raw copy or as parsed fields. FieldsOf
 * goes through CopyOf, which goes through ImageOf, so an error at any step is passed up unchanged.
 */
#include "model/recordsources.h"

#include <algorithm>

#include "model/gamesave.h"

namespace satchelry {

Result<const Bytes*> RecordSources::ImageOf(const std::string& path) {
  if (path == state_.path) return &state_.image;
  if (auto found = itemFiles_.find(path); found != itemFiles_.end()) return &found->second;
  auto image = files_.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  // A map's entries stay where they are when others are added, so pointers returned earlier remain
  // valid.
  return &itemFiles_.emplace(path, std::move(*image)).first->second;
}

Result<Bytes> RecordSources::CopyOf(const ItemRow& row) {
  const auto base = RecordBase(row, state_);
  if (!base) return std::unexpected(base.error());
  const auto image = ImageOf(row.fromFile);
  if (!image) return std::unexpected(image.error());
  const std::span<const std::uint8_t> bytes(**image);
  // The min keeps subspan within its bounds when the base lies past the end.
  return RecordCopy(bytes.subspan(std::min(*base, bytes.size())), row.fromFile, *base, ByBits(row));
}

Result<RecordFields> RecordSources::FieldsOf(const ItemRow& row) {
  auto bytes = CopyOf(row);
  if (!bytes) return std::unexpected(bytes.error());
  return ReadRecordFields(*bytes, 0, LayoutOf(*bytes, ByBits(row)));
}

bool RecordSources::ByBits(const ItemRow& row) const {
  return row.fromFile != state_.path || HasSaveSignature(state_.image);
}

}  // namespace satchelry
