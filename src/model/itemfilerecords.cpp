#include "model/itemfilerecords.h"

#include <algorithm>
#include <iterator>

#include "model/gamesave.h"
#include "model/laterrecord.h"
#include "model/recordfields.h"

namespace satchelry {

namespace {

// The records of a file that says its version, walked in that version.
Result<ItemFileRecords> VersionedRecords(const std::string& path,
                                         std::span<const std::uint8_t> image) {
  ItemFileRecords out;
  out.at = itemfile::kVersionedRecordAt;
  const auto version = SaveVersionOf(image);
  if (image.size() < out.at || !version || !IsLaterVersion(*version)) {
    return Fail(ErrorCode::kBadRecord,
                "\"" + path +
                    "\" is not an item file this editor reads: it says its item is of save " +
                    "version " + (version ? std::to_string(*version) : std::string("(none)")) +
                    ", and this editor reads items of versions 87, 89, 92 and 96 so.");
  }
  out.saveVersion = *version;
  for (std::size_t k = 0, children = 0; k <= children; ++k) {
    const std::size_t at = out.at + out.length;
    auto walked = WalkLaterRecord(image.subspan(at), out.saveVersion);
    if (!walked) {
      return Fail(ErrorCode::kBadRecord,
                  "\"" + path + "\" is not an item file: its item record at byte " +
                      std::to_string(at) + " cannot be read (" + walked.error().Message() + ").");
    }
    if (k == 0) children = walked->socketedItems;
    out.length += walked->length;
    out.maps.push_back(LaterMap(*walked, out.saveVersion));
  }
  return out;
}

}  // namespace

Result<ItemFileRecords> ItemFileRecordsOf(const std::string& path,
                                          std::span<const std::uint8_t> image) {
  if (image.size() >= std::size(itemfile::kVersionedMark) &&
      std::equal(std::begin(itemfile::kVersionedMark), std::end(itemfile::kVersionedMark),
                 image.begin())) {
    return VersionedRecords(path, image);
  }
  const auto group = GroupAt(image, itemfile::kRecordAt, true);
  if (!group) {
    if (group.error().pastTheEnd && group.error().at == 0) {
      return Fail(ErrorCode::kBadRecord, "\"" + path + "\" is not an item file: it holds " +
                                             std::to_string(image.size()) +
                                             " bytes, fewer than its item record's " +
                                             std::to_string(LayoutOf(image, true).length) + ".");
    }
    return Fail(ErrorCode::kBadRecord,
                "\"" + path +
                    "\" is not an item file: it does not begin with the \"JM\" of "
                    "an item record.");
  }
  ItemFileRecords out;
  out.length = group->length;
  for (std::size_t at = 0; at < group->length;) {
    const RecordLayout& layout = LayoutOf(image.subspan(at), true);
    out.maps.push_back(FixedMap(layout));
    at += layout.length;
  }
  return out;
}

}  // namespace satchelry
