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

#include <dirent.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <utility>

#include "platform/descriptor.h"
#include "platform/posixcalls.h"
#include "platform/privatefolder.h"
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

std::unexpected<Error> NoName() { return Fail(ErrorCode::kFileAccess, "No file name was given."); }

std::string TooLarge(std::uint64_t size) {
  return "it holds " + std::to_string(size) + " bytes, more than the " +
         std::to_string(kMaxReadSize / (1024 * 1024)) +
         " MiB this editor reads; it is no character or item file";
}

// Why a file system object that exists is not a regular file.
std::string KindText(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "it is a folder, not a file";
    case fs::file_type::fifo:
      return "it is a FIFO (named pipe), not a regular file";
    case fs::file_type::character:
    case fs::file_type::block:
      return "it is a device, not a regular file";
    case fs::file_type::socket:
      return "it is a socket, not a regular file";
    default:
      return "it is not a regular file";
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

using posix::Descriptor;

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
  struct stat st{};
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
  if (!S_ISREG(before->st_mode))
    return FileError("Cannot open", path, KindText(TypeOf(before->st_mode)));
  const int fd = Sys().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return FileError("Cannot open", path, ErrnoText(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string reason =
        S_ISREG(st.st_mode) ? ErrnoText(errno) : KindText(TypeOf(st.st_mode));
    Sys().close(fd);
    return FileError("Cannot open", path, reason);
  }
  return fd;
}

// The folder a path lies in: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a write lands on: through links, to the file they lead to, which is replaced while
// the links stay. A name that does not exist is a new file; a look-up that fails is an error,
// never taken for "not a link".
Result<std::string> FollowLinks(const std::string& action, const std::string& path) {
  constexpr int kMostLinks = 40;  // as the system's own limit
  std::string at = path;
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat st{};
    if (Sys().lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT && hops == 0) return at;
      if (errno == ENOENT)
        return FileError(action, path, "it is a link to a file that does not exist");
      return FileError(action, path, ErrnoText(errno));
    }
    if (!S_ISLNK(st.st_mode)) return at;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return FileError(action, path, ErrnoText(errno));
    if (static_cast<std::size_t>(n) >= target.size())
      return FileError(action, path, "its link changed while it was read");
    target.resize(static_cast<std::size_t>(n));
    at = target.starts_with('/') ? target : FolderOf(at) + "/" + target;
  }
  return FileError(action, path, ErrnoText(ELOOP));
}

// The 64-bit FNV-1a hash of a file's name, in 16 hexadecimal digits.
std::string NameHash(const std::string& leaf) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : leaf) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

// What every temporary name of a write of `leaf` begins with: tied to the file's name in its
// folder, however the path to it was spelled, so that the next write of that file finds what
// a killed one left.
std::string TemporaryPrefix(const std::string& leaf) {
  return ".satchelry-" + NameHash(leaf) + "-";
}

// A temporary name nobody can guess: the prefix, then 12 random letters and digits. It is
// created without replacing anything, and another is drawn while a name is taken.
std::string TemporaryName(const std::string& leaf) {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string name = TemporaryPrefix(leaf);
  for (int i = 0; i < 12; ++i) name += kLetters[random() % (sizeof(kLetters) - 1)];
  return name;
}

}  // namespace

// Where a file lies, resolved once: an open descriptor of its folder and the file's name in
// it. Every later step of a read, lock, write or rename works relative to this descriptor, so
// a link re-pointed meanwhile can never send a write to a file that was not read or checked.
struct FilePlace {
  std::shared_ptr<Descriptor> folder;
  std::string leaf;
  int dir() const { return folder->get(); }
};

// A file this service holds locked: its place, the file its name must still lead to (the one
// locked, then each new file put in its place), and the descriptors whose locks go with it.
struct SystemFileService::Held {
  FilePlace place;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<int> locks;
};

namespace {

Result<FilePlace> PlaceOf(const std::string& action, const std::string& path) {
  auto target = FollowLinks(action, path);
  if (!target) return std::unexpected(target.error());
  const std::string folder = FolderOf(*target);
  const int fd = Sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    return FileError(action, path,
                     "its folder \"" + folder + "\" cannot be opened (" + ErrnoText(errno) +
                         "), so nothing was written");
  }
  return FilePlace{std::make_shared<Descriptor>(fd), LeafOf(*target)};
}

bool SameObject(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the regular file at a place without following a link or blocking.
Result<int> OpenAt(const FilePlace& place, const std::string& path, struct stat& st) {
  const int fd = Sys().openat(place.dir(), place.leaf.c_str(),
                              O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) {
    return FileError(
        "Cannot open", path,
        errno == ELOOP ? "it became a link while this editor held it" : ErrnoText(errno));
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string reason =
        S_ISREG(st.st_mode) ? ErrnoText(errno) : KindText(TypeOf(st.st_mode));
    Sys().close(fd);
    return FileError("Cannot open", path, reason);
  }
  return fd;
}

// Removes what killed writes left in the folder of `place`: regular files of the temporary
// pattern that are the owner's own (or this user's) and that no live writer holds locked. A
// write that holds the file's lock removes those of its own file's pattern (a killed replace
// leaves its new file under its temporary name); every write removes a second name of a file
// that has its own (a creation killed between naming the new file and removing its temporary
// name). Anything else of that pattern (another user's, a link, a FIFO, a folder, a file
// being written) is left alone.
void RemoveLeftovers(const FilePlace& place, uid_t owner, bool held) {
  const int copy = ::dup(place.dir());
  if (copy < 0) return;
  DIR* folder = ::fdopendir(copy);
  if (folder == nullptr) {
    ::close(copy);
    return;
  }
  const std::string prefix = TemporaryPrefix(place.leaf);
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (!name.starts_with(".satchelry-")) continue;
    struct stat st{};
    if (::fstatat(place.dir(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || (st.st_uid != owner && st.st_uid != ::geteuid())) {
      continue;
    }
    if (!(held && name.starts_with(prefix)) && st.st_nlink < 2) continue;
    Descriptor file(
        Sys().openat(place.dir(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    struct stat opened{}, again{};
    if (!file.valid() || Sys().flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstat(file.get(), &opened) != 0 ||
        ::fstatat(place.dir(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameObject(opened, st) || !SameObject(again, st)) {
      continue;
    }
    ::unlinkat(place.dir(), name.c_str(), 0);
  }
  ::closedir(folder);
}

// The new file, being written in the target's folder: where the system offers it, an unnamed
// file that gets a name only just before it goes into place, so that a process killed while it
// writes leaves nothing behind; elsewhere (and where /proc is missing, through which an
// unnamed file is named) a file with a temporary name, removed on failure. Either way it is
// locked from its creation until it has gone into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const FilePlace& place) : place_(place) {}
  ~TemporaryFile() {
    if (fd_ >= 0) Sys().close(fd_);
    if (!name_.empty() && !placed_) ::unlinkat(place_.dir(), name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  Result<void> Create(const std::string& path, bool unnamed) {
#ifdef O_TMPFILE
    if (unnamed) {
      fd_ = Sys().openat(place_.dir(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        unnamed_ = true;
        return LockIt(path);
      }
      // File systems without unnamed files say so with one of these; anything else is a failure.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return FileError("Cannot write", path, ErrnoText(errno));
      }
    }
#else
    (void)unnamed;
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(place_.leaf);
      fd_ = Sys().openat(place_.dir(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        name_ = std::move(name);
        return LockIt(path);
      }
      if (errno != EEXIST) break;
    }
    return FileError("Cannot write", path, ErrnoText(errno));
  }

  int fd() const { return fd_; }

  // How the new file goes into place: over the old one, or only where no file of that name is.
  enum class Into { kReplace, kNew };
  // Syncs the file, calls `ready`, names the file if it has none, and puts it into place. A
  // failure of `ready` leaves everything as it was. Gives false, with nothing
  // changed, where an unnamed file cannot be named because /proc is missing: the caller writes
  // a named one instead.
  Result<bool> SyncAndPlace(const std::string& path, Into into,
                            const std::function<Result<void>()>& ready) {
    Descriptor file(std::exchange(fd_, -1));
    if (Sys().fsync(file.get()) != 0) return FileError("Cannot write", path, ErrnoText(errno));
    if (ready) {
      if (auto done = ready(); !done) return std::unexpected(done.error());
    }
    const int dir = place_.dir();
    if (unnamed_) {
      const std::string self = "/proc/self/fd/" + std::to_string(file.get());
      // A new file takes its own name at once, and only where none is.
      if (into == Into::kNew) {
        if (Sys().linkat(AT_FDCWD, self.c_str(), dir, place_.leaf.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
          placed_ = true;
          return Closed(file, path);
        }
        if (errno == ENOENT) return false;
        return errno == EEXIST ? Exists(path) : FileError("Cannot write", path, ErrnoText(errno));
      }
      for (int attempt = 0; attempt < 100 && name_.empty(); ++attempt) {
        std::string name = TemporaryName(place_.leaf);
        if (Sys().linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          name_ = std::move(name);
        } else if (errno == ENOENT) {
          return false;
        } else if (errno != EEXIST) {
          return FileError("Cannot write", path, ErrnoText(errno));
        }
      }
      if (name_.empty()) return FileError("Cannot write", path, ErrnoText(EEXIST));
    }
    // A named file is closed before it takes the old one's place; an unnamed one was named
    // just now, and goes into place at once, so that nothing can be left between the two.
    if (!unnamed_ && file.Close() != 0) return FileError("Cannot write", path, ErrnoText(errno));
    if (into == Into::kNew) {
      if (Sys().linkat(dir, name_.c_str(), dir, place_.leaf.c_str(), 0) != 0) {
        return errno == EEXIST ? Exists(path) : FileError("Cannot write", path, ErrnoText(errno));
      }
      placed_ = true;
      ::unlinkat(dir, name_.c_str(), 0);
      return true;
    }
    if (Sys().renameat(dir, name_.c_str(), dir, place_.leaf.c_str()) != 0) {
      return FileError("Cannot write", path, ErrnoText(errno));
    }
    placed_ = true;
    return unnamed_ ? Closed(file, path) : Result<bool>(true);
  }

 private:
  Result<void> LockIt(const std::string& path) {
    if (Sys().flock(fd_, LOCK_EX | LOCK_NB) != 0)
      return FileError("Cannot lock", path, ErrnoText(errno));
    return {};
  }
  static std::unexpected<Error> Exists(const std::string& path) {
    return Fail(ErrorCode::kDestinationExists, "\"" + path + "\" already exists.");
  }
  static Result<bool> Closed(Descriptor& file, const std::string& path) {
    if (file.Close() != 0) {
      return Fail(ErrorCode::kUnconfirmed, "\"" + path +
                                               "\" was replaced, but closing the new file "
                                               "failed (" +
                                               ErrnoText(errno) +
                                               "), so it may not be "
                                               "whole on the disk.");
    }
    return true;
  }

  const FilePlace& place_;
  int fd_ = -1;
  bool unnamed_ = false;
  bool placed_ = false;
  std::string name_;
};

// Gives the new file the owner, group and mode of the one it replaces, and checks that the
// system kept them: a mode bit the system drops silently (set-group-ID for a group the user
// is not in) is reported, not lost.
Result<void> KeepOwnerAndMode(int fd, const std::string& path, const struct stat& old) {
  struct stat now{};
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
// among them) and none it lacks: one inherited from the folder's default list is removed, so
// that nobody may read the new file who could not read the old. One that cannot be kept
// refuses the write.
Result<void> KeepExtendedAttributes(int fd, int old, const std::string& path) {
#ifdef __linux__
  const auto names = [](int of, std::string& list) -> bool {
    const ssize_t size = ::flistxattr(of, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(of, list.data(), list.size());
    if (got < 0) return false;
    list.resize(static_cast<std::size_t>(got));
    return true;
  };
  const auto each = [](const std::string& list, const auto& action) -> bool {
    for (std::size_t at = 0; at < list.size();) {
      const std::string name(list.c_str() + at);
      at += name.size() + 1;
      if (!action(name)) return false;
    }
    return true;
  };
  std::string kept, inherited;
  if (!names(old, kept))
    return FileError("Cannot read the extended attributes of", path, ErrnoText(errno));
  if (!names(fd, inherited))
    return FileError("Cannot read the extended attributes of", path, ErrnoText(errno));
  std::string failed;
  const bool removed = each(inherited, [&](const std::string& name) {
    if (each(kept, [&](const std::string& other) { return other != name; }) &&
        ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
      failed = name;
      return false;
    }
    return true;
  });
  if (!removed) {
    return FileError("Cannot remove the inherited extended attribute " + failed + " of", path,
                     ErrnoText(errno) + "; the file was left as it was");
  }
  std::unexpected<Error> error = FileError("", "", "");
  const bool copied = each(kept, [&](const std::string& name) {
    const ssize_t size = ::fgetxattr(old, name.c_str(), nullptr, 0);
    std::string value(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size < 0 || ::fgetxattr(old, name.c_str(), value.data(), value.size()) != size) {
      error =
          FileError("Cannot read the extended attribute " + name + " of", path, ErrnoText(errno));
      return false;
    }
    if (Sys().fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
      error = FileError("Cannot keep the extended attribute " + name + " of", path,
                        ErrnoText(errno) + "; the file was left as it was");
      return false;
    }
    return true;
  });
  if (!copied) return error;
#else
  (void)fd, (void)old, (void)path;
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

namespace {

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
  const bool exists = ::fstatat(dir, leaf, &old, AT_SYMLINK_NOFOLLOW) == 0;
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
  RemoveLeftovers(place, exists ? old.st_uid : ::geteuid(), held != nullptr);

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
    if (::fstat(temporary.fd(), &written) != 0)
      return FileError("Cannot write", path, ErrnoText(errno));
    // While this service holds the file locked, the new file keeps its lock as long as the old
    // one's is held, so that no other process starts on it before this one has read it back.
    if (held) {
      const int copy = ::dup(temporary.fd());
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

namespace {

// "10 seconds", "1 second", "0.5 seconds".
std::string WaitText(std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  std::string number = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(ms % 1000));
    number += fraction;
    while (number.back() == '0') number.pop_back();
  }
  return number + (ms == 1000 ? " second" : " seconds");
}

}  // namespace

Result<FileLock> SystemFileService::Lock(const std::string& path) {
  if (path.empty()) return NoName();
  // Two locks of one file in one process would wait for each other: the first one holds.
  if (held_.contains(path)) return FileLock{};
  auto place = PlaceOf("Cannot lock", path);
  if (!place) return std::unexpected(place.error());
  const auto deadline = std::chrono::steady_clock::now() + lockWait_;
  bool waited = false;
  const auto over = [&] {
    if (waited && whileWaiting_.over) whileWaiting_.over();
  };
  struct Over {
    const std::function<void()> tell;
    ~Over() { tell(); }
  } tellOver{over};
  // The file is replaced by renaming, so a lock taken on a file that was replaced meanwhile
  // guards nothing: lock, then make sure the name still leads to the locked file.
  for (;;) {
    struct stat held{};
    auto fd = OpenAt(*place, path, held);
    if (!fd) return std::unexpected(fd.error());
    Descriptor file(*fd);
    while (Sys().flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR)
        return FileError("Cannot lock", path, ErrnoText(errno));
      // Another program holds it: say so, and wait a bounded time.
      waited = true;
      if (whileWaiting_.waiting && !whileWaiting_.waiting(path)) {
        return Fail(ErrorCode::kFileAccess, "Cannot lock \"" + path +
                                                "\": another program is "
                                                "writing it, and the wait for it was cancelled; "
                                                "nothing was written.");
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return Fail(ErrorCode::kFileAccess, "Cannot lock \"" + path +
                                                "\": another program is writing it and did not "
                                                "finish within " +
                                                WaitText(lockWait_) + "; nothing was written.");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    struct stat named{};
    if (::fstatat(place->dir(), place->leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      return FileError("Cannot lock", path, ErrnoText(errno));
    }
    if (SameObject(held, named)) {
      auto entry = std::make_unique<Held>(Held{*place, held.st_dev, held.st_ino, {file.release()}});
      held_[path] = std::move(entry);
      return FileLock([this, path] {
        for (const int descriptor : held_[path]->locks) Sys().close(descriptor);
        held_.erase(path);
      });
    }
  }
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
  if (::fstatat(into->fd(), linked.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || st.st_dev != held->second->device ||
      st.st_ino != held->second->inode) {
    ::unlinkat(into->fd(), linked.c_str(), 0);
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
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 &&
         ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

#else  // QFile and QSaveFile, for systems without the POSIX calls

struct SystemFileService::Held {};

SystemFileService::SystemFileService() = default;
SystemFileService::~SystemFileService() = default;

void SystemFileService::SetLockWait(std::chrono::milliseconds limit, LockWaiting whileWaiting) {
  lockWait_ = limit;
  whileWaiting_ = std::move(whileWaiting);
}

namespace {

QString Native(const std::string& path) { return QString::fromUtf8(path); }
std::string Text(const QString& text) { return text.toStdString(); }

Result<void> CheckRegular(const char* action, const std::string& path) {
  std::error_code ec;
  const auto status = fs::status(fs::path(Native(path).toStdWString()), ec);
  if (ec) return FileError(action, path, ec.message());
  if (status.type() != fs::file_type::regular)
    return FileError(action, path, KindText(status.type()));
  return {};
}

}  // namespace

void IgnoreSignalsThatEndAWrite() {}

Result<Bytes> SystemFileService::ReadAll(const std::string& path) {
  if (path.empty()) return NoName();
  if (auto regular = CheckRegular("Cannot open", path); !regular)
    return std::unexpected(regular.error());
  QFile file(Native(path));
  if (!file.open(QIODevice::ReadOnly))
    return FileError("Cannot open", path, Text(file.errorString()));
  if (static_cast<std::uint64_t>(file.size()) > kMaxReadSize) {
    return FileError("Cannot open", path, TooLarge(static_cast<std::uint64_t>(file.size())));
  }
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return FileError("Cannot read", path, Text(file.errorString()));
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
  if (auto regular = CheckRegular("Cannot open", path); !regular)
    return std::unexpected(regular.error());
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
  return fs::equivalent(fs::path(Native(a).toStdWString()), fs::path(Native(b).toStdWString()),
                        ec) &&
         !ec;
}

#endif

}  // namespace satchelry
