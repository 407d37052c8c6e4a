#include "editing/recordpatch.h"

#include "model/opencharacter.h"

#include <algorithm>

namespace satchelry {
namespace {

// The image with the fields set in the record at `base`; refused when the record is not
// wholly in the image or does not begin with "JM". Gives the record's layout too.
Result<Bytes> Patched(Bytes image, const std::string& path, std::size_t base, bool byBits,
                      const RecordWrite& write, const RecordLayout*& layout) {
  const auto from = std::span<const std::uint8_t>(image).subspan(std::min(base, image.size()));
  layout = &LayoutOf(from, byBits);
  if (!IsWholeRecord(image, base, layout->length)) {
    return Fail(ErrorCode::kBadRecord, "\"" + path + "\" holds no whole item record at offset " +
                                           std::to_string(base) + ", so nothing was written.");
  }
  const auto values = write(from.first(layout->length), *layout);
  if (!values) return std::unexpected(values.error());
  const auto bits = std::span<std::uint8_t>(image).subspan(base, layout->length);
  for (const FieldValue& v : *values) {
    if (auto written = WriteBits(bits, v.field, v.value); !written) {
      return std::unexpected(written.error());
    }
  }
  return image;
}

Bytes RecordAt(const Bytes& image, std::size_t base, const RecordLayout& layout) {
  const auto first = image.begin() + static_cast<std::ptrdiff_t>(base);
  return Bytes(first, first + static_cast<std::ptrdiff_t>(layout.length));
}

}  // namespace

Result<Bytes> PatchItemFile(FileService& files, const std::string& path,
                            const RecordWrite& write) {
  // Held from the read to the rename: a second writer waits, then works on this one's file.
  auto lock = files.Lock(path);
  if (!lock) return std::unexpected(lock.error());
  auto image = files.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  const RecordLayout* layout = nullptr;
  auto patched = Patched(*image, path, 0, true, write, layout);
  if (!patched) return std::unexpected(patched.error());
  Bytes now = RecordAt(*patched, 0, *layout);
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
  if (!IsWholeRecord(item.record, 0, layout.length)) {
    return Fail(ErrorCode::kBadRecord, "\"" + item.fromFile + "\" holds no whole item record for " +
                                           RowName(item) + ", so nothing was written.");
  }
  const auto values = write(item.record, layout);
  if (!values) return std::unexpected(values.error());
  Bytes record = item.record;
  for (const FieldValue& v : *values) {
    if (auto written = WriteBits(record, v.field, v.value); !written) return std::unexpected(written.error());
  }

  if (item.source == RowSource::kItemFile) {
    if (itemFile == ItemFileWrite::kWrite) {
      const auto same = [&](std::span<const std::uint8_t>,
                            const RecordLayout& now) -> Result<std::vector<FieldValue>> {
        if (now.kind != layout.kind) {
          return Fail(ErrorCode::kChangedOnDisk,
                      "\"" + item.fromFile + "\" no longer holds the kind of record " + RowName(item) +
                          " was added from; nothing was written.");
        }
        return *values;
      };
      if (auto patched = PatchItemFile(files, item.fromFile, same); !patched) {
        return std::unexpected(patched.error());
      }
    }
    item.record = record;
    ShowRow(item);
    return record;
  }

  CharacterState& state = table.state;
  if (!state.writable) return Fail(ErrorCode::kReadOnlyCharacter, ReadOnlyMessage(state));
  const auto at = [&](Bytes& bytes) { return bytes.begin() + static_cast<std::ptrdiff_t>(item.offset); };
  Bytes image = state.image;
  if (item.offset > image.size() || image.size() - item.offset < layout.length ||
      !std::equal(item.record.begin(), item.record.end(), at(image))) {
    return Fail(ErrorCode::kBadRow, RowName(item) + " is not where this editor read it in \"" +
                                        state.path + "\"; nothing was written.");
  }
  std::copy(record.begin(), record.end(), at(image));
  auto lock = files.Lock(state.path);
  if (!lock) return std::unexpected(lock.error());
  if (auto unchanged = CheckUnchangedOnDisk(files, state); !unchanged) {
    return std::unexpected(unchanged.error());
  }
  if (image == state.image) return record;
  if (auto written = files.ReplaceAtomically(state.path, image); !written) {
    return std::unexpected(written.error());
  }
  state.image = std::move(image);
  item.record = std::move(record);
  ShowRow(item);
  return item.record;
}

}  // namespace satchelry
