/*
 * Turns the bytes of a character file into an item table and guards the way back to disk.
 * ParseCharacter hands stash files to their own parser, walks later saves bit by bit, and reads
 * other files as groups or fixed records. A fault found inside a list does not fail the parse: it
 * becomes readOnlyMessage, and an empty message is what makes a character writable. The image and
 * rows kept at parse time are the baseline for what follows: HasUnsavedRows compares rows, and
 * WriteCharacter compares the disk with the image before it replaces the file.
 */
#include "model/opencharacter.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <expected>

#include "model/laterrecord.h"
#include "model/latersave.h"
#include "model/modtables.h"
#include "model/stashtable.h"

namespace satchelry {
namespace {

// Why rewriting the list would damage the file, or empty when it is safe.
std::string UnsafeListMessage(const std::string& path, std::span<const std::uint8_t> image,
                              std::size_t listOffset, std::size_t count) {
  // Stops at the first record that fails, so the message names the lowest bad index, counted from
  // 0. An empty list has nothing to fail and gives empty text.
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = record::RecordOffset(listOffset, i);
    if (IsWholeRecord(image, at)) continue;
    // Tells a wrong marker from a cut record. With 100 bytes and a record due at 80, only 20 of
    // its 27 bytes are there, so it counts as past the end. The size is compared first because the
    // unsigned subtraction would wrap.
    const bool inside = at <= image.size() && image.size() - at >= record::kRecordSize;
    return "This character holds items this editor cannot rewrite; you can look at it and "
           "extract from it, but not change it. In \"" +
           path + "\", item " + std::to_string(i) + " (at offset " + std::to_string(at) + ")" +
           (inside ? " does not begin with \"JM\"" : " lies past the end of the file") +
           ": its items are not the fixed 27-byte records this editor rewrites, and changing it "
           "would corrupt it.";
  }
  return {};
}

}  // namespace

// Returns the offset just after the first marker, not the marker itself: a "JM" at 100 gives 102.
// lastStart is the last place a marker may begin, itself included.
std::optional<std::size_t> FindListOffset(std::span<const std::uint8_t> image,
                                          std::size_t lastStart) {
  const bool signedSave = HasSaveSignature(image);
  // Written as p + 1 < size, not p < size - 1, because the size is unsigned and an empty image
  // would wrap to a huge bound.
  for (std::size_t p = 0; p <= lastStart && p + 1 < image.size(); ++p) {
    // In a save, no byte of the marker may be one of the character's name.
    const bool inName = p + 1 >= record::kNameField.offset &&
                        p < record::kNameField.offset + record::kNameField.width;
    // Either byte of the pair is enough to skip it: a pair that starts one byte before the name
    // field, or on its last byte, is passed over too.
    if (signedSave && inName) continue;
    if (image[p] == record::kMarker[0] && image[p + 1] == record::kMarker[1]) {
      return p + record::kMarkerSize;
    }
  }
  return std::nullopt;
}

namespace {

// `at` is where the walk stopped, which can be a socketed item's record, while `item` is the index
// of the list entry whose group was being read.
std::string CannotRewrite(const std::string& path, std::size_t item, std::size_t at,
                          bool pastTheEnd, bool gameSave) {
  return "This character holds items this editor cannot rewrite; you can look at it and "
         "extract from it, but not change it. In \"" +
         path + "\", item " + std::to_string(item) + " (at offset " + std::to_string(at) + ")" +
         (pastTheEnd ? " lies past the end of the file" : " does not begin with \"JM\"") +
         (gameSave ? ": the list is out of step there, and changing it would corrupt it."
                   : ": its items are not the fixed 27-byte records this editor rewrites, and "
                     "changing it would corrupt it.");
}

// Reads `count` record groups from `at`: the end of the last, or the fault that stopped it.
std::expected<std::size_t, GroupFault> WalkGroups(std::span<const std::uint8_t> image,
                                                  std::size_t at, std::size_t count) {
  // A group's length is known only once it is read, so a fault ends the walk: there is no way to
  // find where the next group begins. A count of 0 returns `at` unchanged.
  for (std::size_t i = 0; i < count; ++i) {
    const auto group = GroupAt(image, at, true);
    if (!group) return std::unexpected(group.error());
    at += group->length;
  }
  return at;
}

// Why the sections after a game save's list do not account for every byte to the end of the
// file, or empty when they do: the corpse section ("JM", a 16-bit 0 or 1; with a corpse, 12
// bytes, then "JM", a 16-bit count and its records), the mercenary section ("JM" and 6 bytes),
// then the end of the file.
std::string SectionsFault(const std::string& path, std::span<const std::uint8_t> image,
                          std::size_t at) {
  // Worked example without a corpse: the list ends at 1000, "JM" and a zero count take 1000 to
  // 1003, the mercenary's "JM" and 6 bytes take 1004 to 1011, and the file must be exactly 1012
  // bytes long. With a corpse, its item list would begin at 1004 + 12 = 1016 and its first record
  // at 1020.
  const std::string prefix =
      "This character holds data this editor cannot account for; you can look at it and "
      "extract from it, but not change it. In \"" +
      path + "\", ";
  const auto marker = [&](std::size_t p) {
    return p <= image.size() && image.size() - p >= record::kMarkerSize &&
           image[p] == record::kMarker[0] && image[p + 1] == record::kMarker[1];
  };
  // Reads low byte first, so bytes 01 00 give 1. It checks its own bounds, which lets callers ask
  // for a count before they have tested the marker in front of it.
  const auto u16 = [&](std::size_t p) -> std::optional<unsigned> {
    if (p > image.size() || image.size() - p < 2) return std::nullopt;
    return image[p] | (image[p + 1] << 8);
  };
  constexpr std::size_t kCorpsePlace = 12;  // unknown, x and y: three 32-bit values
  constexpr std::size_t kMercenaryId = 6;
  if (!marker(at)) {
    return prefix + "the item list does not end at the corpse section's marker \"JM\" (offset " +
           std::to_string(at) + "), so the list is out of step.";
  }
  // An absent count and a count above 1 share this refusal; the message below tells them apart by
  // whether `corpses` holds a value.
  const auto corpses = u16(at + record::kMarkerSize);
  if (!corpses || *corpses > 1) {
    return prefix + "the corpse section at offset " + std::to_string(at) +
           (corpses ? " counts " + std::to_string(*corpses) + " corpses; a character has 0 or 1."
                    : " ends with the file.");
  }
  at += record::kMarkerSize + 2;
  if (*corpses == 1) {
    const std::size_t list = at + kCorpsePlace;
    const auto count = u16(list + record::kMarkerSize);
    if (!marker(list) || !count) {
      return prefix + "the corpse's item list at offset " + std::to_string(list) +
             " does not begin with \"JM\" and a count.";
    }
    // The corpse's records are walked only to find where they end. They get no rows in the table.
    const auto end = WalkGroups(image, list + record::kMarkerSize + 2, *count);
    if (!end) {
      return prefix + "the corpse's item at offset " + std::to_string(end.error().at) +
             (end.error().pastTheEnd ? " lies past the end of the file."
                                     : " does not begin with \"JM\".");
    }
    at = *end;
  }
  if (!marker(at)) {
    return prefix + "the mercenary section does not begin with \"JM\" at offset " +
           std::to_string(at) + ".";
  }
  // This step may carry `at` past the end of a cut file. It is harmless because nothing is read
  // there before the size test, whose message steps back 8 bytes to name the section's start.
  at += record::kMarkerSize + kMercenaryId;
  if (at > image.size()) {
    return prefix + "the mercenary section at offset " + std::to_string(at - kMercenaryId - 2) +
           " ends with the file.";
  }
  if (at < image.size()) {
    return prefix + "the file goes on after the mercenary section, from offset " +
           std::to_string(at) + " to its end at " + std::to_string(image.size()) + ".";
  }
  return {};
}

// A game save's list, at the place its header gives: records of any kind, each followed by
// those in its sockets, then the corpse and mercenary sections, which a save carries as they
// are. Anything the walk cannot account for makes the character read-only.
void WalkGameList(const std::string& path, std::span<const std::uint8_t> image, ItemTable& table,
                  std::size_t count) {
  CharacterState& state = table.state;
  std::size_t at = state.listOffset + record::kListHeaderSize;
  for (std::size_t i = 0; i < count; ++i) {
    const auto group = GroupAt(image, at, true);
    if (!group) {
      // Rows of the groups before the fault stay in the table, so they can still be looked at.
      // listEnd is left unset, since the end of the list was never reached.
      state.readOnlyMessage =
          CannotRewrite(path, i, group.error().at, group.error().pastTheEnd, true);
      return;
    }
    // The row count is taken before the group's rows are appended, so it is the index the group's
    // first row will have in the table.
    for (ItemRow& row : GroupRows(RowSource::kCharacter, path, image, at, *group,
                                  static_cast<long long>(table.rows.size()))) {
      table.rows.push_back(std::move(row));
    }
    at += group->length;
  }
  state.listEnd = at;
  // Runs only after the whole list was walked, because the sections can be found only from the
  // list's true end.
  state.readOnlyMessage = SectionsFault(path, image, at);
}

// A save whose size and checksum match what it holds was written whole; when its records
// still do not walk, the tables that wrote it are likely a mod's.
std::string TablesHint(const LaterSave& save) {
  // With a size or checksum mismatch the bytes themselves are in doubt, so no hint about tables is
  // given.
  if (!save.header.mismatch.empty()) return {};
  if (const ModTables* mod = TablesInUse()) {
    return " Its records were walked with the tables in \"" + mod->folder + "\".";
  }
  return " If the game that wrote it runs a mod, its records may need the mod's tables: give "
         "the mod's data/global/excel folder in Options > Configuration of the editor, or with "
         "--tables FOLDER on the command line.";
}

// A save of 1.07 to 1.14d: every record walked bit by bit, each with a field map of its own,
// the sections after the list walked to the end of the file. What cannot be walked, or a size
// or checksum that does not match, leaves the character read-only with the items read so far.
Result<ItemTable> ParseLaterCharacter(const std::string& path,
                                      std::span<const std::uint8_t> image) {
  auto save = WalkLaterSave(image);
  // Only a walk that cannot place the list fails the parse. A fault met later arrives in
  // save->fault, together with the items read before it.
  if (!save) {
    return Fail(ErrorCode::kNoItemList,
                "\"" + path + "\" is not a character this editor can open: " +
                    save.error().message + ", so the place of its item list is not known.");
  }
  ItemTable table;
  CharacterState& state = table.state;
  const std::size_t list = save->header.listOffset;
  state.path = path;
  // Points past the marker, at the count, as FindListOffset does, so listOffset means the same for
  // either way of reading.
  state.listOffset = list + record::kMarkerSize;
  // The count's two bytes may lie past the end of a cut file: the walk then said so.
  state.itemCount = list + 4 <= image.size() ? image[list + 2] | image[list + 3] << 8 : 0;
  state.listEnd = save->listEnd;
  state.saveVersion = save->header.version;
  state.expansion = save->header.expansion;
  state.edition = save->header.edition;
  table.rows.reserve(save->items.size());
  for (std::size_t i = 0; i < save->items.size(); ++i) {
    const ListedRecord& listed = save->items[i];
    // Rows are appended one for one with save->items, so index i serves both lists and a record's
    // parent index can be used as a row index without conversion.
    ItemRow row =
        RecordRow(RowSource::kCharacter, path, image, listed.offset,
                  LaterMap(listed.record, state.saveVersion), true, static_cast<long long>(i));
    row.children = listed.record.socketedItems;
    if (listed.parent) row.parent = static_cast<long long>(*listed.parent);
    table.rows.push_back(std::move(row));
  }
  // Remembers which tables the records were walked with. CheckUnchangedOnDisk refuses to write
  // once this number differs from the current one.
  state.tables = TablesGeneration();
  if (!save->fault.empty())
    state.readOnlyMessage = save->fault + "; the save opens read-only." + TablesHint(*save);
  // Must come after the message is settled, since writable is nothing more than the message being
  // empty.
  state.writable = state.readOnlyMessage.empty();
  state.image.assign(image.begin(), image.end());
  return table;
}

}  // namespace

bool HasUnsavedRows(const ItemTable& table) {
  // With no path there is no file for the rows to differ from.
  if (table.state.path.empty()) return false;
  // The IDs may differ: a save keeps the ones the rows had.
  return !std::equal(table.rows.begin(), table.rows.end(), table.inFile.begin(), table.inFile.end(),
                     [](const ItemRow& a, const ItemRow& b) {
                       return a.source == b.source && a.offset == b.offset && a.record == b.record;
                     });
}

namespace {

// Atomic so that parses on different threads are each counted.
std::atomic<std::uint64_t> parses{0};

Result<ItemTable> ParseTable(const std::string& path, std::span<const std::uint8_t> image) {
  // The stash test comes first, so a stash file never reaches the version check or the search for
  // a character's list.
  if (StashKindOf(image) != StashKind::kNone) return ParseStash(path, image);
  if (auto version = CheckSaveVersion(path, image); !version)
    return std::unexpected(version.error());
  const bool gameSave = HasSaveSignature(image);
  if (gameSave && IsLaterVersion(SaveVersionOf(image).value_or(0)))
    return ParseLaterCharacter(path, image);
  // With a save signature the list's place follows from the header, and there is no fallback to
  // searching: a chance "JM" in other data would be taken for the list. Files without the
  // signature have their marker searched for.
  const auto listOffset =
      gameSave ? ListOffsetByHeader(image) : FindListOffset(image, record::kOpenSearchLast);
  if (!listOffset && gameSave) {
    return Fail(ErrorCode::kNoItemList, "\"" + path +
                                            "\" is not a character this editor can open: " +
                                            ListOffsetByHeaderFault(image) +
                                            ", so the place of its item list is not "
                                            "known.");
  }
  if (!listOffset) {
    return Fail(ErrorCode::kNoItemList,
                "\"" + path +
                    "\" is not a character this editor can open: no item list marker "
                    "\"JM\" begins in its first " +
                    std::to_string(record::kOpenSearchLast + 1) + " bytes.");
  }
  // A game save needs its full list header, because the count's second byte is read below; other
  // files need the bytes only up to the one-byte count.
  const std::size_t countBytes = gameSave ? record::kListHeaderSize : record::kCountByte + 1;
  if (*listOffset > image.size() || image.size() - *listOffset < countBytes) {
    return Fail(ErrorCode::kNoItemList,
                "\"" + path +
                    "\" is not a character this editor can open: its item list marker "
                    "ends the file, with no item count after it.");
  }

  ItemTable table;
  // Only the low byte is taken, so at most 255 items are walked here.
  const std::size_t count = image[*listOffset + record::kCountByte];
  CharacterState& state = table.state;
  state.path = path;
  state.listOffset = *listOffset;
  state.itemCount = static_cast<long long>(count);
  if (gameSave) {
    WalkGameList(path, image, table, count);
    // Replaces whatever message the walk left, since a walk over the low byte alone stops early.
    // With count bytes 5 and 1, 5 items are walked, and the fault found after them would hide the
    // real cause.
    if (image[*listOffset + kCountHighByte] != 0) {
      state.readOnlyMessage =
          "This character counts more items than this editor can write (the second byte of its "
          "item count is " +
          std::to_string(image[*listOffset + kCountHighByte]) +
          "); you can "
          "look at it and extract from it, but not change it.";
    }
  } else {
    state.readOnlyMessage = UnsafeListMessage(path, image, *listOffset, count);
    table.rows.reserve(count);
    // Each counted item gets a row, even when the list is read-only. Record places follow from the
    // index alone, so one bad record does not move the ones after it.
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = record::RecordOffset(*listOffset, i);
      table.rows.push_back(RecordRow(RowSource::kCharacter, path, image, at,
                                     FixedMap(record::kLayout27), false,
                                     static_cast<long long>(i)));
    }
  }
  if (gameSave) state.saveVersion = kReadVersion;
  state.writable = state.readOnlyMessage.empty();
  state.image.assign(image.begin(), image.end());
  return table;
}

}  // namespace

std::uint64_t CharacterParses() { return parses.load(); }

Result<ItemTable> ParseCharacter(const std::string& path, std::span<const std::uint8_t> image) {
  // Counted before parsing, so failed attempts are included.
  ++parses;
  auto table = ParseTable(path, image);
  // The baseline for HasUnsavedRows. It is set here, once, so that stashes and both kinds of save
  // get it alike.
  if (table) table->inFile = table->rows;
  return table;
}

Result<ItemTable> OpenCharacter(FileService& files, const std::string& path) {
  auto image = files.ReadAll(path);
  if (!image) return std::unexpected(image.error());
  return ParseCharacter(path, *image);
}

Result<Bytes> SealedSave(Bytes image) {
  const auto version = SaveVersionOf(image);
  // The order matters: version is dereferenced only after it is known to hold a value. An image
  // that fails one of these tests is returned unchanged.
  if (!HasSaveSignature(image) || !version || !IsLaterVersion(*version) ||
      !HoldsSizeAndChecksum(*version)) {
    return image;
  }
  return WithSizeAndChecksum(std::move(image));
}

Result<void> CheckReadsAgain(const std::string& path, std::span<const std::uint8_t> image,
                             const std::vector<ItemRow>& rows) {
  const auto refused = [&](const std::string& why) {
    return Fail(ErrorCode::kBadRecord, "The new bytes of \"" + path +
                                           "\" do not read back as this editor built them (" + why +
                                           "), so nothing was written.");
  };
  const auto walked = WalkLaterSave(image);
  if (!walked) return refused(walked.error().message);
  if (!walked->fault.empty()) return refused(walked->fault);
  // Rows from other sources are left out, because they are not part of this file. The order of
  // those kept must be the order of the records in the image.
  std::vector<const ItemRow*> kept;
  for (const ItemRow& row : rows) {
    if (row.source == RowSource::kCharacter) kept.push_back(&row);
  }
  const std::vector<ListedRecord>& read = walked->items;
  if (read.size() != kept.size()) {
    return refused("they hold " + std::to_string(read.size()) + " items, not " +
                   std::to_string(kept.size()));
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const ItemRow& meant = *kept[i];
    // Compares the bytes and whether the item sits in another, but not which parent it has: parent
    // indexes count table rows, which can include rows this image does not hold.
    const auto bytes = image.subspan(read[i].offset, read[i].record.length);
    if (!std::equal(bytes.begin(), bytes.end(), meant.record.begin(), meant.record.end()) ||
        read[i].parent.has_value() != meant.parent.has_value()) {
      return refused(RowWords(meant) + " reads otherwise");
    }
  }
  return {};
}

Result<Bytes> CheckedSave(const std::string& path, Bytes image, const std::vector<ItemRow>& meant) {
  // Sealing comes before the check because a size or checksum that does not match is itself a
  // fault to the walk, and the new image would be refused.
  auto sealed = SealedSave(std::move(image));
  if (!sealed) return std::unexpected(sealed.error());
  const auto version = SaveVersionOf(*sealed);
  if (HasSaveSignature(*sealed) && version && IsLaterVersion(*version)) {
    if (auto again = CheckReadsAgain(path, *sealed, meant); !again)
      return std::unexpected(again.error());
  }
  return sealed;
}

Result<void> WriteCharacter(FileService& files, CharacterState& state, Bytes image,
                            WriteWhen when) {
  // Held until return, so that the comparison with the disk and the replacement happen under one
  // lock.
  auto lock = files.Lock(state.path);
  if (!lock) return std::unexpected(lock.error());
  // Comes before the shortcut for an unchanged image, so a change made on disk is reported even
  // when there is nothing to write.
  if (auto unchanged = CheckUnchangedOnDisk(files, state); !unchanged) return unchanged;
  if (when == WriteWhen::kChanged && image == state.image) return {};
  if (auto written = files.ReplaceAtomically(state.path, image); !written) return written;
  // Updated only after the replacement succeeded. After a failed write the old baseline still
  // stands, and the next attempt compares against it.
  state.image = std::move(image);
  return {};
}

Result<void> CheckUnchangedOnDisk(FileService& files, const CharacterState& state) {
  // Tables matter only for later versions, whose records are walked with them: other tables could
  // put the record boundaries elsewhere.
  if (IsLaterVersion(state.saveVersion) && state.tables != TablesGeneration()) {
    return Fail(ErrorCode::kRefused,
                "\"" + state.path +
                    "\" was read with other tables than the ones now in use. Nothing was "
                    "written: open the character again to change it with these tables.");
  }
  auto now = files.ReadAll(state.path);
  if (!now) return std::unexpected(now.error());
  // Compares the content, not a time stamp, so a file rewritten with the same bytes still passes.
  if (*now != state.image) {
    return Fail(ErrorCode::kChangedOnDisk,
                "\"" + state.path +
                    "\" has changed on disk since this editor last read or "
                    "wrote it (another program may have saved it). Nothing was written: open the "
                    "character again and make your changes there.");
  }
  return {};
}

std::string BackupSuggestion(const std::string& characterPath) {
  const std::string extension = ".d2s";
  std::string base = characterPath;
  // The length test must come first, or end() - 4 would point before a short path. Case is
  // ignored: "Hero.D2S" gives "Hero.bak", and a path without the extension, such as "Hero", also
  // gives "Hero.bak". The cast is needed because tolower is undefined for negative char values.
  if (base.size() >= extension.size() &&
      std::equal(extension.begin(), extension.end(), base.end() - 4,
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    base.resize(base.size() - extension.size());
  }
  return base + ".bak";
}

Result<void> BackupCharacter(FileService& files, const std::string& character,
                             const std::string& backup) {
  auto copied = files.CopyNoOverwrite(character, backup);
  if (!copied) {
    // Keeps the original error code, so callers can still tell the causes apart, and puts the
    // outcome before the reason.
    return Fail(copied.error().code, "No backup was created. " + copied.error().message);
  }
  return {};
}

}  // namespace satchelry
