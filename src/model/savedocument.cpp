/*
 * Takes a save apart into a SaveDocument and puts one together again. DecodeSave and EncodeSave
 * each branch on the version: the oldest saves keep their records as raw bytes, later ones are
 * walked and typed item by item. The encoder must append the sections in the order the decoder cut
 * them, because nothing in the document says where a section lay.
 */
#include "model/savedocument.h"

#include <algorithm>

#include "model/gamesave.h"
#include "model/gametables.h"
#include "model/laterrecord.h"
#include "model/latersave.h"
#include "model/opencharacter.h"

namespace satchelry {
namespace {

constexpr std::size_t kListHeader = 4;  // "JM" and a 16-bit count
// Must match the size of the array in SaveDocument::corpse.
constexpr std::size_t kCorpseData = 12;

// The walked records of one list as groups, each item with the records in its sockets.
std::vector<ItemGroup> GroupsOf(const std::vector<ListedRecord>& records) {
  std::vector<ItemGroup> groups;
  for (const ListedRecord& r : records) {
    // A socketed record comes after the item it sits in, so a group already exists when back() is
    // called.
    if (r.parent) {
      groups.back().sockets.push_back(r.record.item);
    } else {
      groups.push_back({r.record.item, {}});
    }
  }
  return groups;
}

// Counts the records alone; a caller stepping over a whole list adds kListHeader itself.
std::size_t BytesOf(const std::vector<ListedRecord>& records) {
  std::size_t n = 0;
  for (const ListedRecord& r : records) n += r.record.length;
  return n;
}

std::unexpected<Error> NotDecoded(const std::string& why) {
  return Fail(ErrorCode::kBadRecord, why);
}

void PutList(Bytes& out, std::uint16_t count) {
  out.insert(out.end(),
             {'J', 'M', static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)});
}

// Appends the group's records, its item's count of socketed items set to theirs.
Result<void> PutGroup(Bytes& out, const ItemGroup& group, std::uint32_t version,
                      std::size_t number) {
  // The count is set on a copy, so the caller's document stays unchanged.
  LaterItem item = group.item;
  item.socketedItems = static_cast<std::uint8_t>(group.sockets.size());
  std::size_t k = 0;
  // Visits the item and then each socketed one. k is 0 for the item and already 1 for the first
  // socket, so with number 5 a failure in the second socket is reported as item 7.
  for (const LaterItem* record = &item; record != nullptr;
       record = k < group.sockets.size() ? &group.sockets[k++] : nullptr) {
    auto encoded = EncodeLaterItem(*record, version);
    if (!encoded) {
      return Fail(ErrorCode::kRefused, "Item " + std::to_string(number + k) + " (" +
                                           ItemBaseOfCode(record->code) +
                                           ") cannot be written: " + encoded.error().why + ".");
    }
    out.insert(out.end(), encoded->begin(), encoded->end());
  }
  return {};
}

// number runs on from list to list and counts socketed items too: a group with two sockets moves
// it by 3. It is left where it was when a group fails.
Result<void> PutGroups(Bytes& out, const std::vector<ItemGroup>& groups, std::uint32_t version,
                       std::size_t& number) {
  // The count is stored in 16 bits, so a longer list would be cut by the cast below.
  if (groups.size() > kMaxLaterListRows) {
    return Fail(ErrorCode::kTooManyRows,
                "A list holds at most 65535 items, not " + std::to_string(groups.size()) + ".");
  }
  PutList(out, static_cast<std::uint16_t>(groups.size()));
  for (const ItemGroup& group : groups) {
    if (auto put = PutGroup(out, group, version, number); !put) return put;
    number += 1 + group.sockets.size();
  }
  return {};
}

}  // namespace

namespace {

// A save of 1.00 to 1.06: the bytes to the list's count, the records, and what follows them.
Result<SaveDocument> DecodeFixedSave(std::span<const std::uint8_t> image) {
  auto table = ParseCharacter("", image);
  if (!table) return std::unexpected(table.error());
  // A character that can only be read is refused here, with the parser's own message as the
  // reason.
  if (!table->state.writable) return NotDecoded(table->state.readOnlyMessage);
  const CharacterState& state = table->state;
  SaveDocument doc;
  doc.version = kReadVersion;
  const auto at = [&](std::size_t offset) {
    return image.begin() + static_cast<std::ptrdiff_t>(offset);
  };
  // The header here includes the list's own header, unlike in DecodeSave, where it stops before
  // the list. EncodeFixedSave relies on this to find the count.
  doc.header.assign(image.begin(), at(state.listOffset + record::kListHeaderSize));
  for (const ItemRow& row : table->rows) {
    // As in GroupsOf, the parent's row has to come before the rows of its sockets.
    if (row.parent) {
      doc.fixedItems.back().sockets.push_back(row.record);
    } else {
      doc.fixedItems.push_back({row.record, {}});
    }
  }
  doc.tail.assign(at(state.listEnd), image.end());
  return doc;
}

Result<Bytes> EncodeFixedSave(const SaveDocument& doc) {
  if (doc.fixedItems.size() > kMaxListRows) {
    return Fail(ErrorCode::kTooManyRows, "A list of 1.00 to 1.06 holds at most " +
                                             std::to_string(kMaxListRows) + " items, not " +
                                             std::to_string(doc.fixedItems.size()) + ".");
  }
  // Without this check the subtraction below would wrap around and the count would be written
  // outside the buffer.
  if (doc.header.size() < record::kListHeaderSize)
    return Fail(ErrorCode::kNoItemList, "The document holds no item list.");
  Bytes out = doc.header;
  // The list header is the last part of doc.header, so the count is found by going back from its
  // end. Only items are counted, not the records in their sockets.
  out[out.size() - record::kListHeaderSize + record::kCountByte] =
      static_cast<std::uint8_t>(doc.fixedItems.size());
  for (const FixedGroup& group : doc.fixedItems) {
    out.insert(out.end(), group.record.begin(), group.record.end());
    for (const Bytes& socket : group.sockets) out.insert(out.end(), socket.begin(), socket.end());
  }
  out.insert(out.end(), doc.tail.begin(), doc.tail.end());
  return out;
}

}  // namespace

Result<SaveDocument> DecodeSave(std::span<const std::uint8_t> image) {
  if (HasSaveSignature(image) && SaveVersionOf(image) == kReadVersion)
    return DecodeFixedSave(image);
  auto walked = WalkLaterSave(image);
  if (!walked) return std::unexpected(walked.error());
  // A walk can succeed and still carry a fault; a partly read save is never turned into a
  // document.
  if (!walked->fault.empty()) return NotDecoded(walked->fault);
  const LaterSave& save = *walked;
  SaveDocument doc;
  doc.version = save.header.version;
  const auto at = [&](std::size_t offset) {
    return image.begin() + static_cast<std::ptrdiff_t>(offset);
  };
  // Ends before the list's "JM", which PutGroups writes anew with the current count.
  doc.header.assign(image.begin(), at(save.header.listOffset));
  doc.items = GroupsOf(save.items);
  // The walk has checked each section; here only where each begins is found again.
  std::size_t c = save.listEnd;
  // The low byte of the corpse list's count, after its "JM": anything but 0 means a corpse is
  // present.
  const bool corpse = image[c + 2] != 0;
  c += kListHeader;
  if (corpse) {
    std::array<std::uint8_t, kCorpseData> data{};
    std::copy(at(c), at(c + kCorpseData), data.begin());
    doc.corpse = data;
    doc.corpseItems = GroupsOf(save.corpse);
    // Steps over the 12 bytes, the corpse's own list header and its records. With 50 bytes of
    // records that is 12 + 4 + 50 = 66.
    c += kCorpseData + kListHeader + BytesOf(save.corpse);
  }
  doc.expansionSections = save.header.version >= kVersion109 && save.header.expansion;
  if (doc.expansionSections) {
    c += 2;  // "jf"
    // The list is optional. When "JM" is there the member is set even for an empty list, so that
    // encoding can tell an empty list from none at all.
    if (c + 2 <= image.size() && image[c] == 'J' && image[c + 1] == 'M') {
      doc.mercenary = GroupsOf(save.mercenary);
      c += kListHeader + BytesOf(save.mercenary);
    }
    c += 3;  // "kf" and the golem's flag
    if (!save.golem.empty()) {
      // The golem is a single item with no list header before it, so only its records' bytes are
      // added to c.
      doc.golem = GroupsOf(save.golem).front();
      c += BytesOf(save.golem);
    }
  }
  doc.tail.assign(at(std::min(c, image.size())), image.end());
  return doc;
}

// Sections are appended in file order, and the first item that cannot be written ends the work
// with its error.
Result<Bytes> EncodeSave(const SaveDocument& doc) {
  if (doc.version == kReadVersion) return EncodeFixedSave(doc);
  Bytes out = doc.header;
  std::size_t number = 0;
  if (auto put = PutGroups(out, doc.items, doc.version, number); !put)
    return std::unexpected(put.error());
  // The corpse section's header is written even without a corpse; its count is then 0 and nothing
  // follows it.
  PutList(out, doc.corpse ? 1 : 0);
  if (doc.corpse) {
    out.insert(out.end(), doc.corpse->begin(), doc.corpse->end());
    if (auto put = PutGroups(out, doc.corpseItems, doc.version, number); !put)
      return std::unexpected(put.error());
  }
  if (doc.expansionSections) {
    out.insert(out.end(), {'j', 'f'});
    if (doc.mercenary) {
      if (auto put = PutGroups(out, *doc.mercenary, doc.version, number); !put)
        return std::unexpected(put.error());
    }
    out.insert(out.end(), {'k', 'f', static_cast<std::uint8_t>(doc.golem ? 1 : 0)});
    if (doc.golem) {
      if (auto put = PutGroup(out, *doc.golem, doc.version, number); !put)
        return std::unexpected(put.error());
    }
  }
  out.insert(out.end(), doc.tail.begin(), doc.tail.end());
  // Size and checksum cover the finished file, so they are set only after the tail has been
  // appended.
  if (!HoldsSizeAndChecksum(doc.version)) return out;
  return WithSizeAndChecksum(std::move(out));
}

}  // namespace satchelry
