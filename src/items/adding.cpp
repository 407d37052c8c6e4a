#include "items/adding.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "editing/position.h"
#include "editing/positionedit.h"
#include "editing/recordpatch.h"
#include "items/itemfile.h"
#include "model/gamesave.h"
#include "rebuild/rebuild.h"

namespace satchelry {
namespace {


// Holds the named files in memory: reads and replaces of them never reach the disk, so a
// sequence of commands can work on a private copy. Every other path goes to `inner`.
class PrivateCopies : public FileService {
 public:
  explicit PrivateCopies(FileService& inner) : inner_(inner) {}
  Result<void> Keep(const std::string& path) {
    auto image = inner_.ReadAll(path);
    if (!image) return std::unexpected(image.error());
    copies_[path] = std::move(*image);
    return {};
  }

  Result<Bytes> ReadAll(const std::string& path) override {
    if (auto found = copies_.find(path); found != copies_.end()) return found->second;
    return inner_.ReadAll(path);
  }
  Result<void> ReplaceFile(const std::string& path, const Bytes& data) override {
    if (auto found = copies_.find(path); found != copies_.end()) {
      found->second = data;
      return {};
    }
    return inner_.ReplaceFile(path, data);
  }
  Result<FileLock> Lock(const std::string& path) override {
    if (copies_.contains(path)) return FileLock{};
    return inner_.Lock(path);
  }
  Result<void> CopyNoOverwrite(const std::string& from, const std::string& to) override {
    return inner_.CopyNoOverwrite(from, to);
  }
  Result<void> Remove(const std::string& path) override { return inner_.Remove(path); }
  Result<std::uint64_t> Length(const std::string& path) override { return inner_.Length(path); }
  bool Exists(const std::string& path) override { return inner_.Exists(path); }
  bool SameFile(const std::string& a, const std::string& b) override {
    return inner_.SameFile(a, b);
  }

 private:
  FileService& inner_;
  std::map<std::string, Bytes> copies_;
};

}  // namespace

Result<AddedItem> AddItemFromFile(FileService& files, ItemTable& table,
                                  const std::string& itemFile) {
  auto content = ReadItemFile(files, itemFile);
  if (!content) return std::unexpected(content.error());
  // The bytes Add reads reach the item name's first byte.
  if (content->image.size() < content->nameAt + 1) {
    return Fail(ErrorCode::kBadRecord,
                "\"" + itemFile + "\" is not an item file: it holds " +
                    std::to_string(content->image.size()) + " bytes, too few for an item name.");
  }
  // One more than the count, as ever, and never an ID the table already shows (after a save
  // that followed a delete, the count is below the last ID).
  long long id = table.state.itemCount + 1;
  for (const ItemRow& shown : table.rows) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(shown.id.data(), shown.id.data() + shown.id.size(), value);
    if (ec == std::errc{} && end == shown.id.data() + shown.id.size()) id = std::max(id, value + 1);
  }
  ItemRow row;
  row.id = std::to_string(id);
  FillRowTexts(row, content->fields);
  row.base = content->name;
  row.fromFile = itemFile;
  table.rows.push_back(std::move(row));
  ++table.state.itemCount;

  const auto index = TypeIndexOf(content->fields);
  const auto size = index ? ItemSizeAt(*index) : std::nullopt;
  return AddedItem{size.value_or(ItemSize{1, 1}), size.has_value()};
}

Result<std::uint8_t> PlaceAddedItem(FileService& files, const ItemTable& table,
                                    const std::string& itemFile, const std::string& location,
                                    Container container, Cell cell) {
  if (location.empty()) return Fail(ErrorCode::kRefused, kNoLocation);
  const bool kept = location == kKeptLocation;
  if (auto free = CheckPlaceFree(table, location); !free) return std::unexpected(free.error());
  if (container == Container::kBelt) {
    if (auto known = CheckBeltMoveAllowed(table.state.image); !known) {
      return std::unexpected(known.error());
    }
  }
  // The row this file was added as is not one of the others.
  int added = -1;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    if (table.rows[i].fromFile == itemFile) added = static_cast<int>(i);
  }
  // Outside the Inventory/Stash the place is row 0, column 0.
  const Cell place = kept ? cell : Cell{0, 0};
  const auto now = PatchItemFile(files, itemFile, PlaceWrite(files, table, added, container, place, kept));
  if (!now) return std::unexpected(now.error());
  return PositionValue(ReadRecordFields(*now, 0, LayoutOf(*now, true)));
}

Result<void> AddItemToCharacter(FileService& files, ItemTable& table, const std::string& itemFile,
                                Container container, Cell cell) {
  PrivateCopies copies(files);
  if (auto kept = copies.Keep(itemFile); !kept) return kept;
  ItemTable changed = table;
  if (auto added = AddItemFromFile(copies, changed, itemFile); !added) {
    return std::unexpected(added.error());
  }
  auto placed = PlaceAddedItem(copies, changed, itemFile, kKeptLocation, container, cell);
  if (!placed) return std::unexpected(placed.error());
  if (auto saved = SaveCharacter(copies, changed); !saved) return saved;
  table = std::move(changed);
  return {};
}

}  // namespace satchelry
