#include "platform/systemfileservice.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#define SATCHELRY_POSIX_FILES 1
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <utility>

#include "platform/posixcalls.h"
#else
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#endif

namespace satchelry {
namespace {

namespace fs = std::filesystem;

std::unexpected<Error> FileError(const std::string& action, const std::string& path,
                                 const std::string& reason) {
  return Fail(ErrorCode::kFileAccess, action + " \"" + path + "\": " + reason + ".");
}

std::unexpected<Error> NoName() {
  return Fail(ErrorCode::kFileAccess, "No file name was given.");
}

std::string TooLarge(std::uint64_t size) {
  return "it holds " + std::to_string(size) + " bytes, more than the " +
         std::to_string(kMaxReadSize / (1024 * 1024)) +
         " MiB this editor reads; it is no character or item file";
}

// Why a file system object that exists is not a regular file.
std::string KindText(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory: return "it is a folder, not a file";
    case fs::file_type::fifo: return "it is a FIFO (named pipe), not a regular file";
    case fs::file_type::character:
    case fs::file_type::block: return "it is a device, not a regular file";
    case fs::file_type::socket: return "it is a socket, not a regular file";
    default: return "it is not a regular file";
  }
}

#ifdef SATCHELRY_POSIX_FILES

std::string ErrnoText(int error) { return std::generic_category().message(error); }

posix::Calls& Sys() { return posix::InUse(); }

fs::file_type TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISCHR(mode)) return fs::file_type::character;
  if (S_ISBLK(mode)) return fs::file_type::block;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  return fs::file_type::unknown;
}

// Closes a descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) Sys().close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now, reporting the result: a failed close can be a failed write.
  int Close() { return Sys().close(release()); }

 private:
  int fd_;
};

bool WriteEverything(int fd, const Bytes& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = Sys().write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The status of an existing path, following links; a failure names it.
Result<struct stat> StatusOf(const std::string& action, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileError(action, path, ErrnoText(errno));
  return st;
}

// Opens an existing regular file for reading. The type is checked before the open and again
// on the open descriptor, which is opened without blocking, so a FIFO put in its place
// between the two cannot hang the editor.
Result<int> OpenRegular(const std::string& path, struct stat& st) {
  if (path.empty()) return NoName();
  auto before = StatusOf("Cannot open", path);
  if (!before) return std::unexpected(before.error());
  if (!S_ISREG(before->st_mode)) return FileError("Cannot open", path, KindText(TypeOf(before->st_mode)));
  const int fd = Sys().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return FileError("Cannot open", path, ErrnoText(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string reason = S_ISREG(st.st_mode) ? ErrnoText(errno) : KindText(TypeOf(st.st_mode));
    Sys().close(fd);
    return FileError("Cannot open", path, reason);
  }
  return fd;
}

// Where a write to `path` lands: through a link to its target, which is replaced while the
// link stays.
Result<std::string> WriteTarget(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return FileError("Cannot write", path, "it is a link to a file that does not exist");
  return std::string(real.get());
}

// The folder a path lies in: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The one temporary name a locked target's new file takes for the moment between being named
// and its rename: short, so that it fits beside a name of any length, and the same each time,
// so that one left by a process killed in that moment is removed by the next write.
std::string LockedTemporaryName(const std::string& folder, const std::string& target) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the target's name
  for (const char c : target) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return folder + "/.satchelry-" + digits;
}

// A name for the temporary file in `folder` that nothing there has yet: short, so that it
// fits beside a name of any length the system allows.
std::string TemporaryName(const std::string& folder) {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + "/.satchelry-";
  for (int i = 0; i < 10; ++i) name += kLetters[random() % (sizeof(kLetters) - 1)];
  return name;
}

// The new file, being written: where the system offers it, an unnamed file in the target's
// folder that gets a name only just before the rename, so that a process killed while it
// writes leaves nothing behind; elsewhere a file with a temporary name, removed on failure.
class TemporaryFile {
 public:
  ~TemporaryFile() {
    if (fd_ >= 0) Sys().close(fd_);
    if (!name_.empty() && !renamed_) ::unlink(name_.c_str());
  }
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  Result<void> Create(const std::string& folder, const std::string& path) {
#ifdef O_TMPFILE
    fd_ = Sys().open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      unnamed_ = true;
      return {};
    }
    // File systems without unnamed files say so with one of these; anything else is a failure.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return FileError("Cannot write", path, ErrnoText(errno));
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(folder);
      fd_ = Sys().open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        name_ = std::move(name);
        return {};
      }
      if (errno != EEXIST) break;
    }
    return FileError("Cannot write", path, ErrnoText(errno));
  }

  int fd() const { return fd_; }

  // Syncs and closes the file, names it if it has no name, and renames it over `target`.
  // Where the target is locked by this process, no other satchelry process writes it, so the
  // new file takes the target's own temporary name, and one a killed process left goes first.
  Result<void> SyncAndRename(const std::string& folder, const std::string& target,
                             const std::string& path, bool locked) {
    Descriptor file(std::exchange(fd_, -1));
    if (Sys().fsync(file.get()) != 0) return FileError("Cannot write", path, ErrnoText(errno));
    if (unnamed_) {
      const std::string self = "/proc/self/fd/" + std::to_string(file.get());
      if (locked) ::unlink(LockedTemporaryName(folder, target).c_str());
      for (int attempt = 0; attempt < 100 && name_.empty(); ++attempt) {
        std::string name = locked ? LockedTemporaryName(folder, target) : TemporaryName(folder);
        if (Sys().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          name_ = std::move(name);
        } else if (errno != EEXIST) {
          return FileError("Cannot write", path, ErrnoText(errno));
        }
      }
      if (name_.empty()) return FileError("Cannot write", path, ErrnoText(EEXIST));
    }
    // A named file is closed before it takes the old one's place; an unnamed one was named
    // just now, and goes into place at once, so that nothing can be left between the two.
    if (!unnamed_ && file.Close() != 0) return FileError("Cannot write", path, ErrnoText(errno));
    if (Sys().rename(name_.c_str(), target.c_str()) != 0) {
      return FileError("Cannot write", path, ErrnoText(errno));
    }
    renamed_ = true;
    if (unnamed_ && file.Close() != 0) {
      return Fail(ErrorCode::kUnconfirmed, "\"" + path + "\" was replaced, but closing the new file "
                                           "failed (" + ErrnoText(errno) + "), so it may not be "
                                           "whole on the disk.");
    }
    return {};
  }

 private:
  int fd_ = -1;
  bool unnamed_ = false;
  bool renamed_ = false;
  std::string name_;
};

// Gives the new file the owner, group and mode of the one it replaces, and checks that the
// system kept them: a mode bit the system drops silently (set-group-ID for a group the user
// is not in) is reported, not lost.
Result<void> KeepOwnerAndMode(int fd, const std::string& path, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return FileError("Cannot write", path, ErrnoText(errno));
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return FileError("Cannot keep the owner and group of", path,
                     ErrnoText(errno) + "; the file was left as it was");
  }
  const mode_t mode = old.st_mode & 07777;
  if (::fchmod(fd, mode) != 0 || ::fstat(fd, &now) != 0 || (now.st_mode & 07777) != mode) {
    return FileError("Cannot keep the permissions of", path,
                     "the system would not set them; the file was left as it was");
  }
  return {};
}

// Gives the new file every extended attribute of the one it replaces (an access control list
// among them); one that cannot be kept refuses the write.
Result<void> KeepExtendedAttributes(int fd, const std::string& target, const std::string& path) {
#ifdef __linux__
  const ssize_t listSize = ::listxattr(target.c_str(), nullptr, 0);
  if (listSize < 0) {
    if (errno == ENOTSUP) return {};
    return FileError("Cannot read the extended attributes of", path, ErrnoText(errno));
  }
  std::string names(static_cast<std::size_t>(listSize), '\0');
  const ssize_t got = ::listxattr(target.c_str(), names.data(), names.size());
  if (got < 0) return FileError("Cannot read the extended attributes of", path, ErrnoText(errno));
  names.resize(static_cast<std::size_t>(got));
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    const ssize_t size = ::getxattr(target.c_str(), name.c_str(), nullptr, 0);
    std::string value(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size < 0 || ::getxattr(target.c_str(), name.c_str(), value.data(), value.size()) != size) {
      return FileError("Cannot read the extended attribute " + name + " of", path, ErrnoText(errno));
    }
    if (Sys().fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
      return FileError("Cannot keep the extended attribute " + name + " of", path,
                       ErrnoText(errno) + "; the file was left as it was");
    }
  }
#else
  (void)fd, (void)target, (void)path;
#endif
  return {};
}

// A new file gets the permissions any program's new file gets: 0666 less the umask.
void GiveDefaultMode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(fd, 0666 & ~mask);
}

#endif  // SATCHELRY_POSIX_FILES

}  // namespace

#ifdef SATCHELRY_POSIX_FILES

void IgnoreSignalsThatEndAWrite() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

Result<Bytes> SystemFileService::ReadAll(const std::string& path) {
  struct stat st {};
  auto fd = OpenRegular(path, st);
  if (!fd) return std::unexpected(fd.error());
  Descriptor file(*fd);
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

namespace {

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

}  // namespace

Result<FileEnds> SystemFileService::ReadEnds(const std::string& path, std::size_t headSize,
                                             std::size_t tailFrom) {
  struct stat st {};
  auto fd = OpenRegular(path, st);
  if (!fd) return std::unexpected(fd.error());
  Descriptor file(*fd);
  FileEnds ends;
  ends.size = static_cast<std::uint64_t>(st.st_size);
  if (ends.size > kMaxReadSize) return FileError("Cannot open", path, TooLarge(ends.size));
  ends.head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(headSize, ends.size)));
  if (auto read = ReadAt(file.get(), path, 0, ends.head); !read) return std::unexpected(read.error());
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
  struct stat st {};
  auto fd = OpenRegular(path, st);
  if (!fd) return std::unexpected(fd.error());
  Descriptor file(*fd);
  std::vector<std::uint8_t> piece(64 * 1024);
  std::size_t done = 0;
  for (;;) {
    const ssize_t n = Sys().read(file.get(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileError("Cannot read", path, ErrnoText(errno));
    if (n == 0) break;
    const auto got = static_cast<std::size_t>(n);
    const std::size_t common = done < data.size() ? std::min(got, data.size() - done) : 0;
    const auto differ = std::mismatch(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(common),
                                      data.begin() + static_cast<std::ptrdiff_t>(done));
    if (differ.first != piece.begin() + static_cast<std::ptrdiff_t>(common) || common < got) {
      return done + static_cast<std::size_t>(differ.first - piece.begin());
    }
    done += got;
  }
  if (done != data.size()) return done;
  return std::nullopt;
}

Result<void> SystemFileService::ReplaceFile(const std::string& path, const Bytes& data) {
  if (path.empty()) return NoName();
  auto target = WriteTarget(path);
  if (!target) return std::unexpected(target.error());

  struct stat old {};
  const bool exists = ::stat(target->c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return FileError("Cannot write", path, ErrnoText(errno));
  if (exists && !S_ISREG(old.st_mode)) {
    return FileError("Cannot write", path, KindText(TypeOf(old.st_mode)));
  }
  // A file its owner made read-only stays as it is, whoever asks, though its folder would let
  // it be replaced.
  if (exists && (old.st_mode & S_IWUSR) == 0) {
    return FileError("Cannot write", path,
                     "it is read-only; give its owner write permission (chmod u+w) to let this "
                     "editor change it");
  }
  if (exists && ::access(target->c_str(), W_OK) != 0) {
    return FileError("Cannot write", path, ErrnoText(errno));
  }

  const std::string folder = FolderOf(*target);
  TemporaryFile temporary;
  if (auto created = temporary.Create(folder, path); !created) return created;
  if (!WriteEverything(temporary.fd(), data)) return FileError("Cannot write", path, ErrnoText(errno));
  if (exists) {
    if (auto kept = KeepOwnerAndMode(temporary.fd(), path, old); !kept) return kept;
    if (auto kept = KeepExtendedAttributes(temporary.fd(), *target, path); !kept) return kept;
  } else {
    GiveDefaultMode(temporary.fd());
  }
  // While this service holds the file locked, the new file is locked too before it takes the
  // old one's place, and stays locked as long as the old one's lock is held.
  const bool locked = held_.contains(*target);
  if (auto held = held_.find(*target); held != held_.end()) {
    const int copy = ::dup(temporary.fd());
    if (copy < 0) return FileError("Cannot write", path, ErrnoText(errno));
    held->second.push_back(copy);
    if (Sys().flock(copy, LOCK_EX | LOCK_NB) != 0) return FileError("Cannot lock", path, ErrnoText(errno));
  }
  if (auto renamed = temporary.SyncAndRename(folder, *target, path, locked); !renamed) return renamed;

  // The rename itself lives in the folder: without this a power cut could bring the old file
  // back. Systems that cannot sync a folder say so with EINVAL.
  Descriptor dir(Sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (dir.valid() && Sys().fsync(dir.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
    return Fail(ErrorCode::kUnconfirmed,
                "\"" + path + "\" was replaced, but its folder could not be synced (" +
                    ErrnoText(errno) + "), so the new file may not be on the disk yet.");
  }
  return {};
}

Result<FileLock> SystemFileService::Lock(const std::string& path) {
  if (path.empty()) return NoName();
  auto target = WriteTarget(path);
  if (!target) return std::unexpected(target.error());
  // Two locks of one file in one process would wait for each other: the first one holds.
  if (held_.contains(*target)) return FileLock{};
  // The file is replaced by renaming, so a lock taken on a file that was replaced meanwhile
  // guards nothing: lock, then make sure the name still leads to the locked file.
  for (;;) {
    const int fd = Sys().open(target->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return FileError("Cannot open", path, ErrnoText(errno));
    Descriptor file(fd);
    int locked;
    do {
      locked = Sys().flock(file.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return FileError("Cannot lock", path, ErrnoText(errno));
    struct stat held {}, named {};
    if (::fstat(file.get(), &held) != 0) return FileError("Cannot lock", path, ErrnoText(errno));
    if (::stat(target->c_str(), &named) != 0) return FileError("Cannot lock", path, ErrnoText(errno));
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      held_[*target].push_back(file.release());
      return FileLock([this, key = *target] {
        for (const int descriptor : held_[key]) Sys().close(descriptor);
        held_.erase(key);
      });
    }
  }
}

Result<void> SystemFileService::CopyNoOverwrite(const std::string& from, const std::string& to) {
  if (to.empty()) return NoName();
  auto content = ReadAll(from);
  if (!content) return std::unexpected(content.error());
  // O_EXCL refuses any existing name, a dangling link included, in the same step as creating.
  Descriptor file(Sys().open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
  if (!file.valid()) {
    if (errno == EEXIST) {
      return Fail(ErrorCode::kFileAccess,
                  "Cannot copy to \"" + to + "\": a file of that name already exists.");
    }
    return FileError("Cannot copy to", to, ErrnoText(errno));
  }
  if (!WriteEverything(file.get(), *content) || Sys().fsync(file.get()) != 0 || file.Close() != 0) {
    const std::string reason = ErrnoText(errno);
    ::unlink(to.c_str());
    return FileError("Cannot copy to", to, reason);
  }
  return {};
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
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool SystemFileService::SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 &&
         ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

#else  // QFile and QSaveFile, for systems without the POSIX calls

namespace {

QString Native(const std::string& path) { return QString::fromUtf8(path); }
std::string Text(const QString& text) { return text.toStdString(); }

Result<void> CheckRegular(const char* action, const std::string& path) {
  std::error_code ec;
  const auto status = fs::status(fs::path(Native(path).toStdWString()), ec);
  if (ec) return FileError(action, path, ec.message());
  if (status.type() != fs::file_type::regular) return FileError(action, path, KindText(status.type()));
  return {};
}

}  // namespace

void IgnoreSignalsThatEndAWrite() {}

Result<Bytes> SystemFileService::ReadAll(const std::string& path) {
  if (path.empty()) return NoName();
  if (auto regular = CheckRegular("Cannot open", path); !regular) return std::unexpected(regular.error());
  QFile file(Native(path));
  if (!file.open(QIODevice::ReadOnly)) return FileError("Cannot open", path, Text(file.errorString()));
  if (static_cast<std::uint64_t>(file.size()) > kMaxReadSize) {
    return FileError("Cannot open", path, TooLarge(static_cast<std::uint64_t>(file.size())));
  }
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) return FileError("Cannot read", path, Text(file.errorString()));
  return Bytes(data.begin(), data.end());
}

Result<void> SystemFileService::ReplaceFile(const std::string& path, const Bytes& data) {
  if (path.empty()) return NoName();
  if (QFileInfo::exists(Native(path))) {
    if (auto regular = CheckRegular("Cannot write", path); !regular) return regular;
  }
  QSaveFile file(Native(path));
  // Unbuffered, so that a failed write shows in write() itself and is never committed.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return FileError("Cannot write", path, Text(file.errorString()));
  }
  const auto size = static_cast<qint64>(data.size());
  if (file.write(reinterpret_cast<const char*>(data.data()), size) != size || !file.flush()) {
    const std::string reason = Text(file.errorString());
    file.cancelWriting();
    return FileError("Cannot write", path, reason);
  }
  if (!file.commit()) return FileError("Cannot write", path, Text(file.errorString()));
  return {};
}

Result<void> SystemFileService::CopyNoOverwrite(const std::string& from, const std::string& to) {
  if (to.empty()) return NoName();
  auto content = ReadAll(from);
  if (!content) return std::unexpected(content.error());
  QFile file(Native(to));
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (QFileInfo::exists(Native(to))) {
      return Fail(ErrorCode::kFileAccess,
                  "Cannot copy to \"" + to + "\": a file of that name already exists.");
    }
    return FileError("Cannot copy to", to, Text(file.errorString()));
  }
  const auto size = static_cast<qint64>(content->size());
  if (file.write(reinterpret_cast<const char*>(content->data()), size) != size || !file.flush()) {
    const std::string reason = Text(file.errorString());
    file.remove();
    return FileError("Cannot copy to", to, reason);
  }
  return {};
}

Result<void> SystemFileService::Remove(const std::string& path) {
  if (path.empty()) return NoName();
  QFile file(Native(path));
  if (!file.remove()) return FileError("Cannot delete", path, Text(file.errorString()));
  return {};
}

Result<std::uint64_t> SystemFileService::Length(const std::string& path) {
  if (path.empty()) return NoName();
  if (auto regular = CheckRegular("Cannot open", path); !regular) return std::unexpected(regular.error());
  return static_cast<std::uint64_t>(QFileInfo(Native(path)).size());
}

bool SystemFileService::Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::symlink_status(fs::path(Native(path).toStdWString()), ec));
}

// No advisory lock is taken where the POSIX calls are missing.
Result<FileLock> SystemFileService::Lock(const std::string&) { return FileLock{}; }

bool SystemFileService::SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(fs::path(Native(a).toStdWString()), fs::path(Native(b).toStdWString()), ec) &&
         !ec;
}

#endif

}  // namespace satchelry
