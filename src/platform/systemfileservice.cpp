// The system's file service on POSIX systems: reads, the atomic replace, copies, removals and
// the questions a caller asks of a file. Paths, temporary files, owners and modes, and locks
// have files of their own (posix*.cpp).

#include "platform/systemfileservice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "platform/filemessages.h"
#include "platform/posixfiles.h"
#include "platform/privatefolder.h"

namespace satchelry {

using namespace filemessages;
using namespace posixfiles;

void IgnoreSignalsThatEndAWrite() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

SystemFileService::SystemFileService() = default;
SystemFileService::~SystemFileService() = default;

void SystemFileService::SetLockWait(std::chrono::milliseconds limit, LockWaiting whileWaiting) {
  lockWait_ = limit;
  whileWaiting_ = std::move(whileWaiting);
}

Result<int> SystemFileService::OpenForReading(const std::string& path, struct stat& st) {
  const auto held = held_.find(path);
  if (held == held_.end()) return OpenRegular(path, st);
  // A file this service holds locked is read where the lock was taken, and only while its name
  // still leads to the file locked (or to the new one this service put there).
  auto fd = OpenAt(held->second->place, path, st);
  if (!fd) return fd;
  if (st.st_dev != held->second->device || st.st_ino != held->second->inode) {
    Sys().close(*fd);
    return FileError("Cannot open", path, "another program replaced it while this editor held it");
  }
  return fd;
}

namespace {

Result<Bytes> ReadOpen(int fd, const std::string& path, const struct stat& st) {
  Descriptor file(fd);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxReadSize) return FileError("Cannot open", path, TooLarge(size));
  // Read straight into the result, one byte more than the size, to see a file that grew.
  Bytes out(static_cast<std::size_t>(size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) {
      // A file that grows while it is read is held to the same limit.
      if (out.size() > kMaxReadSize) return FileError("Cannot open", path, TooLarge(out.size()));
      out.resize(std::min<std::size_t>(2 * out.size(), kMaxReadSize + 1));
    }
    const ssize_t n = Sys().read(file.get(), out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileError("Cannot read", path, ErrnoText(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

// Reads `count` bytes at `offset` of an open file into `out`, or fewer where the file ends.
Result<void> ReadAt(int fd, const std::string& path, std::uint64_t offset, Bytes& out) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return FileError("Cannot read", path, ErrnoText(errno));
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = Sys().read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileError("Cannot read", path, ErrnoText(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return {};
}

// Reads an open file from where it stands a piece at a time, handing each piece on until
// `each` gives false or the file ends; gives the bytes read.
Result<std::uint64_t> ReadInPieces(int fd, const std::string& path, std::size_t pieceSize,
                                   const std::function<bool(std::span<const std::uint8_t>)>& each) {
  std::vector<std::uint8_t> piece(pieceSize);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = Sys().read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileError("Cannot read", path, ErrnoText(errno));
    if (n == 0) return total;
    total += static_cast<std::uint64_t>(n);
    if (!each(std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(n))))
      return total;
  }
}

// Pieces of at most 1 MiB, no larger than a file of `size` bytes and the byte after it.
std::size_t PieceFor(std::uint64_t size) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(1024 * 1024, size + 1));
}

}  // namespace

Result<Bytes> SystemFileService::ReadAll(const std::string& path) {
  struct stat st{};
  auto fd = OpenForReading(path, st);
  if (!fd) return std::unexpected(fd.error());
  return ReadOpen(*fd, path, st);
}

Result<FileEnds> SystemFileService::ReadEnds(const std::string& path, std::size_t headSize,
                                             std::size_t tailFrom) {
  struct stat st{};
  auto fd = OpenForReading(path, st);
  if (!fd) return std::unexpected(fd.error());
  Descriptor file(*fd);
  FileEnds ends;
  ends.size = static_cast<std::uint64_t>(st.st_size);
  if (ends.size > kMaxReadSize) return FileError("Cannot open", path, TooLarge(ends.size));
  ends.head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(headSize, ends.size)));
  if (auto read = ReadAt(file.get(), path, 0, ends.head); !read)
    return std::unexpected(read.error());
  if (tailFrom < ends.size) {
    ends.tail.resize(static_cast<std::size_t>(ends.size - tailFrom));
    if (auto read = ReadAt(file.get(), path, tailFrom, ends.tail); !read) {
      return std::unexpected(read.error());
    }
  }
  // A file that changed size while it was read gives ends that do not fit together.
  if (ends.head.size() != std::min<std::uint64_t>(headSize, ends.size) ||
      (tailFrom < ends.size && ends.tail.size() != ends.size - tailFrom)) {
    return FileError("Cannot read", path, "it changed while it was read");
  }
  return ends;
}

Result<std::optional<std::size_t>> SystemFileService::FirstDifference(const std::string& path,
                                                                      const Bytes& data) {
  struct stat st{};
  auto fd = OpenForReading(path, st);
  if (!fd) return std::unexpected(fd.error());
  Descriptor file(*fd);
  // Each piece compared whole; the byte that differs is looked for only once a piece differs.
  std::size_t done = 0;
  std::optional<std::size_t> differs;
  auto read = ReadInPieces(
      file.get(), path, PieceFor(data.size()), [&](std::span<const std::uint8_t> piece) {
        const std::size_t common =
            done < data.size() ? std::min(piece.size(), data.size() - done) : 0;
        if (common < piece.size() || std::memcmp(piece.data(), data.data() + done, common) != 0) {
          const auto differ =
              std::mismatch(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(common),
                            data.begin() + static_cast<std::ptrdiff_t>(done));
          differs = done + static_cast<std::size_t>(differ.first - piece.begin());
          return false;
        }
        done += piece.size();
        return true;
      });
  if (!read) return std::unexpected(read.error());
  if (differs) return differs;
  if (done != data.size()) return done;
  return std::nullopt;
}

Result<void> SystemFileService::ReplaceFile(const std::string& path, const Bytes& data) {
  return Write(path, data, false);
}

Result<void> SystemFileService::ReplaceFileAfter(const std::string& path, const Bytes& data,
                                                 const std::function<Result<void>()>& ready) {
  return Write(path, data, false, ready);
}

Result<void> SystemFileService::CreateFile(const std::string& path, const Bytes& data) {
  return Write(path, data, true);
}

Result<void> SystemFileService::Write(const std::string& path, const Bytes& data, bool onlyNew,
                                      const std::function<Result<void>()>& ready) {
  if (path.empty()) return NoName();
  // The place: the one the lock was taken at, or resolved now, once.
  Held* held = held_.contains(path) ? held_.at(path).get() : nullptr;
  FilePlace place;
  if (held) {
    place = held->place;
  } else {
    auto resolved = PlaceOf("Cannot write", path);
    if (!resolved) return std::unexpected(resolved.error());
    place = std::move(*resolved);
  }
  const int dir = place.dir();
  const char* leaf = place.leaf.c_str();

  struct stat old{};
  const bool exists = Sys().fstatat(dir, leaf, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return FileError("Cannot write", path, ErrnoText(errno));
  if (exists && onlyNew) {
    return Fail(ErrorCode::kDestinationExists, "\"" + path + "\" already exists.");
  }
  if (exists && S_ISLNK(old.st_mode)) {
    return FileError("Cannot write", path, "it became a link while this editor wrote it");
  }
  if (exists && !S_ISREG(old.st_mode))
    return FileError("Cannot write", path, KindText(TypeOf(old.st_mode)));
  if (held && (!exists || old.st_dev != held->device || old.st_ino != held->inode)) {
    return Fail(ErrorCode::kChangedOnDisk,
                "Cannot write \"" + path +
                    "\": another program replaced "
                    "it while this editor held it; nothing was written.");
  }
  // A file its owner made read-only stays as it is, whoever asks, though its folder would let
  // it be replaced.
  if (exists && (old.st_mode & S_IWUSR) == 0) {
    return FileError("Cannot write", path,
                     "it is read-only; give its owner write permission (chmod u+w) to let this "
                     "editor change it");
  }
  if (exists && ::faccessat(dir, leaf, W_OK, 0) != 0)
    return FileError("Cannot write", path, ErrnoText(errno));
  // The old file itself, for its extended attributes: the one checked, not one put there since.
  struct stat opened{};
  auto oldFd = exists ? OpenAt(place, path, opened) : Result<int>(-1);
  if (!oldFd) return std::unexpected(oldFd.error());
  Descriptor oldFile(*oldFd);
  if (exists && !SameObject(opened, old)) {
    return FileError("Cannot write", path, "it changed while this editor wrote it");
  }
  RemoveLeftovers(place, exists ? old.st_uid : ::geteuid());

  const auto into = onlyNew ? TemporaryFile::Into::kNew : TemporaryFile::Into::kReplace;
  for (const bool unnamed : {true, false}) {
    TemporaryFile temporary(place);
    if (auto created = temporary.Create(path, unnamed); !created) return created;
    if (!WriteEverything(temporary.fd(), data))
      return FileError("Cannot write", path, ErrnoText(errno));
    if (exists) {
      if (auto kept = KeepExtendedAttributes(temporary.fd(), oldFile.get(), path); !kept)
        return kept;
      if (auto kept = KeepOwnerAndMode(temporary.fd(), path, old); !kept) return kept;
    } else {
      GiveDefaultMode(temporary.fd());
    }
    struct stat written{};
    if (Sys().fstat(temporary.fd(), &written) != 0)
      return FileError("Cannot write", path, ErrnoText(errno));
    // While this service holds the file locked, the new file keeps its lock as long as the old
    // one's is held, so that no other process starts on it before this one has read it back.
    if (held) {
      const int copy = Sys().dup(temporary.fd());
      if (copy < 0) return FileError("Cannot write", path, ErrnoText(errno));
      held->locks.push_back(copy);
    }
    auto placed = temporary.SyncAndPlace(path, into, ready);
    if (!placed) return std::unexpected(placed.error());
    if (!*placed) continue;  // no /proc to name an unnamed file through: a named one, then
    if (held) {
      held->device = written.st_dev;
      held->inode = written.st_ino;
    }
    // The rename itself lives in the folder: without this a power cut could bring the old file
    // back. Systems that cannot sync a folder say so with EINVAL.
    if (Sys().fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP) {
      return Fail(ErrorCode::kUnconfirmed,
                  "\"" + path + "\" was replaced, but its folder could not be synced (" +
                      ErrnoText(errno) + "), so the new file may not be on the disk yet.");
    }
    return {};
  }
  return FileError("Cannot write", path, "no temporary file could be named");
}

Result<void> SystemFileService::CopyNoOverwrite(const std::string& from, const std::string& to) {
  if (to.empty()) return NoName();
  auto content = ReadAll(from);
  if (!content) return std::unexpected(content.error());
  const auto exists = [&] {
    return Fail(ErrorCode::kFileAccess,
                "Cannot copy to \"" + to + "\": a file of that name already exists.");
  };
  // Any name that is there, a link that leads nowhere included, is refused; the copy is then
  // made as every new file is, whole or not at all, named only where no file of that name is.
  struct stat st{};
  if (Sys().lstat(to.c_str(), &st) == 0) return exists();
  if (errno != ENOENT) return FileError("Cannot copy to", to, ErrnoText(errno));
  auto written = Write(to, *content, true);
  if (written) return {};
  if (written.error().code == ErrorCode::kDestinationExists) return exists();
  std::string message = written.error().message;
  if (message.starts_with("Cannot write \"")) message.replace(0, 12, "Cannot copy to");
  return Fail(ErrorCode::kFileAccess, message);
}

Result<void> SystemFileService::Remove(const std::string& path) {
  if (path.empty()) return NoName();
  if (::unlink(path.c_str()) != 0) return FileError("Cannot delete", path, ErrnoText(errno));
  return {};
}

Result<std::uint64_t> SystemFileService::Length(const std::string& path) {
  if (path.empty()) return NoName();
  auto st = StatusOf("Cannot open", path);
  if (!st) return std::unexpected(st.error());
  if (!S_ISREG(st->st_mode)) return FileError("Cannot open", path, KindText(TypeOf(st->st_mode)));
  return static_cast<std::uint64_t>(st->st_size);
}

bool SystemFileService::Exists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

Result<bool> SystemFileService::Probe(const std::string& path) {
  if (path.empty()) return NoName();
  struct stat st{};
  if (Sys().lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return FileError("Cannot look at", path, ErrnoText(errno));
}

Result<std::uint64_t> SystemFileService::ReadPieces(
    const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& each) {
  struct stat st{};
  auto fd = OpenForReading(path, st);
  if (!fd) return std::unexpected(fd.error());
  Descriptor file(*fd);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxReadSize) {
    return FileError("Cannot open", path, TooLarge(static_cast<std::uint64_t>(st.st_size)));
  }
  // A file that grows while it is read is held to the same limit.
  bool tooLarge = false;
  auto total =
      ReadInPieces(file.get(), path, PieceFor(static_cast<std::uint64_t>(st.st_size)),
                   [&, read = std::uint64_t{0}](std::span<const std::uint8_t> piece) mutable {
                     read += piece.size();
                     tooLarge = read > kMaxReadSize;
                     if (tooLarge) return false;
                     each(piece);
                     return true;
                   });
  if (!total) return std::unexpected(total.error());
  if (tooLarge) return FileError("Cannot open", path, TooLarge(*total));
  return total;
}

Result<std::unique_ptr<PrivateFolder>> SystemFileService::OpenPrivateFolder(const std::string& path,
                                                                            bool create) {
  return OpenPosixPrivateFolder(path, create);
}

Result<bool> SystemFileService::LinkInto(const std::string& path, PrivateFolder& folder,
                                         const std::string& name) {
  auto* into = dynamic_cast<PosixPrivateFolder*>(&folder);
  const auto held = held_.find(path);
  if (into == nullptr || held == held_.end()) return false;
  const FilePlace& place = held->second->place;
  // The file's bytes are not synced again: what this program wrote was synced when it was
  // written, and bytes another program left unsynced are as safe in the history as that
  // program left them. The new name is the folder's to sync.
  // Straight to its name where that is free, else to a temporary name renamed over it.
  std::string linked = name;
  int done = Sys().linkat(place.dir(), place.leaf.c_str(), into->fd(), linked.c_str(), 0);
  if (done != 0 && errno == EEXIST) {
    linked = PosixPrivateFolder::TemporaryName();
    done = Sys().linkat(place.dir(), place.leaf.c_str(), into->fd(), linked.c_str(), 0);
  }
  if (done != 0) {
    // Another file system, a file the system will not let this user link (another user's,
    // under protected hard links), or a file system without links: the caller copies.
    if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == ENOTSUP ||
        errno == EOPNOTSUPP)
      return false;
    return FileError("Cannot keep", path, ErrnoText(errno));
  }
  // The name may have been given another file between the lock and the link.
  struct stat st{};
  if (Sys().fstatat(into->fd(), linked.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || st.st_dev != held->second->device ||
      st.st_ino != held->second->inode) {
    Sys().unlinkat(into->fd(), linked.c_str(), 0);
    return FileError("Cannot keep", path, "another program replaced it while this editor held it");
  }
  if (linked != name) {
    if (auto placed = into->Place(linked, name, true); !placed)
      return std::unexpected(placed.error());
  }
  return true;
}

bool SystemFileService::SameFile(const std::string& a, const std::string& b) {
  struct stat first{}, second{};
  return !a.empty() && !b.empty() && Sys().stat(a.c_str(), &first) == 0 &&
         Sys().stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace satchelry
