#include "editing/recordpatch.h"

#include "model/opencharacter.h"

namespace satchelry {
namespace {

// The image with the fields set in the record at `base`; refused when the record is not
// wholly in the image or does not begin with "JM".
Result<Bytes> Patched(Bytes image, const std::string& path, std::size_t base,
                      std::span<const FieldValue> values) {
  if (!IsWholeRecord(image, base)) {
    return Fail(ErrorCode::kBadRecord, "\"" + path + "\" holds no whole item record at offset " +
                                           std::to_string(base) + ", so nothing was written.");
  }
  for (const FieldValue& v : values) {
    image[base + v.field.offset] = static_cast<std::uint8_t>(v.value & 0xFF);
    if (v.field.width == 2) image[base + v.field.offset + 1] = static_cast<std::uint8_t>(v.value >> 8);
  }
  return image;
}

}  // namespace

Result<void> PatchItemFile(FileService& files, const std::string& path,
                           std::span<const FieldValue> values) {
  auto image = files.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  auto patched = Patched(std::move(*image), path, 0, values);
  if (!patched) return std::unexpected(patched.error());
  return files.ReplaceAtomically(path, *patched);
}

Result<void> PatchRowRecord(FileService& files, ItemTable& table, int row,
                            std::span<const FieldValue> values) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  const ItemRow& item = table.rows[static_cast<std::size_t>(row)];
  const auto base = RecordBase(item, table.state);
  if (!base) return std::unexpected(base.error());
  if (item.fromFile != table.state.path) return PatchItemFile(files, item.fromFile, values);

  CharacterState& state = table.state;
  if (!state.writable) return Fail(ErrorCode::kReadOnlyCharacter, ReadOnlyMessage(state));
  auto patched = Patched(state.image, state.path, *base, values);
  if (!patched) return std::unexpected(patched.error());
  if (auto unchanged = CheckUnchangedOnDisk(files, state); !unchanged) return unchanged;
  if (auto written = files.ReplaceAtomically(state.path, *patched); !written) return written;
  state.image = std::move(*patched);
  return {};
}

}  // namespace satchelry
