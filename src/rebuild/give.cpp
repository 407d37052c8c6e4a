/*
 * Carries an item between two files by way of the ordinary import: the source row is copied into
 * an item file that exists only in memory, and that file is added to a copy of the destination's
 * table and given a place. A second copy, of the source's table, loses the row and is rebuilt as a
 * trial. The two saves come last, so a refusal at an earlier step returns with the callers' tables
 * unchanged.
 */
#include "rebuild/give.h"

#include "editing/grid.h"
#include "editing/positionedit.h"
#include "items/deletion.h"
#include "items/extraction.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "model/stashtable.h"
#include "rebuild/rebuild.h"

namespace satchelry {
namespace {

// The files beneath, and one more that lives in memory only: the item as an item file.
class WithItemFile : public ForwardingFileService {
 public:
  WithItemFile(FileService& inner, std::string path, Bytes image)
      : ForwardingFileService(inner), path_(std::move(path)), image_(std::move(image)) {}
  // This method, Length and Exists answer for the same path, so a reader that asks for the size
  // first gets one that fits the bytes. The path is compared as plain text; another spelling goes
  // to the files beneath.
  Result<Bytes> ReadAll(const std::string& path) override {
    return path == path_ ? Result<Bytes>(image_) : ForwardingFileService::ReadAll(path);
  }
  Result<std::uint64_t> Length(const std::string& path) override {
    return path == path_ ? Result<std::uint64_t>(image_.size())
                         : ForwardingFileService::Length(path);
  }
  bool Exists(const std::string& path) override {
    return path == path_ || ForwardingFileService::Exists(path);
  }

 private:
  std::string path_;
  Bytes image_;
};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The first place of the added row (the table's last item) where it fits, by the same checks
// as a place given: the containers and pages in order, each cell row by row.
std::optional<GivenItem> FirstFreePlace(ItemTable& table, int self, const GivePlace& place) {
  ItemRow& row = table.rows[static_cast<std::size_t>(self)];
  std::vector<Container> containers;
  if (place.container) {
    containers = {*place.container};
  } else if (table.state.stash != StashKind::kNone) {
    containers = {Container::kStash};
  } else {
    containers = {Container::kInventory, Container::kStash};
  }
  // Without a choice of pages there is a single candidate, the page the row already has. It may be
  // empty, and is then reported as page 0.
  std::vector<std::optional<std::size_t>> pages = {row.page};
  // With no page asked for, the pages that hold an item list replace it. If there is no frame or
  // no such page, the list stays empty and the search finds nothing.
  if (HasPages(table.state.stash) && !place.page) {
    pages.clear();
    const auto& frame = table.state.stashFrame;
    for (std::size_t p = 0; frame && p < frame->pages.size(); ++p) {
      if (frame->pages[p].items) pages.push_back(p);
    }
  }
  const StashSize stash = StashOf(table.state);
  for (const auto& page : pages) {
    for (const Container container : containers) {
      const ContainerGrid grid = GridOf(container, stash);
      for (unsigned r = 0; r < grid.rows; ++r) {
        for (unsigned c = 0; c < grid.columns; ++c) {
          const Cell cell{static_cast<int>(r), static_cast<int>(c)};
          // The item's socket rows follow it to the end of the table, so they change page with it
          // and the check sees the group on the page being tried. A hit leaves them on that page;
          // a miss leaves them on the last one tried, and GiveItem then drops the table.
          const std::size_t last = table.rows.size();
          for (std::size_t i = static_cast<std::size_t>(self); i < last; ++i)
            table.rows[i].page = page;
          if (CheckPlaceFits(table, self, container, cell, row.record, *row.layout)) {
            // Only the place is filled in here; GiveItem adds the conversion's result and the
            // paged flag.
            GivenItem found;
            found.page = page.value_or(0);
            found.container = container;
            found.cell = cell;
            return found;
          }
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

Result<GivenItem> GiveItem(FileService& files, const std::string& source, int row,
                           const std::string& destination, const GivePlace& place) {
  auto from = OpenCharacter(files, source);
  if (!from) return std::unexpected(from.error());
  return GiveItem(files, *from, row, destination, place);
}

Result<GivenItem> GiveItem(FileService& files, const ItemTable& from, int row,
                           const std::string& destination, const GivePlace& place) {
  const std::string& source = from.state.path;
  // Two tables read from one file would each lack the other's change, so this is settled before
  // the destination is opened.
  if (files.SameFile(source, destination)) {
    return Fail(ErrorCode::kRefused, Quoted(source) + " and " + Quoted(destination) +
                                         " are the same file: move the item within it instead. "
                                         "Nothing was written.");
  }
  auto to = OpenCharacter(files, destination);
  if (!to) return std::unexpected(to.error());
  // The source has to lose the item, so it must be writable too. A read-only destination is
  // refused by RebuildCharacter at the latest, before its save writes.
  if (!from.state.writable) {
    return Fail(ErrorCode::kReadOnlyCharacter, ReadOnlyMessage(from.state));
  }
  if (auto allowed = CheckExtractable(from, row); !allowed) return std::unexpected(allowed.error());
  const ItemRow& item = from.rows[static_cast<std::size_t>(row)];
  auto copy = GroupCopy(from, row);
  if (!copy) return std::unexpected(copy.error());
  // The item as an item file of this editor, which says its version.
  auto image = ItemFileImage(*copy, "", item.layout->saveVersion);
  if (!image) return std::unexpected(image.error());
  // The name is made up from the path and the item's number: item 3 of "hero.sav" becomes
  // "hero.sav, item 3". The same string must go to each call that reads the item.
  const std::string itemFile = source + ", item " + std::to_string(item.number);
  WithItemFile withItem(files, itemFile, std::move(*image));

  // The edits go to a copy, so `to` keeps the destination as it was read.
  ItemTable changed = *to;
  AddOptions options;
  options.keepId = true;
  options.dropRealmData = place.dropRealmData;
  options.page = place.page;
  // The new rows go to the end: added to 5 rows, an item with two in its sockets takes rows 5, 6
  // and 7, and the walk back from 7 stops at 5, the first without a parent.
  auto added = AddItemFromFile(withItem, changed, itemFile, options);
  if (!added) return std::unexpected(added.error());
  // The added item is the first of the rows added: its sockets' rows follow it.
  int first = static_cast<int>(changed.rows.size()) - 1;
  while (first > 0 && changed.rows[static_cast<std::size_t>(first)].parent) --first;
  GivenItem given;
  // A cell given without a container means the Inventory of a character, or the Stash of a stash
  // file; no other container is tried.
  if (place.cell) {
    given.page = changed.rows[static_cast<std::size_t>(first)].page.value_or(0);
    given.container = place.container.value_or(
        to->state.stash != StashKind::kNone ? Container::kStash : Container::kInventory);
    given.cell = *place.cell;
  } else {
    const auto free = FirstFreePlace(changed, first, place);
    if (!free) {
      return Fail(ErrorCode::kRefused, Quoted(destination) +
                                           " has no free place for the item. Nothing was "
                                           "written.");
    }
    given = *free;
  }
  auto placed = PlaceAddedItem(withItem, changed, itemFile, Placement::Grid(), given.container,
                               given.cell, ItemFileWrite::kLeave);
  if (!placed) return std::unexpected(placed.error());
  // This comes after the place is settled, because the result of the search replaces the whole of
  // `given`.
  given.added = std::move(*added);
  given.paged = HasPages(changed.state.stash);

  // The source without the item, checked before either file is written.
  ItemTable left = from;
  if (auto deleted = DeleteSelectedItem(left, row); !deleted)
    return std::unexpected(deleted.error());
  // The rebuilt bytes are not used, since SaveCharacter builds them again. The call is made for
  // its error, which would otherwise show up only once the destination had been written.
  auto rebuilt = RebuildCharacter(left);
  if (!rebuilt) return std::unexpected(rebuilt.error());

  const Bytes destinationBefore = to->state.image;
  if (auto saved = SaveCharacter(withItem, changed); !saved) return std::unexpected(saved.error());
  // The restore goes through `changed.state`, the state the destination was just saved with, and
  // not `to->state`, which still describes the file before that save. The error code returned is
  // that of the source's failure, even when the restore fails as well.
  if (auto saved = SaveCharacter(files, left); !saved) {
    // The item is in both files: the destination gets its bytes back.
    auto back = WriteCharacter(files, changed.state, destinationBefore);
    return Fail(saved.error().code,
                "The item was not given: " + Quoted(source) + " could not be written (" +
                    saved.error().message + ") and still holds it; " +
                    (back ? Quoted(destination) + " has its bytes back."
                          : Quoted(destination) + " could not be given its bytes back (" +
                                back.error().message + ") and holds the item too."));
  }
  return given;
}

}  // namespace satchelry
