#include "editing/recordpatch.h"

#include <algorithm>

#include "model/gamesave.h"
#include "model/itemfilerecords.h"
#include "model/laterrecord.h"
#include "model/opencharacter.h"
#include "model/stashtable.h"

namespace satchelry {
namespace {

// The item file's bytes with the fields set in its item's record, read by its bits (in its
// version, for a file that says it); refused when the record is not whole. Gives where the
// record lies and its field map too.
Result<Bytes> Patched(Bytes image, const std::string& path, const RecordWrite& write,
                      std::size_t& at, FieldMap& layout) {
  const auto records = ItemFileRecordsOf(path, image);
  if (!records || !IsWholeRecordOf(image, records->at, *records->maps.front())) {
    return Fail(ErrorCode::kBadRecord,
                "\"" + path + "\" holds no whole item record at offset " +
                    std::to_string(records ? records->at : itemfile::kRecordAt) +
                    ", so nothing was written.");
  }
  at = records->at;
  layout = records->maps.front();
  const auto first = image.begin() + static_cast<std::ptrdiff_t>(at);
  const Bytes record(first, first + static_cast<std::ptrdiff_t>(layout->length));
  const auto values = write(record, *layout);
  if (!values) return std::unexpected(values.error());
  auto now = WithFieldValues(record, *values);
  if (!now) return std::unexpected(now.error());
  std::copy(now->begin(), now->end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  return image;
}

// Puts `record` in the place of the row's record in the open character, whose length it may
// change: the records after it move with it. A save of 1.07 and later is sealed and must read
// again as the rows the file held, this one with its new record; then the write is one of the
// character (WriteCharacter). Gives the record as it now is.
// In a stash file the pages around the record are made again: their lengths and counts, and
// every row's offset after it, follow from the rows.
Result<Bytes> WriteRecordInStash(FileService& files, ItemTable& table, ItemRow& item,
                                 Bytes record) {
  auto frame = StashFrameOf(table.state);
  if (!frame) return std::unexpected(frame.error());
  std::vector<ItemRow> inFile = table.inFile;
  // The record, and the page the row now has for it and the items in its sockets.
  bool sockets = false;
  for (ItemRow& r : inFile) {
    if (r.offset == item.offset) {
      r.record = record;
      r.page = item.page;
      sockets = true;
    } else if (sockets && r.parent) {
      r.page = item.page;
    } else {
      sockets = false;
    }
  }
  if (auto written = WriteStash(files, table, std::move(inFile), *frame); !written)
    return std::unexpected(written.error());
  item.record = std::move(record);
  return item.record;
}

Result<Bytes> WriteRecordInCharacter(FileService& files, ItemTable& table, ItemRow& item,
                                     Bytes record) {
  CharacterState& state = table.state;
  if (!state.writable) return Fail(ErrorCode::kReadOnlyCharacter, ReadOnlyMessage(state));
  const Bytes& old = state.image;
  const auto from = old.begin() + static_cast<std::ptrdiff_t>(std::min(item.offset, old.size()));
  if (item.offset > old.size() || old.size() - item.offset < item.record.size() ||
      !std::equal(item.record.begin(), item.record.end(), from)) {
    return Fail(ErrorCode::kBadRow, RowName(item) + " is not where this editor read it in \"" +
                                        state.path + "\"; nothing was written.");
  }
  if (state.stash != StashKind::kNone)
    return WriteRecordInStash(files, table, item, std::move(record));
  Bytes image(old.begin(), from);
  image.insert(image.end(), record.begin(), record.end());
  image.insert(image.end(), from + static_cast<std::ptrdiff_t>(item.record.size()), old.end());
  // What the file must read as: the rows it holds, this one with its new record, and those
  // after it where its new length puts them.
  const std::size_t at = item.offset;
  const std::ptrdiff_t moved =
      static_cast<std::ptrdiff_t>(record.size()) - static_cast<std::ptrdiff_t>(item.record.size());
  std::vector<ItemRow> inFile = table.inFile;
  for (ItemRow& r : inFile) {
    if (r.offset == at) r.record = record;
  }
  if (IsLaterVersion(state.saveVersion)) {
    auto checked = CheckedSave(state.path, std::move(image), inFile);
    if (!checked) return std::unexpected(checked.error());
    image = std::move(*checked);
  }
  if (auto written = WriteCharacter(files, state, std::move(image), WriteWhen::kChanged); !written)
    return std::unexpected(written.error());
  for (std::vector<ItemRow>* rows : {&table.rows, &inFile}) {
    for (ItemRow& r : *rows) {
      if (r.source == RowSource::kCharacter && r.offset > at)
        r.offset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(r.offset) + moved);
    }
  }
  table.inFile = std::move(inFile);
  state.listEnd = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(state.listEnd) + moved);
  item.record = std::move(record);
  return item.record;
}

}  // namespace

Result<Bytes> WithLaterValues(std::span<const std::uint8_t> record, std::uint32_t version,
                              const std::vector<FieldValue>& values) {
  auto decoded = DecodeLaterItem(record, version);
  if (!decoded) {
    return Fail(ErrorCode::kBadRecord, "The item record cannot be read (" +
                                           decoded.error().Message() + "); nothing was written.");
  }
  LaterItem& item = decoded->item;
  const LaterFields& f = decoded->fields;
  const auto same = [](BitField a, BitField b) { return a.first == b.first && a.width == b.width; };
  // A value that does not fit its field is refused as the bits' writer refuses it.
  if (auto fits = WithFieldValues(Bytes(record.begin(), record.end()), values); !fits)
    return std::unexpected(fits.error());
  for (const FieldValue& v : values) {
    const auto small = static_cast<std::uint8_t>(v.value);
    if (same(v.field, f.identified)) {
      item.SetFlag(flag::kIdentified, v.value != 0);
    } else if (same(v.field, f.location)) {
      item.location = small;
    } else if (same(v.field, f.slot)) {
      item.slot = small;
    } else if (same(v.field, f.column)) {
      item.column = small;
    } else if (same(v.field, f.row)) {
      item.row = small;
    } else if (same(v.field, f.panel)) {
      item.panel = small;
    } else {
      return Fail(ErrorCode::kRefused, "The field at bit " + std::to_string(v.field.first) +
                                           " is not one a write changes in a record of 1.07 and "
                                           "later; nothing was written.");
    }
  }
  auto encoded = EncodeLaterItem(item, version);
  if (!encoded) {
    return Fail(ErrorCode::kRefused, "The item record cannot take that change (" +
                                         encoded.error().why + "); nothing was written.");
  }
  return *encoded;
}

Result<Bytes> WithFieldValues(Bytes record, const std::vector<FieldValue>& values) {
  for (const FieldValue& v : values) {
    if (auto written = WriteBits(record, v.field, v.value); !written)
      return std::unexpected(written.error());
  }
  return record;
}

Result<Bytes> PatchItemFile(FileService& files, const std::string& path, const RecordWrite& write) {
  // Held from the read to the rename: a second writer waits, then works on this one's file.
  auto lock = files.Lock(path);
  if (!lock) return std::unexpected(lock.error());
  auto image = files.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  std::size_t at = 0;
  FieldMap layout;
  auto patched = Patched(*image, path, write, at, layout);
  if (!patched) return std::unexpected(patched.error());
  const auto first = patched->begin() + static_cast<std::ptrdiff_t>(at);
  Bytes now(first, first + static_cast<std::ptrdiff_t>(layout->length));
  if (*patched == *image) return now;
  if (auto written = files.ReplaceAtomically(path, *patched); !written) {
    return std::unexpected(written.error());
  }
  return now;
}

Result<Bytes> PatchRowRecord(FileService& files, ItemTable& table, int row,
                             const RecordWrite& write, ItemFileWrite itemFile) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  const RecordLayout& layout = *item.layout;
  if (!IsWholeRecordOf(item.record, 0, layout)) {
    return Fail(ErrorCode::kBadRecord, "\"" + item.file + "\" holds no whole item record for " +
                                           RowName(item) + ", so nothing was written.");
  }
  const auto values = write(item.record, layout);
  if (!values) return std::unexpected(values.error());
  // A record of 1.07 and later is a typed item: the values change its fields, and it is
  // encoded anew.
  if (layout.kind == RecordKind::kLater) {
    auto encoded = WithLaterValues(item.record, layout.saveVersion, *values);
    if (!encoded) return std::unexpected(encoded.error());
    return ReplaceRowRecord(files, table, row, std::move(*encoded), itemFile);
  }
  auto changed = WithFieldValues(item.record, *values);
  if (!changed) return std::unexpected(changed.error());
  Bytes record = std::move(*changed);

  if (item.source == RowSource::kItemFile) {
    if (itemFile == ItemFileWrite::kWrite) {
      const auto same = [&](std::span<const std::uint8_t>,
                            const RecordLayout& now) -> Result<std::vector<FieldValue>> {
        if (now.kind != layout.kind || now.length != layout.length) {
          return Fail(ErrorCode::kChangedOnDisk,
                      "\"" + item.file + "\" no longer holds the kind of record " + RowName(item) +
                          " was added from; nothing was written.");
        }
        return *values;
      };
      if (auto patched = PatchItemFile(files, item.file, same); !patched) {
        return std::unexpected(patched.error());
      }
    }
    item.record = record;
    return record;
  }

  return WriteRecordInCharacter(files, table, item, std::move(record));
}

namespace {

// The item file with the row's record replaced by `record`, which may be longer or shorter.
Result<void> ReplaceItemFileRecord(FileService& files, const ItemRow& item, const Bytes& record) {
  auto lock = files.Lock(item.file);
  if (!lock) return std::unexpected(lock.error());
  auto image = files.ReadAll(item.file);
  if (!image) return std::unexpected(image.error());
  const auto records = ItemFileRecordsOf(item.file, *image);
  const auto at = [&](Bytes& bytes) {
    return bytes.begin() + static_cast<std::ptrdiff_t>(records->at);
  };
  if (!records || image->size() - records->at < item.record.size() ||
      !std::equal(item.record.begin(), item.record.end(), at(*image))) {
    return Fail(ErrorCode::kChangedOnDisk, "\"" + item.file + "\" no longer holds the record " +
                                               RowName(item) +
                                               " was added from; nothing was written.");
  }
  Bytes now(image->begin(), at(*image));
  now.insert(now.end(), record.begin(), record.end());
  now.insert(now.end(), at(*image) + static_cast<std::ptrdiff_t>(item.record.size()), image->end());
  if (now == *image) return {};
  return files.ReplaceAtomically(item.file, now);
}

// For a row whose record was made anew from its item file's (another version, a fresh id):
// the place of `record` written into the file's own record, in the file's version; the rest
// of the file's item stays as the file has it.
Result<void> ReplaceItemFilePlace(FileService& files, ItemRow& item, const Bytes& record) {
  const FileRecord& own = *item.fileRecord;
  const auto changed = [&]() {
    return Fail(ErrorCode::kChangedOnDisk, "\"" + item.file + "\" no longer holds the record " +
                                               RowName(item) +
                                               " was added from; nothing was written.");
  };
  auto lock = files.Lock(item.file);
  if (!lock) return std::unexpected(lock.error());
  auto image = files.ReadAll(item.file);
  if (!image) return std::unexpected(image.error());
  const auto records = ItemFileRecordsOf(item.file, *image);
  if (!records || records->saveVersion != own.version ||
      image->size() - records->at < own.bytes.size() ||
      !std::equal(own.bytes.begin(), own.bytes.end(),
                  image->begin() + static_cast<std::ptrdiff_t>(records->at))) {
    return changed();
  }
  auto theirs = DecodeLaterItem(own.bytes, own.version);
  const auto ours = DecodeLaterItem(record, item.layout->saveVersion);
  if (!theirs || !ours) return changed();
  LaterItem placed = theirs->item;
  placed.location = ours->item.location;
  placed.slot = ours->item.slot;
  placed.column = ours->item.column;
  placed.row = ours->item.row;
  placed.panel = ours->item.panel;
  auto encoded = EncodeLaterItem(placed, own.version);
  if (!encoded) {
    return Fail(ErrorCode::kRefused, "The place cannot be written into \"" + item.file + "\" (" +
                                         encoded.error().Message() + "); nothing was written.");
  }
  if (*encoded == own.bytes) return {};
  const auto at = image->begin() + static_cast<std::ptrdiff_t>(records->at);
  Bytes now(image->begin(), at);
  now.insert(now.end(), encoded->begin(), encoded->end());
  now.insert(now.end(), at + static_cast<std::ptrdiff_t>(own.bytes.size()), image->end());
  if (auto replaced = files.ReplaceAtomically(item.file, now); !replaced) return replaced;
  item.fileRecord->bytes = std::move(*encoded);
  return {};
}

}  // namespace

Result<Bytes> ReplaceRowRecord(FileService& files, ItemTable& table, int row, Bytes record,
                               ItemFileWrite itemFile) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  const std::uint32_t version = item.layout->saveVersion;
  const auto walked = WalkLaterRecord(record, version);
  if (item.layout->kind != RecordKind::kLater || !walked || walked->length != record.size()) {
    return Fail(ErrorCode::kBadRecord, "The new record of " + RowWords(item) +
                                           " does not read back as this editor built it, so "
                                           "nothing was written.");
  }
  const FieldMap map = LaterMap(*walked, version);
  if (item.source == RowSource::kItemFile) {
    if (itemFile == ItemFileWrite::kWrite) {
      auto replaced = item.fileRecord ? ReplaceItemFilePlace(files, item, record)
                                      : ReplaceItemFileRecord(files, item, record);
      if (!replaced) return std::unexpected(replaced.error());
    }
    item.record = std::move(record);
    item.layout = map;
    return item.record;
  }
  auto written = WriteRecordInCharacter(files, table, item, std::move(record));
  if (!written) return written;
  item.layout = map;
  for (ItemRow& r : table.inFile) {
    if (r.offset == item.offset) r.layout = map;
  }
  return written;
}

}  // namespace satchelry
