#include "platform/systemfileservice.h"

#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#define SATCHELRY_POSIX_FILES 1
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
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
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting the result: a failed close can be a failed write.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

bool WriteEverything(int fd, const Bytes& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FileError("Cannot open", path, ErrnoText(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string reason = S_ISREG(st.st_mode) ? ErrnoText(errno) : KindText(TypeOf(st.st_mode));
    ::close(fd);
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

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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

// A new file gets the permissions any program's new file gets: 0666 less the umask.
void GiveDefaultMode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(fd, 0666 & ~mask);
}

#endif  // SATCHELRY_POSIX_FILES

}  // namespace

#ifdef SATCHELRY_POSIX_FILES

Result<Bytes> SystemFileService::ReadAll(const std::string& path) {
  struct stat st {};
  auto fd = OpenRegular(path, st);
  if (!fd) return std::unexpected(fd.error());
  Descriptor file(*fd);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxReadSize) return FileError("Cannot open", path, TooLarge(size));

  Bytes out;
  out.reserve(size);
  std::array<std::uint8_t, 64 * 1024> buffer{};
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileError("Cannot read", path, ErrnoText(errno));
    if (n == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    // A file that grows while it is read is held to the same limit.
    if (out.size() > kMaxReadSize) return FileError("Cannot open", path, TooLarge(out.size()));
  }
  return out;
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
  // A file its owner made read-only stays as it is, though its folder would let it be replaced.
  if (exists && ::access(target->c_str(), W_OK) != 0) {
    return FileError("Cannot write", path, ErrnoText(errno));
  }

  const std::string folder = FolderOf(*target);
  std::string temporary = folder + "/." + target->substr(folder == "/" ? 1 : folder.size() + 1) +
                          ".satchelry-XXXXXX";
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.valid()) return FileError("Cannot write", path, ErrnoText(errno));
  struct Cleanup {
    const std::string& name;
    bool keep = false;
    ~Cleanup() {
      if (!keep) ::unlink(name.c_str());
    }
  } cleanup{temporary};

  if (!WriteEverything(file.get(), data)) return FileError("Cannot write", path, ErrnoText(errno));
  if (exists) {
    if (auto kept = KeepOwnerAndMode(file.get(), path, old); !kept) return kept;
  } else {
    GiveDefaultMode(file.get());
  }
  if (::fsync(file.get()) != 0 || file.Close() != 0) {
    return FileError("Cannot write", path, ErrnoText(errno));
  }
  if (::rename(temporary.c_str(), target->c_str()) != 0) {
    return FileError("Cannot write", path, ErrnoText(errno));
  }
  cleanup.keep = true;

  // The rename itself lives in the folder: without this a power cut could bring the old file
  // back. Systems that cannot sync a folder say so with EINVAL.
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid() && ::fsync(dir.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
    return FileError("Cannot make sure the new", path,
                     "is on the disk: its folder could not be synced (" + ErrnoText(errno) + ")");
  }
  return {};
}

Result<void> SystemFileService::CopyNoOverwrite(const std::string& from, const std::string& to) {
  if (to.empty()) return NoName();
  auto content = ReadAll(from);
  if (!content) return std::unexpected(content.error());
  // O_EXCL refuses any existing name, a dangling link included, in the same step as creating.
  Descriptor file(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
  if (!file.valid()) {
    if (errno == EEXIST) {
      return Fail(ErrorCode::kFileAccess,
                  "Cannot copy to \"" + to + "\": a file of that name already exists.");
    }
    return FileError("Cannot copy to", to, ErrnoText(errno));
  }
  if (!WriteEverything(file.get(), *content) || ::fsync(file.get()) != 0 || file.Close() != 0) {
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

bool SystemFileService::SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(fs::path(Native(a).toStdWString()), fs::path(Native(b).toStdWString()), ec) &&
         !ec;
}

#endif

}  // namespace satchelry
