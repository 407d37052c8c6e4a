#include "rebuild/transfer.h"

#include <algorithm>

#include "editing/grid.h"
#include "editing/positionedit.h"
#include "model/gamesave.h"
#include "model/gametables.h"
#include "model/itemtree.h"
#include "model/laterrecord.h"
#include "model/opencharacter.h"
#include "model/savedocument.h"

namespace satchelry {
namespace {

std::unexpected<Error> Failed(ErrorCode code, const std::string& cause) {
  return Fail(code, std::string(kTransferFailed) + "\n\n" + cause);
}

// The list offset: in a game save where its header places the list, in other files just past
// the first "JM" that begins by offset 700.
Result<std::size_t> ListOffsetOf(const std::string& path, const Bytes& image) {
  if (HasSaveSignature(image)) {
    const auto offset = ListOffsetByHeader(image);
    if (!offset) {
      return Failed(ErrorCode::kNoItemList, "The header of \"" + path +
                                                "\" does not lead to its "
                                                "item list: " +
                                                ListOffsetByHeaderFault(image) + ".");
    }
    return *offset;
  }
  const auto offset = FindListOffset(image, kTransferSearchLast);
  if (!offset) {
    return Failed(ErrorCode::kNoItemList,
                  "No item list marker \"JM\" begins in the first 701 "
                  "bytes of \"" +
                      path + "\".");
  }
  return *offset;
}

// The version a file's items are read in: a save's own, 71 for a file that is no save.
std::uint32_t ItemVersionOf(std::span<const std::uint8_t> image) {
  const auto version = SaveVersionOf(image);
  return HasSaveSignature(image) && version && IsLaterVersion(*version) ? *version : kReadVersion;
}

// Records of 1.07 and later convert between their versions; those of 1.00 to 1.06 go only
// between files of theirs.
Result<void> CheckOneVersion(const std::string& source, std::span<const std::uint8_t> from,
                             const std::string& destination, std::span<const std::uint8_t> to) {
  const std::uint32_t a = ItemVersionOf(from), b = ItemVersionOf(to);
  if (a == b || (IsLaterVersion(a) && IsLaterVersion(b))) return {};
  const auto named = [](const std::string& path, std::uint32_t v) {
    return "\"" + path + "\" holds items of save version " + std::to_string(v) + " (" +
           GameVersionsOf(v) + ")";
  };
  return Failed(ErrorCode::kRefused, named(source, a) + ", but " + named(destination, b) +
                                         "; the items of 1.00 to 1.06 and those of 1.07 and "
                                         "later do not convert into each other.");
}

// A character read whole and walked to its end, or why it cannot give or take a list.
Result<ItemTable> WalkedWhole(const std::string& path, std::span<const std::uint8_t> image) {
  auto table = ParseCharacter(path, image);
  if (!table) return Failed(table.error().code, table.error().message);
  if (!table->state.writable)
    return Failed(ErrorCode::kReadOnlyCharacter, table->state.readOnlyMessage);
  return table;
}

// A standard character takes no item of the expansion, nothing in the second weapon set and
// nothing past its Stash of 6 x 4: each of the source's items is checked, and the first that
// does not fit is named.
Result<void> CheckFitsTheDestination(const std::string& source, const ItemTable& from,
                                     const std::string& destination, const CharacterState& to) {
  if (to.expansion || !from.state.expansion) return {};
  const StashSize stash = StashOf(to);
  for (const ItemRow& row : from.rows) {
    const RecordFields fields = FieldsOf(row);
    const ItemCode* type = ItemOfCode(fields.layout->code.data(), fields.layout->saveVersion);
    const ItemPlace place = PlaceOf(row);
    std::string why;
    if (type != nullptr && type->expansion) {
      why = "it is an item of the expansion";
    } else if (place.kind == ItemPlace::Kind::kWorn && fields.slot &&
               (*fields.slot == later::kSecondSetRight || *fields.slot == later::kSecondSetLeft)) {
      why = "it is worn in the expansion's second weapon set";
    } else if (place.kind == ItemPlace::Kind::kGrid && place.container == Container::kStash &&
               !CheckInsideGrid(Container::kStash, place.cell, OutlineSize(fields), stash)) {
      why = "it lies in the Stash at column " + std::to_string(place.cell.column) + ", row " +
            std::to_string(place.cell.row) + ", outside a standard character's " +
            std::to_string(stash.columns) + " x " + std::to_string(stash.rows);
    }
    if (!why.empty()) {
      return Failed(ErrorCode::kRefused, "\"" + destination +
                                             "\" holds a character of the standard game, which "
                                             "cannot take " +
                                             RowWords(row) + " of \"" + source + "\": " + why +
                                             ". Nothing was written.");
    }
  }
  return {};
}

// The source's items in the destination's version; the first that cannot be is the refusal,
// or, asked to, each such item is left out and named.
Result<void> ConvertItems(std::vector<ItemGroup>& items, std::uint32_t from, std::uint32_t to,
                          const std::string& source, const std::string& destination,
                          const TransferOptions& options, TransferOutcome& outcome) {
  outcome.converted = true;
  std::vector<ItemGroup> converted;
  std::size_t number = 0;
  for (const ItemGroup& group : items) {
    auto tree = ConvertItemTree(group, from, to);
    const std::string item = "item " + std::to_string(number) + " (" +
                             ItemBaseOfCode(group.item.code) + ") of \"" + source + "\"";
    number += 1 + group.sockets.size();
    if (!tree && !options.skipUnconvertible) {
      return Failed(ErrorCode::kRefused, "The " + item + " cannot go into \"" + destination +
                                             "\": " + tree.error().why + ". Nothing was written.");
    }
    if (!tree) {
      outcome.skipped.push_back("Left out: " + item + ": " + tree.error().why + ".");
      continue;
    }
    outcome.notes.insert(outcome.notes.end(), tree->notes.begin(), tree->notes.end());
    converted.push_back(std::move(tree->tree));
  }
  items = std::move(converted);
  return {};
}

// Between saves of 1.07 and later: the destination up to its list's marker, the source's count
// and records (in the destination's version), then the destination's own sections after its
// list.
Result<TransferOutcome> TransferLaterList(FileService& files, const std::string& source,
                                          const Bytes& from, const std::string& destination,
                                          const TransferOptions& options) {
  TransferOutcome outcome;
  const auto fromList = WalkedWhole(source, from);
  if (!fromList) return std::unexpected(fromList.error());
  auto lock = files.Lock(destination);
  if (!lock) return Failed(lock.error().code, lock.error().message);
  auto to = files.ReadAll(destination);
  if (!to) return Failed(to.error().code, to.error().message);
  if (auto version = CheckSaveVersion(destination, *to); !version) {
    return Failed(version.error().code, version.error().message);
  }
  if (auto same = CheckOneVersion(source, from, destination, *to); !same)
    return std::unexpected(same.error());
  const auto toList = WalkedWhole(destination, *to);
  if (!toList) return std::unexpected(toList.error());
  if (auto fits = CheckFitsTheDestination(source, *fromList, destination, toList->state); !fits)
    return std::unexpected(fits.error());
  // The destination's document with the source's items: its header and its own sections
  // after the list kept.
  auto fromDoc = DecodeSave(from);
  auto toDoc = fromDoc ? DecodeSave(*to) : fromDoc;
  if (!toDoc) return Failed(toDoc.error().code, toDoc.error().message);
  toDoc->items = std::move(fromDoc->items);
  const std::uint32_t a = fromDoc->version, b = toDoc->version;
  if (EncodingOf(a) != EncodingOf(b)) {
    if (auto converted = ConvertItems(toDoc->items, a, b, source, destination, options, outcome);
        !converted) {
      return std::unexpected(converted.error());
    }
  }
  auto image = EncodeSave(*toDoc);
  if (!image) return Failed(image.error().code, image.error().message);
  Result<Bytes> sealed = std::move(*image);
  if (outcome.converted) {
    // What was converted must read again as the items meant, in the destination's version.
    const auto reread = DecodeSave(*sealed);
    if (!reread || reread->items != toDoc->items) {
      return Failed(ErrorCode::kBadRecord,
                    "The converted items do not read back as this editor "
                    "built them, so nothing was written.");
    }
  } else {
    sealed = CheckedSave(destination, std::move(*sealed), fromList->rows);
    if (!sealed) return Failed(sealed.error().code, sealed.error().message);
  }
  if (auto replaced = files.ReplaceAtomically(destination, *sealed); !replaced) {
    return Failed(replaced.error().code, replaced.error().message);
  }
  return outcome;
}

}  // namespace

Result<void> TransferInventory(FileService& files, const std::string& source,
                               const std::string& destination) {
  auto done = TransferInventory(files, source, destination, TransferOptions{});
  if (!done) return std::unexpected(done.error());
  return {};
}

Result<TransferOutcome> TransferInventory(FileService& files, const std::string& source,
                                          const std::string& destination,
                                          const TransferOptions& options) {
  auto from = files.ReadAll(source);
  if (!from) return Failed(from.error().code, from.error().message);
  if (auto version = CheckSaveVersion(source, *from); !version) {
    return Failed(version.error().code, version.error().message);
  }
  if (IsLaterVersion(ItemVersionOf(*from)))
    return TransferLaterList(files, source, *from, destination, options);
  const auto lo = ListOffsetOf(source, *from);
  if (!lo) return std::unexpected(lo.error());
  // A game save's list, and its corpse and mercenary sections, are copied only when walking
  // them accounts for every byte to the end of the file.
  if (HasSaveSignature(*from)) {
    auto walked = ParseCharacter(source, *from);
    if (!walked) return Failed(walked.error().code, walked.error().message);
    if (!walked->state.writable)
      return Failed(ErrorCode::kReadOnlyCharacter, walked->state.readOnlyMessage);
  }
  const std::size_t copied = from->size() - *lo;

  // The destination is locked from its read to its replace. Of its bytes only those before
  // its list (whose marker begins by offset 700) and those past the copied list are kept, so
  // the ones between, which the source's list covers wherever the list begins, are not read.
  auto lock = files.Lock(destination);
  if (!lock) return Failed(lock.error().code, lock.error().message);
  constexpr std::size_t kMarkerSearched = kTransferSearchLast + record::kMarkerSize;
  constexpr std::size_t kFirstListOffset = record::kMarkerSize;
  auto to = files.ReadEnds(destination, kMarkerSearched, kFirstListOffset + copied);
  if (!to) return Failed(to.error().code, to.error().message);
  if (auto version = CheckSaveVersion(destination, to->head); !version) {
    return Failed(version.error().code, version.error().message);
  }
  if (auto same = CheckOneVersion(source, *from, destination, to->head); !same)
    return std::unexpected(same.error());
  const auto ld = ListOffsetOf(destination, to->head);
  if (!ld) return std::unexpected(ld.error());

  // The destination's bytes before its list, the source's list and all after it, then what
  // the destination holds past that. Built in the source's bytes where the list need not move
  // up, so that a large list is not copied once more.
  const auto at = [](auto& bytes, std::size_t offset) {
    return bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  };
  Bytes image;
  if (*ld <= *lo) {
    image = std::move(*from);
    image.erase(image.begin(), at(image, *lo - *ld));
    std::copy(to->head.begin(), at(to->head, *ld), image.begin());
  } else {
    image.assign(to->head.begin(), at(to->head, *ld));
    image.insert(image.end(), at(*from, *lo), from->end());
  }
  // The tail begins at kFirstListOffset + copied; a destination that is no game save keeps its
  // bytes from ld + copied on. A game save ends with the source's sections.
  const std::size_t kept = *ld - kFirstListOffset;
  if (!HasSaveSignature(to->head) && kept < to->tail.size()) {
    image.insert(image.end(), at(to->tail, kept), to->tail.end());
  }
  if (auto written = files.ReplaceAtomically(destination, image); !written) {
    return Failed(written.error().code, written.error().message);
  }
  return TransferOutcome{};
}

}  // namespace satchelry
