// Taking writes back and writing them again: undo, redo and restore.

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

// Nothing is handed out before both size and hash agree with what was kept. The size is compared
// first, as its message says more than that of a wrong hash.
Result<Bytes> BytesBefore(PrivateFolder& folder, const std::string& path, const Version& v,
                          const std::string& undone) {
  Bytes bytes;
  if (v.legacy) {
    const std::string name = Entry(v.number, kVersionSuffix);
    // The header and the bytes share one file, so the limit has room for both.
    auto all = folder.Read(name, kMaxReadSize + kHeaderRoom, false);
    if (!all) return Damaged(path, v, "it cannot be read", undone);
    const auto header = ParseHeader(*all);
    if (!header) return Damaged(path, v, "its header cannot be read", undone);
    // A header length beyond the end of what was read gives no bytes instead of a start outside
    // the buffer.
    bytes.assign(all->begin() + static_cast<std::ptrdiff_t>(std::min(header->length, all->size())),
                 all->end());
  } else {
    // The replaced file itself keeps its owner: its hash, not its owner, says it is whole.
    auto all = folder.Read(Entry(v.number, kBeforeSuffix), kMaxReadSize + 1, true);
    if (!all) return Damaged(path, v, "its bytes cannot be read", undone);
    bytes = std::move(*all);
  }
  if (bytes.size() != v.beforeSize)
    return Damaged(path, v, EndsAt(bytes.size(), v.beforeSize), undone);
  if (Sha256Hex(bytes) != v.beforeHash)
    return Damaged(path, v, "its bytes are not those it was kept with", undone);
  return bytes;
}

}  // namespace parts

// The common start of Undo, Redo and Restore. The lock comes first, so that the contents, the
// names and the listing are all read under it, and it is handed out with them to last until the
// caller is done.
Result<History::Held> History::Hold(const std::string& path, const char* undone) {
  auto lock = files_.Lock(path);
  if (!lock) return std::unexpected(lock.error());
  const std::string resolved = files_.ResolvedPath(path);
  auto folder = FolderOf(resolved, false, undone);
  if (!folder) return std::unexpected(folder.error());
  auto now = files_.ReadAll(path);
  if (!now) return std::unexpected(now.error());
  Listing listing;
  // Without a folder the listing stays empty. The three callers then find no version and refuse
  // before they use the null folder.
  if (*folder) {
    auto names = (*folder)->Names();
    if (!names) return HistoryFailure(names.error());
    const Index index = IndexOf(*names);
    listing = ReadListing(**folder, index, resolved);
    Settle(listing, Sha256Hex(*now), *names);
    // A version of a write that never happened goes, under the file's lock, before anything is
    // taken back or written again past it.
    for (const Version& v : listing.versions) {
      if (v.notWritten) {
        // The listing was built from this same index, so the number is there. An index that Keep
        // remembered could still list the removed version, hence Forget.
        RemoveVersion(**folder, v.number, index.at(v.number));
        Forget();
      }
    }
    // Done before the callers look for a version, because erasing moves the elements their
    // pointers would point to.
    std::erase_if(listing.versions, [](const Version& v) { return v.notWritten; });
  }
  return Held{std::move(*lock), std::move(*folder), std::move(listing), std::move(*now)};
}

// The order is what makes an undo recoverable: check the bytes, keep what the write left, replace
// the file, then note it. If the process ends before the note, Settle finds the old bytes in the
// file and the ".after" name in the folder, and counts the undo as done.
Result<Version> History::Undo(const std::string& path) {
  auto held = Hold(path, "undone");
  if (!held) return std::unexpected(held.error());
  auto& [lock, folder, listing, now] = *held;
  Version* done = NewestDone(listing.versions);
  if (done == nullptr)
    return Fail(ErrorCode::kRefused, "There is nothing to undo in \"" + path + "\".");
  // Copied, because it is returned after the listing it came from is gone.
  const Version v = *done;
  if (!v.damage.empty()) return Damaged(path, v, v.damage, "undone");
  if (Sha256Hex(now) != v.afterHash) {
    return Fail(ErrorCode::kChangedOnDisk,
                "\"" + path +
                    "\" changed since this editor wrote it (the game may have "
                    "saved it); nothing was undone.");
  }
  auto before = BytesBefore(*folder, path, v, "undone");
  if (!before) return std::unexpected(before.error());
  // What the write left is kept first, so that the write can be redone: the file itself, when
  // it can be linked.
  const std::string afterName = Entry(v.number, kAfterSuffix);
  auto linked = files_.LinkInto(path, *folder, afterName);
  if (!linked) return HistoryFailure(linked.error());
  if (!*linked) {
    if (auto kept = folder->Write(afterName, now, true); !kept) return HistoryFailure(kept.error());
  }
  // Its name is made durable with the folder, just before the file is replaced.
  const auto noted = [&]() -> Result<void> {
    if (auto synced = folder->Sync(); !synced) return HistoryFailure(synced.error());
    return {};
  };
  if (auto written = files_.ReplaceAtomicallyAfter(path, *before, noted); !written) {
    return std::unexpected(written.error());
  }
  // Undoing 5 and then 4 leaves {5, 4}, so Redo writes 4 first and then 5.
  listing.redo.push_back(v.number);
  WriteRedo(*folder, listing.redo);
  Changed(path);
  return v;
}

// The mirror of Undo: the file must hold what the version replaced, and gets what Undo kept under
// ".after". No new version is made; the old one counts as done again once its number is off the
// stack. If that is not noted, Settle sees it from the file's hash.
Result<Version> History::Redo(const std::string& path) {
  auto held = Hold(path, "redone");
  if (!held) return std::unexpected(held.error());
  auto& [lock, folder, listing, now] = *held;
  Version* found = RedoOf(listing);
  if (found == nullptr)
    return Fail(ErrorCode::kRefused, "There is nothing to redo in \"" + path + "\".");
  const Version next = *found;
  if (!next.damage.empty()) return Damaged(path, next, next.damage, "redone");
  if (Sha256Hex(now) != next.beforeHash) {
    return Fail(ErrorCode::kChangedOnDisk,
                "\"" + path + "\" changed since this editor took back " + Quoted(next) +
                    " (the game may have saved it); nothing was redone.");
  }
  auto after = folder->Read(Entry(next.number, kAfterSuffix), kMaxReadSize + 1, true);
  if (!after) return Damaged(path, next, "what it wrote cannot be read", "redone");
  // The first three characters of EndsAt's text are cut so that the rest can follow "what it
  // wrote"; a change to how that text begins must be matched here.
  if (after->size() != next.afterSize)
    return Damaged(path, next, "what it wrote " + EndsAt(after->size(), next.afterSize).substr(3),
                   "redone");
  if (Sha256Hex(*after) != next.afterHash)
    return Damaged(path, next, "what it wrote is not what it was kept as", "redone");
  if (auto written = files_.ReplaceAtomically(path, *after); !written)
    return std::unexpected(written.error());
  listing.redo.pop_back();
  WriteRedo(*folder, listing.redo);
  Changed(path);
  return next;
}

// A write of its own and no step back through the history: with version 1 from A to B and 2 from B
// to C, restoring 1 writes A and is kept as version 3, from C to A. Undo then brings C back.
Result<Version> History::Restore(const std::string& path, std::uint64_t number) {
  auto held = Hold(path, "restored");
  if (!held) return std::unexpected(held.error());
  auto& [lock, folder, listing, now] = *held;
  const auto chosen = std::find_if(listing.versions.begin(), listing.versions.end(),
                                   [&](const Version& v) { return v.number == number; });
  if (chosen == listing.versions.end()) {
    return Fail(ErrorCode::kRefused,
                "The history of \"" + path + "\" holds no version " + std::to_string(number) + ".");
  }
  if (!chosen->damage.empty()) return Damaged(path, *chosen, chosen->damage, "restored");
  // Where Expected gives nothing, as after a newest version with an unreadable header, the
  // comparison fails too and the restore is refused.
  if (Sha256Hex(now) != Expected(listing.versions)) {
    return Fail(ErrorCode::kChangedOnDisk,
                "\"" + path +
                    "\" changed since this editor wrote it (the game may have "
                    "saved it); nothing was restored.");
  }
  // Must be read before Keep runs, which may prune the chosen version itself when it is the
  // oldest.
  auto before = BytesBefore(*folder, path, *chosen, "restored");
  if (!before) return std::unexpected(before.error());
  const std::string operation =
      "Restore version " + std::to_string(number) + ", from before " + Quoted(*chosen);
  std::optional<Kept> kept;
  // With the history off, the file is replaced without a new version, and a default Version is
  // returned.
  if (settings_.enabled) {
    auto keeping = Keep(path, DigestOf(now), DigestOf(*before), operation);
    if (!keeping) return std::unexpected(keeping.error());
    kept = std::move(*keeping);
  }
  // A file that already holds these bytes is not replaced, though the restore still gets its
  // version when the history is on.
  if (now != *before) {
    auto written = files_.ReplaceAtomicallyAfter(
        path, *before, [&]() -> Result<void> { return kept ? kept->Sync(path) : Result<void>{}; });
    Changed(path);
    // When Sync failed, it has tried to remove the new names, which the remembered index still
    // lists. When the replacement itself failed, the version stays, and the next Settle finds the
    // old bytes and marks it as not written.
    if (!written) {
      Forget();
      return std::unexpected(written.error());
    }
  }
  return kept ? kept->version : Version{};
}

}  // namespace satchelry
