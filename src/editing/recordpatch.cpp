#include "editing/recordpatch.h"

#include "model/opencharacter.h"

namespace satchelry {
namespace {

// The image with the fields set in the record at `base`; refused when the record is not
// wholly in the image or does not begin with "JM".
Result<Bytes> Patched(Bytes image, const std::string& path, std::size_t base,
                      std::span<const FieldValue> values, const RecordCheck& check) {
  if (!IsWholeRecord(image, base)) {
    return Fail(ErrorCode::kBadRecord, "\"" + path + "\" holds no whole item record at offset " +
                                           std::to_string(base) + ", so nothing was written.");
  }
  if (check) {
    const auto record = std::span<const std::uint8_t>(image).subspan(base, record::kRecordSize);
    if (auto allowed = check(record); !allowed) return std::unexpected(allowed.error());
  }
  const auto bits = std::span<std::uint8_t>(image).subspan(base, record::kRecordSize);
  for (const FieldValue& v : values) {
    if (auto written = WriteBits(bits, v.field, v.value); !written) {
      return std::unexpected(written.error());
    }
  }
  return image;
}

Bytes RecordAt(const Bytes& image, std::size_t base) {
  const auto first = image.begin() + static_cast<std::ptrdiff_t>(base);
  return Bytes(first, first + static_cast<std::ptrdiff_t>(record::kRecordSize));
}

}  // namespace

Result<Bytes> PatchItemFile(FileService& files, const std::string& path,
                            std::span<const FieldValue> values, const RecordCheck& check) {
  // Held from the read to the rename: a second writer waits, then works on this one's file.
  auto lock = files.Lock(path);
  if (!lock) return std::unexpected(lock.error());
  auto image = files.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  auto patched = Patched(*image, path, 0, values, check);
  if (!patched) return std::unexpected(patched.error());
  Bytes now = RecordAt(*patched, 0);
  if (*patched == *image) return now;
  if (auto written = files.ReplaceAtomically(path, *patched); !written) {
    return std::unexpected(written.error());
  }
  return now;
}

Result<Bytes> PatchRowRecord(FileService& files, ItemTable& table, int row,
                             std::span<const FieldValue> values, const RecordCheck& check) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  const auto base = RecordBase(item, table.state);
  if (!base) return std::unexpected(base.error());
  if (item.fromFile != table.state.path) return PatchItemFile(files, item.fromFile, values, check);

  CharacterState& state = table.state;
  if (!state.writable) return Fail(ErrorCode::kReadOnlyCharacter, ReadOnlyMessage(state));
  auto patched = Patched(state.image, state.path, *base, values, check);
  if (!patched) return std::unexpected(patched.error());
  auto lock = files.Lock(state.path);
  if (!lock) return std::unexpected(lock.error());
  if (auto unchanged = CheckUnchangedOnDisk(files, state); !unchanged) {
    return std::unexpected(unchanged.error());
  }
  Bytes now = RecordAt(*patched, *base);
  if (*patched == state.image) return now;
  if (auto written = files.ReplaceAtomically(state.path, *patched); !written) {
    return std::unexpected(written.error());
  }
  state.image = std::move(*patched);
  return now;
}

}  // namespace satchelry
