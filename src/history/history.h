#pragma once

// Every version of a file that this program replaces is kept first, so that any write can be
// taken back: undone, redone, or an older version restored. A file's versions live in a folder
// of their own, named for the file's resolved path, one file a version, numbered in the order
// of the writes. Each holds the bytes the write replaced, the time, the operation in words and
// the hashes of the bytes it replaced and of those it wrote; the bytes a write left are kept
// too, when it is undone, so that it can be redone.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/fileservice.h"

namespace satchelry {

struct HistorySettings {
  std::string folder;      // the histories of all files, one folder each; empty: none to be had
  bool enabled = true;     // off: writes keep no version
  std::size_t keep = 100;  // versions kept of each file; the oldest go first
};

inline constexpr std::size_t kDefaultVersionsKept = 100;

// $XDG_STATE_HOME/satchelry/history, or ~/.local/state/satchelry/history where XDG_STATE_HOME
// is unset, empty or not absolute; empty where HOME is not an absolute path either, so that no
// history is ever made under the working folder or the root. Either value may be null.
std::string DefaultHistoryFolder(const char* xdgStateHome, const char* home);

// The size and SHA-256 of a file's bytes.
struct Digest {
  std::uint64_t size = 0;
  std::string hash;
  bool operator==(const Digest&) const = default;
};
Digest DigestOf(std::span<const std::uint8_t> bytes);

struct Version {
  std::uint64_t number = 0;
  std::string time;       // "2026-12-17 04:05:06 UTC"
  std::string path;       // the file's resolved path
  std::string operation;  // "Move item 3 (Scale Mail) to the Stash, column 2, row 1"
  std::uint64_t beforeSize = 0;
  std::string beforeHash;  // SHA-256 of the bytes the write replaced
  std::uint64_t afterSize = 0;
  std::string afterHash;  // SHA-256 of the bytes the write left
  bool undone = false;
  // Kept before a write that then never reached the file (it was refused, failed or was
  // killed): the file still holds the bytes the write would have replaced.
  bool notWritten = false;
  // Why the version cannot be written back ("it ends at byte 100 of 873"); empty when whole.
  std::string damage;
  bool legacy = false;  // kept by an earlier release: its bytes follow its header in one file
};

// What a version's state column says: "done", "undone", "not written", or "damaged (why)".
std::string VersionState(const Version& v);

class History {
 public:
  // `files` is the service beneath the history: its writes keep no version.
  History(FileService& files, HistorySettings settings);

  const HistorySettings& Settings() const { return settings_; }
  void SetEnabled(bool enabled) { settings_.enabled = enabled; }
  void SetKeep(std::size_t keep) { settings_.keep = keep; }
  // Where a version's time comes from: the system's clock, or a test's.
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // Told the file's path whenever a version is kept, or a write is undone or redone.
  void SetOnChange(std::function<void(const std::string& path)> changed) {
    changed_ = std::move(changed);
  }
  void Changed(const std::string& path) {
    if (changed_) changed_(path);
  }
  // Lists the folder again at the next write: a write after Keep failed, and its version may
  // be gone.
  void Forget() { written_.reset(); }

  // Keeps the bytes of `path` that a write of `after` is about to replace, durable, before the
  // write: the file itself where the history lies on its file system (a second name of it, so
  // that no byte is copied), a copy elsewhere. The caller holds the file's lock, and `before`
  // is what it read of the file under it. Drops the oldest versions past the number kept, and
  // a version of a write that never reached the file. A failure says why; the caller then
  // writes nothing.
  // The version is made durable with the folder by Kept::Sync, which the caller calls once the
  // new file is whole on the disk and before it takes the old one's place.
  struct Kept {
    Version version;
    std::shared_ptr<PrivateFolder> folder;
    // A failure removes the version: the caller then writes nothing.
    [[nodiscard]] Result<void> Sync(const std::string& path) const;
  };
  [[nodiscard]] Result<Kept> Keep(const std::string& path, const Digest& before,
                                  const Digest& after, const std::string& operation);

  // The file's versions, newest first, each as the file's bytes show it: a write that never
  // reached the file, or one taken back whose note was lost, is seen from the file's hash.
  [[nodiscard]] Result<std::vector<Version>> Versions(const std::string& path);
  // The write Undo would take back, and the one Redo would write again; none when there is
  // nothing to take back or write again. Next reads the history once for both.
  struct Next {
    std::optional<Version> undo;
    std::optional<Version> redo;
  };
  [[nodiscard]] Result<Next> NextWrites(const std::string& path);
  [[nodiscard]] Result<std::optional<Version>> NextUndo(const std::string& path);
  [[nodiscard]] Result<std::optional<Version>> NextRedo(const std::string& path);

  // Writes back the bytes the newest write not yet undone replaced, only when the file still
  // holds exactly what that write left and the kept bytes have the hash they were kept with;
  // gives the version taken back.
  [[nodiscard]] Result<Version> Undo(const std::string& path);
  // Writes again what the oldest undone write after it left, only when the file still holds
  // what that write had replaced.
  [[nodiscard]] Result<Version> Redo(const std::string& path);
  // Writes back the bytes version `number` replaced, as a new version that can be undone in
  // turn, only when the file holds what this program last left in it.
  [[nodiscard]] Result<Version> Restore(const std::string& path, std::uint64_t number);

  // A history's versions oldest first, each marked undone where the redo stack holds it, and
  // the stack (the last is the next to redo).
  struct Listing {
    std::vector<Version> versions;
    std::vector<std::uint64_t> redo;
  };

 private:
  // What Undo, Redo and Restore work from, under the file's lock: its history's folder, its
  // versions as the file's bytes show them, and its bytes.
  struct Held {
    FileLock lock;
    std::unique_ptr<PrivateFolder> folder;
    Listing listing;
    Bytes now;
  };
  Result<Held> Hold(const std::string& path, const char* undone);
  // The file's history as its bytes show it, without the lock.
  Result<Listing> Look(const std::string& path);
  // The file's history folder, checked with the history's root; none where it has none yet
  // and `create` is unset.
  Result<std::unique_ptr<PrivateFolder>> FolderOf(const std::string& resolved, bool create,
                                                  const char* undone);

  FileService& files_;
  HistorySettings settings_;
  std::function<void(const std::string& path)> changed_;
  Clock clock_ = [] { return std::chrono::system_clock::now(); };
  struct Written;
  std::shared_ptr<Written> written_;
};

}  // namespace satchelry
