/*
 * Works out which kind of item file an image is and maps each record in it: the item itself, then
 * those in its sockets. The tests run from the most certain mark to the least: empty, save
 * signature, versioned mark, bare tree, and last the fixed-length records of 1.00 to 1.06. The
 * first three kinds are settled by their opening bytes or their lack of any, while a bare tree is
 * known only by reading it, so its error text is kept to begin the later refusals.
 */
#include "model/itemfilerecords.h"

#include <algorithm>
#include <iterator>

#include "model/gamesave.h"
#include "model/itemtree.h"
#include "model/laterrecord.h"
#include "model/recordfields.h"

namespace satchelry {

namespace {

// The records of a file that says its version, walked in that version.
Result<ItemFileRecords> VersionedRecords(const std::string& path,
                                         std::span<const std::uint8_t> image) {
  ItemFileRecords out;
  out.at = itemfile::kVersionedRecordAt;
  // The version is at offset 4, as in a save. IsLaterVersion is false for 71, so an item file with
  // this mark that names version 71 is refused.
  const auto version = SaveVersionOf(image);
  if (image.size() < out.at || !version || !IsLaterVersion(*version)) {
    return Fail(ErrorCode::kBadRecord,
                "\"" + path +
                    "\" is not an item file this editor reads: it says its item is of save " +
                    "version " + (version ? std::to_string(*version) : std::string("(none)")) +
                    ", and this editor reads items of versions 87 to 99 so.");
  }
  out.saveVersion = *version;
  // The bound grows inside the loop: the first record sets `children`, so an item with 2 socketed
  // items gives passes 0, 1 and 2 and three maps. A count read from a socketed record is ignored.
  for (std::size_t k = 0, children = 0; k <= children; ++k) {
    // `length` counts the record bytes alone, so the start of the records is added to get the
    // offset in the file. The size check above keeps the first subspan within the image.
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
  if (image.empty()) {
    return Fail(ErrorCode::kBadRecord, "\"" + path + "\" is empty: it holds no item record.");
  }
  if (HasSaveSignature(image)) {
    return Fail(ErrorCode::kBadRecord,
                "\"" + path +
                    "\" is a save of the game or the remaster's shared stash (it begins with 55 "
                    "AA 55 AA), not an item file.");
  }
  if (image.size() >= std::size(itemfile::kVersionedMark) &&
      std::equal(std::begin(itemfile::kVersionedMark), std::end(itemfile::kVersionedMark),
                 image.begin())) {
    return VersionedRecords(path, image);
  }
  auto bare = ReadBareTree(path, image);
  if (bare) {
    ItemFileRecords out;
    out.bare = true;
    out.saveVersion = bare->version;
    out.readsAs = bare->readsAs;
    for (std::size_t k = 0, children = 0; k <= children; ++k) {
      // ReadBareTree has already settled the version; this second walk collects the lengths and
      // maps. The records start at byte 0, so `length` is also the offset of the next one.
      auto walked = WalkLaterRecord(image.subspan(out.length), out.saveVersion);
      if (!walked) return Fail(ErrorCode::kBadRecord, walked.error().Message());
      if (k == 0) children = walked->socketedItems;
      out.length += walked->length;
      out.maps.push_back(LaterMap(*walked, out.saveVersion));
    }
    return out;
  }
  // Neither a bare tree nor this editor's item file of 1.00 to 1.06: its record, then its name.
  const bool marked = image.size() >= 2 && image[0] == 'J' && image[1] == 'M';
  std::string why = bare.error().message;
  // The last character, the message's full stop, is dropped so that another clause can follow; the
  // message must not be empty, since pop_back needs a character to remove.
  why.pop_back();
  if (!marked) {
    return Fail(ErrorCode::kBadRecord,
                why +
                    ", and it does not begin with the \"JM\" of an item record of 1.00 to "
                    "1.14d.");
  }
  const auto group = GroupAt(image, itemfile::kRecordAt, true);
  // This picks out the case where the first record itself does not fit, as only then can the
  // message set the file's size against the length that record needs. Other failures get the
  // general text below.
  if (!group && group.error().pastTheEnd && group.error().at == 0) {
    return Fail(ErrorCode::kBadRecord, why + ", nor as an item file of 1.00 to 1.06: it holds " +
                                           std::to_string(image.size()) +
                                           " bytes, fewer than its item record's " +
                                           std::to_string(LayoutOf(image, true).length) + ".");
  }
  if (!group) return Fail(ErrorCode::kBadRecord, why + ", nor as an item file of 1.00 to 1.06.");
  ItemFileRecords out;
  out.length = group->length;
  // Each step moves on by the length of the record's own layout, so the layouts must add up to the
  // group's length and none may be zero. `bare` and `saveVersion` keep their defaults for these
  // files.
  for (std::size_t at = 0; at < group->length;) {
    const RecordLayout& layout = LayoutOf(image.subspan(at), true);
    out.maps.push_back(FixedMap(layout));
    at += layout.length;
  }
  return out;
}

}  // namespace satchelry
