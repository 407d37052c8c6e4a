// A path resolved once: the descriptor of its folder and its name there, every later step relative
// to it, never through a link.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "platform/filemessages.h"
#include "platform/posixfiles.h"

namespace satchelry::posixfiles {

namespace {

// The file just opened, if it is still a regular file: its status in `st`; closed otherwise.
Result<int> CheckedRegular(int fd, const std::string& path, struct stat& st) {
  if (Sys().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string reason =
        S_ISREG(st.st_mode) ? ErrnoText(errno) : KindText(TypeOf(st.st_mode));
    Sys().close(fd);
    return FileError("Cannot open", path, reason);
  }
  return fd;
}

}  // namespace

using namespace filemessages;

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
  if (Sys().stat(path.c_str(), &st) != 0) return FileError(action, path, ErrnoText(errno));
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
  return CheckedRegular(fd, path, st);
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
    const ssize_t n = Sys().readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return FileError(action, path, ErrnoText(errno));
    if (static_cast<std::size_t>(n) >= target.size())
      return FileError(action, path, "its link changed while it was read");
    target.resize(static_cast<std::size_t>(n));
    at = target.starts_with('/') ? target : FolderOf(at) + "/" + target;
  }
  return FileError(action, path, ErrnoText(ELOOP));
}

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
  return CheckedRegular(fd, path, st);
}

}  // namespace satchelry::posixfiles
