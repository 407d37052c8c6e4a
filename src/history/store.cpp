// The store of versions: the redo note, the folder's index, reading, keeping and pruning versions.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <future>
#include <limits>
#include <string_view>

#include "history/history.h"
#include "history/parts.h"
#include "history/sha256.h"

namespace satchelry {
using namespace parts;

namespace parts {

// Splits the note at spaces: "5 4" gives {5, 4}, where 4 is the next to redo. A piece that is no
// number is skipped, and a note that cannot be read counts as an empty stack.
std::vector<std::uint64_t> ReadRedo(PrivateFolder& folder) {
  std::vector<std::uint64_t> numbers;
  auto bytes = folder.Read(std::string(kRedoName), kHeaderRoom, false);
  if (!bytes) return numbers;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    if (const auto n = ParseNumber(text.substr(at, end - at))) numbers.push_back(*n);
    // Steps over the space; after the last number `end` is the text's size, so this also ends the
    // loop.
    at = end + 1;
  }
  return numbers;
}

// Writes the whole stack anew in the form ReadRedo splits; an empty stack leaves an empty note.
void WriteRedo(PrivateFolder& folder, const std::vector<std::uint64_t>& numbers) {
  std::string text;
  for (const std::uint64_t n : numbers) {
    if (!text.empty()) text += ' ';
    text += std::to_string(n);
  }
  (void)folder.Write(std::string(kRedoName), Bytes(text.begin(), text.end()), true);
}

// Gathers the names of one number into one entry, whatever their order; a name of no known form is
// passed over. The ".after" names have no place in the index, so Settle looks for them in the list
// of names itself.
Index IndexOf(const std::vector<std::string>& names) {
  Index index;
  for (const std::string& name : names) {
    if (const auto n = VersionNumberOf(name)) index[*n].header = true;
    if (name.ends_with(kBeforeSuffix)) {
      if (const auto n =
              ParseNumber(std::string_view(name).substr(0, name.size() - kBeforeSuffix.size()))) {
        index[*n].bytes = true;
      }
    }
    if (const auto v = ParseFactsName(name)) index[v->number].facts = name;
    if (const auto w = ParseWordsName(name)) index[w->number].words = name;
  }
  return index;
}

// What is wrong with a version goes into its `damage` and is no error, so that one bad version
// does not hide the others. For a version with facts only the size of its bytes is compared here;
// their hash is checked by BytesBefore, when they are needed.
Version ReadVersion(PrivateFolder& folder, std::uint64_t number, const Entries& entries,
                    const std::string& resolved) {
  Version v;
  v.number = number;
  if (entries.facts) {
    // Names come into the index only if they parsed or were made by FactsName and WordsName, so
    // the results are used unchecked. This assignment replaces the whole of `v`; the path and the
    // operation must be set after it.
    v = *ParseFactsName(*entries.facts);
    v.path = resolved;
    v.operation = std::string(kWordsLost);
    if (entries.words) {
      const Words words = *ParseWordsName(*entries.words);
      v.time = words.time;
      v.operation = words.operation;
    }
    auto status = folder.Status(Entry(number, kBeforeSuffix));
    // The outer result says whether the look succeeded, the inner one whether the entry exists:
    // only a look that succeeded and found nothing means missing bytes.
    if (status && !*status) {
      v.damage = "its bytes are missing";
    } else if (!status || !(*status)->regular) {
      v.damage = "its bytes are no file";
    } else if ((*status)->size != v.beforeSize) {
      v.damage = EndsAt((*status)->size, v.beforeSize);
    }
    return v;
  }
  if (!entries.header) {
    v.damage = "its bytes are missing";
    return v;
  }
  // A version of the first release: its header, its hashes and its bytes in one file.
  auto head = folder.Read(Entry(number, kVersionSuffix), kHeaderRoom, false);
  if (!head) {
    v.damage =
        head.error().code == ErrorCode::kUntrusted ? "it is no file of yours" : "it cannot be read";
    return v;
  }
  const auto header = ParseHeader(*head);
  if (!header || !header->bytesInside) {
    v.damage = "its header cannot be read";
    return v;
  }
  if (header->version.number != number) {
    v.damage = "its header names version " + std::to_string(header->version.number);
    return v;
  }
  // The folder's name is only part of a hash of the path, while the header holds the path itself,
  // so a version that was put into another file's folder shows here.
  if (header->version.path != resolved) {
    v.damage = "it is a version of another file, \"" + header->version.path + "\"";
    return v;
  }
  v = header->version;
  v.legacy = true;
  auto status = folder.Status(Entry(number, kVersionSuffix));
  // The file must be at least as long as its header before the one is subtracted from the other:
  // the length is unsigned, and a shorter file would wrap to a huge size. With a header of 100
  // bytes, a file of 900 holds 800 bytes of the version.
  if (!status || !*status || (*status)->size < header->length) {
    v.damage = "it cannot be read";
  } else if ((*status)->size - header->length != v.beforeSize) {
    v.damage = EndsAt((*status)->size - header->length, v.beforeSize);
  }
  return v;
}

// Failures are ignored, and the callers go on. The ".after" name is tried for every version, since
// the index does not say whether there is one.
void RemoveVersion(PrivateFolder& folder, std::uint64_t number, const Entries& entries) {
  if (entries.facts) (void)folder.Remove(*entries.facts);
  if (entries.header) (void)folder.Remove(Entry(number, kVersionSuffix));
  if (entries.words) (void)folder.Remove(*entries.words);
  if (entries.bytes) (void)folder.Remove(Entry(number, kBeforeSuffix));
  (void)folder.Remove(Entry(number, kAfterSuffix));
}

// The result points into the caller's vector: Settle sets flags through it, and it must not be
// used once versions are added or erased.
Version* NewestDone(std::vector<Version>& oldestFirst) {
  for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) {
    if (!it->undone && !it->notWritten) return &*it;
  }
  return nullptr;
}

// With version 1 from A to B and version 2 from B to C, the file should hold C. With 2 undone the
// newest done is 1, which gives B; with both undone the loop below gives A, what the oldest
// version replaced.
std::optional<std::string> Expected(std::vector<Version>& oldestFirst) {
  if (Version* done = NewestDone(oldestFirst)) {
    // Damage to the bytes alone leaves the hash of what was written known, and that is enough
    // here; a version whose header could not be read has no such hash.
    if (!done->damage.empty() && done->afterHash.empty()) return std::nullopt;
    return done->afterHash;
  }
  for (const Version& v : oldestFirst) {
    if (!v.notWritten && !v.beforeHash.empty()) return v.beforeHash;
  }
  return std::nullopt;
}

Version* RedoOf(History::Listing& listing) {
  if (listing.redo.empty()) return nullptr;
  const Version* done = NewestDone(listing.versions);
  const std::uint64_t last = listing.redo.back();
  // A write kept after the undo ends the redo: with 3 on the stack and version 4 done, writing 3
  // again would pass over 4.
  if (done != nullptr && done->number > last) return nullptr;
  for (Version& v : listing.versions) {
    if (v.number == last && v.undone) return &v;
  }
  return nullptr;
}

// Changes only the listing, not the folder: Undo and Redo write the stack later, and Hold removes
// the versions marked as not written. Where neither case below fits, the listing stays as it was
// and the callers find that the file's hash does not match.
void Settle(History::Listing& listing, const std::string& now,
            const std::vector<std::string>& names) {
  const std::optional<std::string> expected = Expected(listing.versions);
  if (!expected || *expected == now) return;
  // The file holds what the newest done version replaced: with version 2 from B to C, it holds B
  // and not C.
  if (Version* done = NewestDone(listing.versions);
      done != nullptr && done->damage.empty() && done->beforeHash == now) {
    // Undo makes the ".after" name before it replaces the file, so the name tells an undo from a
    // write that never reached the file.
    if (std::find(names.begin(), names.end(), Entry(done->number, kAfterSuffix)) != names.end()) {
      // an undo that could not note itself
      done->undone = true;
      listing.redo.push_back(done->number);
    } else {
      done->notWritten = true;
    }
    return;
  }
  // The opposite case: version 2 is on top of the stack as undone, yet the file holds C, what that
  // version wrote.
  if (Version* next = RedoOf(listing);
      next != nullptr && next->afterHash == now) {  // a redo, unnoted
    next->undone = false;
    listing.redo.pop_back();
  }
}

}  // namespace parts

// Damage comes before the other states, so a damaged version is not shown as undone even when it
// is.
std::string VersionState(const Version& v) {
  if (!v.damage.empty()) return "damaged (" + v.damage + ")";
  if (v.notWritten) return "not written";
  return v.undone ? "undone" : "done";
}

Digest DigestOf(std::span<const std::uint8_t> bytes) {
  return Digest{bytes.size(), Sha256Hex(bytes)};
}

// A relative path is passed over as if it were not set. A HOME of "/home/u/" loses its last slash
// and gives "/home/u/.local/state/satchelry/history". The empty result is what FolderOf refuses.
std::string DefaultHistoryFolder(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/')
    return std::string(xdgStateHome) + "/satchelry/history";
  if (home != nullptr && home[0] == '/') {
    const std::string_view root(home);
    return std::string(root.ends_with('/') ? root.substr(0, root.size() - 1) : root) +
           "/.local/state/satchelry/history";
  }
  return "";
}

History::History(FileService& files, HistorySettings settings)
    : files_(files), settings_(std::move(settings)) {}

// A null pointer is no error: it says that there is no history folder, and Look and Hold test for
// it. `undone` is the word the messages use for what did not happen.
Result<std::unique_ptr<PrivateFolder>> History::FolderOf(const std::string& resolved, bool create,
                                                         const char* undone) {
  if (settings_.folder.empty()) {
    return Fail(ErrorCode::kRefused,
                std::string("The history has no folder: neither XDG_STATE_HOME nor HOME is "
                            "an absolute path; nothing was ") +
                    undone + ". Set HOME, or turn the history off.");
  }
  auto root = files_.OpenPrivateFolder(settings_.folder, create);
  if (!root) {
    if (root.error().code == ErrorCode::kUntrusted) return NotTrusted(root.error(), undone);
    return HistoryFailure(root.error());
  }
  if (!*root) return std::unique_ptr<PrivateFolder>();
  // The first 32 of the hash's 64 digits name the file's folder, so a path of any length and with
  // any characters gives a name of one length. The path is the resolved one: two spellings that
  // resolve to the same path share one history.
  const std::string key =
      Sha256Hex({reinterpret_cast<const std::uint8_t*>(resolved.data()), resolved.size()})
          .substr(0, 32);
  auto folder = (*root)->Folder(key, create);
  if (!folder) {
    if (folder.error().code == ErrorCode::kUntrusted) return NotTrusted(folder.error(), undone);
    return HistoryFailure(folder.error());
  }
  return std::move(*folder);
}

namespace parts {

// The index is ordered by number, so the versions come oldest first, as NewestDone and Expected
// need them. Whether a version is undone is kept nowhere but in the redo note.
History::Listing ReadListing(PrivateFolder& folder, const Index& index,
                             const std::string& resolved) {
  History::Listing listing;
  listing.redo = ReadRedo(folder);
  for (const auto& [number, entries] : index) {
    if (!entries.Whole()) continue;
    Version v = ReadVersion(folder, number, entries, resolved);
    v.undone = std::find(listing.redo.begin(), listing.redo.end(), number) != listing.redo.end();
    listing.versions.push_back(std::move(v));
  }
  // A stack that names what is not there is the rest of a damaged note.
  std::erase_if(listing.redo, [&](std::uint64_t n) {
    return std::none_of(listing.versions.begin(), listing.versions.end(),
                        [&](const Version& v) { return v.number == n; });
  });
  return listing;
}

Result<std::optional<Digest>> DigestOfFile(FileService& files, const std::string& path) {
  auto exists = files.Probe(path);
  if (!exists) return std::unexpected(exists.error());
  if (!*exists) return std::optional<Digest>();
  Sha256 hash;
  // Hashed piece by piece, so that the file is never held in memory whole.
  auto size = files.ReadPieces(path, [&](std::span<const std::uint8_t> piece) { hash.Add(piece); });
  if (!size) return std::unexpected(size.error());
  return std::optional<Digest>(Digest{*size, hash.Hex()});
}

}  // namespace parts

// The folder of the file written last and its versions: the next write of that file needs no
// walk of the path and no listing while nothing has been added since (by another process).
struct History::Written {
  std::string resolved;
  std::shared_ptr<PrivateFolder> folder;
  Index index;
};

// Must run before the file is replaced, with `before` the digest of what the file holds now. The
// new names are not yet durable when this returns: the caller runs Kept::Sync just before the
// replacement, as Restore does.
Result<History::Kept> History::Keep(const std::string& path, const Digest& before,
                                    const Digest& after, const std::string& operation) {
  const std::string resolved = files_.ResolvedPath(path);
  std::shared_ptr<PrivateFolder> folder;
  Index index;
  if (written_ && written_->resolved == resolved) {
    // Still the user's alone and in its place, and no version after the newest this one knows.
    auto again = written_->folder->StillTrusted();
    // The ".before" name is the first one a new version gets, so its absence under the next number
    // shows that nothing was added: with 12 as the newest, "000013.before" is looked for.
    const std::uint64_t newest = written_->index.empty() ? 0 : written_->index.rbegin()->first;
    const auto next = written_->folder->Status(Entry(newest + 1, kBeforeSuffix));
    if (!again && again.error().code == ErrorCode::kUntrusted) {
      written_.reset();
      return NotTrusted(again.error(), "written");
    }
    // Any other doubt is no failure: the folder is then opened and listed from the start.
    if (again && *again && next && !*next) {
      folder = written_->folder;
      index = std::move(written_->index);
    }
  }
  // Stays empty until the version is wholly kept. The index may have been moved out above and is
  // changed below, so after an early return the next write must list the folder again.
  written_.reset();
  if (!folder) {
    auto opened = FolderOf(resolved, true, "written");
    if (!opened) {
      // These two already say in full what is wrong and that nothing was written; the others are
      // wrapped by NotKept.
      const ErrorCode code = opened.error().code;
      if (code == ErrorCode::kUntrusted || code == ErrorCode::kRefused)
        return std::unexpected(opened.error());
      return NotKept(path, opened.error());
    }
    folder = std::move(*opened);
    auto names = folder->Names();
    if (!names) return NotKept(path, names.error());
    for (const std::string& name : *names) {
      // What a killed write of the history left; the file's lock keeps every other writer of
      // this folder out.
      if (name.starts_with(kTemporaryPrefix)) {
        if (auto status = folder->Status(name);
            status && *status && (*status)->regular && (*status)->own) {
          (void)folder->Remove(name);
        }
      }
    }
    index = IndexOf(*names);
  }
  // Taken before the names without facts are cleared, so that their numbers count too: with 12
  // whole and only bytes under 13, the new version is 14.
  const std::uint64_t highest = index.empty() ? 0 : index.rbegin()->first;
  // One more would wrap to 0, and the new version would sort as the oldest.
  if (highest == std::numeric_limits<std::uint64_t>::max()) {
    return NotKept(
        path, Error{ErrorCode::kRefused, "Its versions have reached the highest number there is."});
  }
  // Names a killed write left without facts are no version.
  for (auto it = index.begin(); it != index.end();) {
    if (it->second.Whole()) {
      ++it;
      continue;
    }
    RemoveVersion(*folder, it->first, it->second);
    it = index.erase(it);
  }
  // The newest version, kept for a write that never reached the file: the file still holds
  // what that write would have replaced, and this version keeps it again.
  if (!index.empty()) {
    const auto& [number, entries] = *index.rbegin();
    const auto facts = entries.facts ? ParseFactsName(*entries.facts) : std::nullopt;
    // With version 5 from B to C and the file still at B, 5 is dropped and the new version keeps
    // B. Where a version's two hashes are the same, the file cannot tell whether the write
    // happened, and the version stays.
    if (facts && facts->afterHash != before.hash && facts->beforeHash == before.hash &&
        facts->beforeSize == before.size) {
      const Version v = ReadVersion(*folder, number, entries, resolved);
      const auto redo = ReadRedo(*folder);
      // After an undo the file also holds what the version replaced; the redo note tells the two
      // cases apart, and an undone version stays. So does a damaged one.
      if (v.damage.empty() && std::find(redo.begin(), redo.end(), number) == redo.end()) {
        RemoveVersion(*folder, number, entries);
        index.erase(number);
      }
    }
  }

  Version v;
  v.number = highest + 1;  // a dropped version's number is not given again
  v.time = TimeText(clock_());
  v.path = resolved;
  v.operation = operation;
  v.beforeSize = before.size;
  v.beforeHash = before.hash;
  v.afterSize = after.size;
  v.afterHash = after.hash;
  // The bytes: the replaced file itself where it can be linked, else a copy, synced, checked
  // against what the caller read. Then its words and, last, its facts: second names of it.
  const std::string bytesName = Entry(v.number, kBeforeSuffix);
  auto linked = files_.LinkInto(path, *folder, bytesName);
  if (!linked) return NotKept(path, linked.error());
  if (!*linked) {
    auto bytes = files_.ReadAll(path);
    if (!bytes) return NotKept(path, bytes.error());
    // Other bytes than the caller read mean that someone else wrote the file meanwhile: the
    // caller's new contents were made from older ones and would overwrite that change.
    if (DigestOf(*bytes) != before) {
      return Fail(ErrorCode::kChangedOnDisk,
                  "\"" + path + "\" changed while this editor wrote it; nothing was written.");
    }
    if (auto copied = folder->Write(bytesName, *bytes, true); !copied)
      return NotKept(path, copied.error());
  }
  // The order matters: a process killed between the two leaves words without facts, which the next
  // listing takes for no version and the next Keep clears away.
  for (const std::string& name : {WordsName(v), FactsName(v)}) {
    if (auto named = folder->Link(bytesName, name); !named) {
      (void)folder->Remove(WordsName(v));
      (void)folder->Remove(bytesName);
      return NotKept(path, named.error());
    }
  }
  // The oldest go with the new one; one that cannot be removed stays, and is tried again at
  // the next write.
  const std::size_t keep = std::max<std::size_t>(settings_.keep, 1);
  // The new version is not in the index yet, hence the added one: with three to keep and 1, 2 and
  // 3 there, 3 + 1 is more than 3 and version 1 goes. As `keep` is at least 1, the new version
  // itself stays.
  while (!index.empty() && index.size() + 1 > keep) {
    RemoveVersion(*folder, index.begin()->first, index.begin()->second);
    index.erase(index.begin());
  }
  // Puts the new version into the index by hand, which spares the next write of this file a
  // listing; the values stand for header, bytes, facts and words.
  index[v.number] = Entries{false, true, FactsName(v), WordsName(v)};
  written_ = std::make_shared<Written>(Written{resolved, folder, std::move(index)});
  return Kept{std::move(v), std::move(folder)};
}

// One sync of the folder covers the version's three names. When it fails, the facts go first, so
// that a removal cut short leaves no version. The index Keep remembered still lists the version
// then, which is why Restore calls Forget after a failed write.
Result<void> History::Kept::Sync(const std::string& path) const {
  if (auto synced = folder->Sync(); !synced) {
    // Not durable, so not kept: the write it would take back does not happen.
    for (const std::string& name :
         {FactsName(version), WordsName(version), Entry(version.number, kBeforeSuffix)}) {
      (void)folder->Remove(name);
    }
    return NotKept(path, synced.error());
  }
  return {};
}

// Takes no lock and removes nothing, unlike Hold: what Settle finds out lasts only as long as this
// listing.
Result<History::Listing> History::Look(const std::string& path) {
  const std::string resolved = files_.ResolvedPath(path);
  auto folder = FolderOf(resolved, false, "read");
  if (!folder) return std::unexpected(folder.error());
  if (!*folder) return Listing{};
  auto names = (*folder)->Names();
  if (!names) return HistoryFailure(names.error());
  Listing listing = ReadListing(**folder, IndexOf(*names), resolved);
  auto now = DigestOfFile(files_, path);
  if (!now) return std::unexpected(now.error());
  // A missing file has no hash to settle by, so the notes are taken as they stand.
  if (*now) Settle(listing, (*now)->hash, *names);
  return listing;
}

// Turns the listing round: the newest version comes first here.
Result<std::vector<Version>> History::Versions(const std::string& path) {
  auto listing = Look(path);
  if (!listing) return std::unexpected(listing.error());
  std::reverse(listing->versions.begin(), listing->versions.end());
  return std::move(listing->versions);
}

// The versions are copied out, since the listing they are found in ends with this call.
Result<History::Next> History::NextWrites(const std::string& path) {
  auto listing = Look(path);
  if (!listing) return std::unexpected(listing.error());
  Next next;
  if (const Version* done = NewestDone(listing->versions)) next.undo = *done;
  if (const Version* redo = RedoOf(*listing)) next.redo = *redo;
  return next;
}

Result<std::optional<Version>> History::NextUndo(const std::string& path) {
  auto next = NextWrites(path);
  if (!next) return std::unexpected(next.error());
  return next->undo;
}

Result<std::optional<Version>> History::NextRedo(const std::string& path) {
  auto next = NextWrites(path);
  if (!next) return std::unexpected(next.error());
  return next->redo;
}

}  // namespace satchelry
