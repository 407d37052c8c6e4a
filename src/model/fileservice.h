#pragma once

// The file system as the core sees it. Every operation opens the file, does its one job and
// closes it again; a failure carries the message to show, naming the file and the cause.
// Only regular files are read or replaced: a folder, FIFO, device or socket is refused
// without being opened for long enough to block, and so is a file larger than any save.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/error.h"
#include "model/privatefolder.h"
#include "model/record.h"

namespace satchelry {

// No character or item file comes near this; a larger file is refused before it is read.
inline constexpr std::uint64_t kMaxReadSize = 64ull * 1024 * 1024;

// An exclusive advisory lock on a file, held until the object goes. Every satchelry process
// takes it from the read a write's change check uses until the rename, so that two of them
// never lose each other's write; other programs (the game) are not held back by it.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(std::function<void()> release) : release_(std::move(release)) {}
  FileLock(FileLock&& other) noexcept : release_(std::exchange(other.release_, {})) {}
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock() {
    if (release_) release_();
  }

 private:
  std::function<void()> release_;
};

// The two ends of a file: its first bytes and its last ones, and its size.
struct FileEnds {
  Bytes head;  // bytes 0 to headSize - 1, or all of a shorter file
  Bytes tail;  // bytes from tailFrom to the end; empty when the file ends before tailFrom
  std::uint64_t size = 0;
};

class FileService {
 public:
  virtual ~FileService() = default;

  // The whole content of an existing regular file of at most kMaxReadSize bytes.
  [[nodiscard]] virtual Result<Bytes> ReadAll(const std::string& path) = 0;

  // Creates or replaces the file with exactly `data`, then reads it back and compares: either
  // the old or the whole new file exists afterwards, never a mix, and success means the file
  // now holds `data`. A link is followed and kept; the replaced file keeps its owner, group,
  // mode and extended attributes. Data larger than kMaxReadSize is refused before anything is
  // written, since it could not be read back. A failure after the new file took the old one's
  // place (its folder could not be synced, or it does not read back) has the code
  // kUnconfirmed and says so.
  [[nodiscard]] Result<void> ReplaceAtomically(const std::string& path, const Bytes& data);

  // Creates the file with exactly `data`, where no file of that name exists, never replacing
  // one (not even one made between a check and the write: the new file is named in the same
  // step that refuses an existing name), then reads it back. An existing name is refused with
  // kDestinationExists. Sizes and failures as for ReplaceAtomically.
  [[nodiscard]] Result<void> CreateAtomically(const std::string& path, const Bytes& data);

  // Replaces the file where one of that name exists, holding its lock from before the replace
  // until the new file is in place, or else creates it without replacing one.
  [[nodiscard]] Result<void> ReplaceOrCreate(const std::string& path, const Bytes& data);

  // Takes the exclusive lock on an existing file, waiting for another satchelry process that
  // holds it. Services without files to lock give a lock that holds nothing.
  [[nodiscard]] virtual Result<FileLock> Lock(const std::string& path);

  // The file's first `headSize` bytes and all from `tailFrom` on, without reading the bytes
  // between (a caller that overwrites them needs none of them). The two may overlap. This one
  // reads the whole file with ReadAll; a service may read the two ends alone.
  [[nodiscard]] virtual Result<FileEnds> ReadEnds(const std::string& path, std::size_t headSize,
                                                  std::size_t tailFrom);

  // Where the file first differs from `data` (a shorter or longer file differs at the end of
  // the shorter), or none when it holds exactly `data`: the read-back of ReplaceAtomically.
  // This one reads the whole file with ReadAll; a service may compare as it reads.
  [[nodiscard]] virtual Result<std::optional<std::size_t>> FirstDifference(const std::string& path,
                                                                           const Bytes& data);

  // As ReplaceAtomically, calling `ready` once the new file is whole on the disk and before it
  // takes the old one's place; a failure of `ready` cancels the replace with nothing changed.
  // A caller whose own note must be durable before the file is replaced (the history) syncs
  // it there, where one journal commit can carry both.
  [[nodiscard]] Result<void> ReplaceAtomicallyAfter(const std::string& path, const Bytes& data,
                                                    const std::function<Result<void>()>& ready);

  // The replace alone, without the read-back: what ReplaceAtomically builds on.
  [[nodiscard]] virtual Result<void> ReplaceFile(const std::string& path, const Bytes& data) = 0;
  // The same with `ready` as for ReplaceAtomicallyAfter. This one calls it first, then
  // ReplaceFile; a service may call it between writing the new file and renaming it.
  [[nodiscard]] virtual Result<void> ReplaceFileAfter(const std::string& path, const Bytes& data,
                                                      const std::function<Result<void>()>& ready);
  // The creation alone: what CreateAtomically builds on. This one refuses a name that exists,
  // then replaces; a service may do both in one step.
  [[nodiscard]] virtual Result<void> CreateFile(const std::string& path, const Bytes& data);
  // Copies `from` to `to` byte for byte; refuses when `to` exists.
  [[nodiscard]] virtual Result<void> CopyNoOverwrite(const std::string& from,
                                                     const std::string& to) = 0;
  [[nodiscard]] virtual Result<void> Remove(const std::string& path) = 0;
  [[nodiscard]] virtual Result<std::uint64_t> Length(const std::string& path) = 0;
  // True when something (a file, folder, link, ...) has that name.
  [[nodiscard]] virtual bool Exists(const std::string& path) = 0;
  // The same, where a look that fails (other than for a missing name) is an error, never
  // taken for "no file". This one asks Exists.
  [[nodiscard]] virtual Result<bool> Probe(const std::string& path);
  // Reads an existing regular file of at most kMaxReadSize bytes a piece at a time, in order,
  // and gives its size. This one reads it whole with ReadAll; a service may hold no copy.
  [[nodiscard]] virtual Result<std::uint64_t> ReadPieces(
      const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& each);

  // The private folder at the absolute `path`, checked (see PrivateFolder); the folders
  // missing are made, each 0700, when `create` is set, and none is given where it is missing
  // otherwise. This one keeps no folders and refuses.
  [[nodiscard]] virtual Result<std::unique_ptr<PrivateFolder>> OpenPrivateFolder(
      const std::string& path, bool create);
  // Puts the file `path`, which this service holds locked, into `folder` as `name` without
  // copying a byte (a second name of the same file, replacing an entry of that name, synced),
  // where the system allows it; false, with nothing done, where it does not (another file
  // system, a service without links): the caller copies the bytes instead.
  [[nodiscard]] virtual Result<bool> LinkInto(const std::string& path, PrivateFolder& folder,
                                              const std::string& name);
  // True when both paths name one existing file (through links, or two spellings of a path).
  [[nodiscard]] virtual bool SameFile(const std::string& a, const std::string& b) = 0;

  // The absolute path with every link and "." or ".." resolved, as far as it exists: one name
  // for a file however it is spelt.
  [[nodiscard]] virtual std::string ResolvedPath(const std::string& path) = 0;
  // Makes the folder and those above it that are missing; the folder itself is its owner's
  // alone.
  [[nodiscard]] virtual Result<void> CreateFolders(const std::string& path) = 0;
  // The names in a folder, without "." and "..".
  [[nodiscard]] virtual Result<std::vector<std::string>> ListFolder(const std::string& path) = 0;

 private:
  // Reads the file written back and compares it with `data`; a difference or a failed read is
  // kUnconfirmed, since the new file is in place.
  [[nodiscard]] Result<void> ReadBack(const std::string& path, const Bytes& data);
};

// Passes every call on to another service: what a wrapper that changes a few of them derives
// from.
class ForwardingFileService : public FileService {
 public:
  explicit ForwardingFileService(FileService& inner) : inner_(inner) {}

  Result<Bytes> ReadAll(const std::string& path) override { return inner_.ReadAll(path); }
  Result<FileLock> Lock(const std::string& path) override { return inner_.Lock(path); }
  Result<FileEnds> ReadEnds(const std::string& path, std::size_t headSize,
                            std::size_t tailFrom) override {
    return inner_.ReadEnds(path, headSize, tailFrom);
  }
  Result<std::optional<std::size_t>> FirstDifference(const std::string& path,
                                                     const Bytes& data) override {
    return inner_.FirstDifference(path, data);
  }
  Result<void> ReplaceFile(const std::string& path, const Bytes& data) override {
    return inner_.ReplaceFile(path, data);
  }
  Result<void> ReplaceFileAfter(const std::string& path, const Bytes& data,
                                const std::function<Result<void>()>& ready) override {
    return inner_.ReplaceFileAfter(path, data, ready);
  }
  Result<void> CreateFile(const std::string& path, const Bytes& data) override {
    return inner_.CreateFile(path, data);
  }
  Result<void> CopyNoOverwrite(const std::string& from, const std::string& to) override {
    return inner_.CopyNoOverwrite(from, to);
  }
  Result<void> Remove(const std::string& path) override { return inner_.Remove(path); }
  Result<std::uint64_t> Length(const std::string& path) override { return inner_.Length(path); }
  bool Exists(const std::string& path) override { return inner_.Exists(path); }
  Result<bool> Probe(const std::string& path) override { return inner_.Probe(path); }
  Result<std::uint64_t> ReadPieces(
      const std::string& path,
      const std::function<void(std::span<const std::uint8_t>)>& each) override {
    return inner_.ReadPieces(path, each);
  }
  Result<std::unique_ptr<PrivateFolder>> OpenPrivateFolder(const std::string& path,
                                                           bool create) override {
    return inner_.OpenPrivateFolder(path, create);
  }
  Result<bool> LinkInto(const std::string& path, PrivateFolder& folder,
                        const std::string& name) override {
    return inner_.LinkInto(path, folder, name);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return inner_.SameFile(a, b);
  }
  std::string ResolvedPath(const std::string& path) override { return inner_.ResolvedPath(path); }
  Result<void> CreateFolders(const std::string& path) override {
    return inner_.CreateFolders(path);
  }
  Result<std::vector<std::string>> ListFolder(const std::string& path) override {
    return inner_.ListFolder(path);
  }

 protected:
  FileService& inner_;
};

}  // namespace satchelry
