/*
 * Keeps entries in a folder that must belong to this user alone, and works from the folder's open
 * descriptor, with its path used for messages. OpenPosixPrivateFolder walks an absolute path down
 * from the root, and OpenChecked admits the last folder only after its owner and mode pass; Folder
 * does the same one level down. Reads go through OpenEntry, which checks the file it has opened,
 * and writes go through WriteEntry, which fills a temporary file that Place then names. A missing
 * folder that is not to be made gives a successful result holding a null pointer, so callers must
 * test both.
 */
#include "platform/privatefolder.h"

#if defined(__unix__) || defined(__APPLE__)

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/descriptor.h"
#include "platform/posixcalls.h"

namespace satchelry {
namespace {

posix::Calls& Sys() { return posix::InUse(); }

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// The error number is a parameter because clean-up calls made before the message is built may
// overwrite errno.
std::unexpected<Error> Failed(const std::string& action, const std::string& path, int error) {
  return Fail(ErrorCode::kFileAccess, action + " \"" + path + "\": " + ErrnoText(error) + ".");
}

// A folder that is not to be trusted: what is wrong, then on a line of its own what fixes it.
std::unexpected<Error> Untrusted(const std::string& path, const std::string& problem,
                                 const std::string& fix) {
  return Fail(ErrorCode::kUntrusted, "\"" + path + "\" " + problem + "\n" + fix);
}

using Fd = posix::Descriptor;

// The root is a special case so that "/" and "a" give "/a" and not "//a"; "/a" and "b" give
// "/a/b".
std::string Joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// A folder this user owns and nobody else may change.
Result<void> CheckOwnAlone(const struct stat& st, const std::string& path) {
  if (st.st_uid != ::geteuid()) {
    return Untrusted(path, "belongs to another user (uid " + std::to_string(st.st_uid) + ")",
                     "Fix its owner");
  }
  // Only the write bits of group and others matter here: 0755 passes, while 0775 has the group's
  // bit 0020 set and is refused. The mask 07777 leaves at most four octal digits, which fit the
  // buffer.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return Untrusted(path, std::string("can be changed by other users (mode ") + mode + ")",
                     "Make it its owner's alone (chmod go-w)");
  }
  return {};
}

// Opens the folder `name` in the folder `parent` with `flags`, making it first where it is
// missing and `create` is set: 0700 whatever the umask, so that nobody else can read what it
// holds. Gives -1, errno set, where it cannot be opened.
Result<int> OpenOrMake(int parent, const std::string& name, int flags, bool create,
                       const std::string& path) {
  const int fd = Sys().openat(parent, name.c_str(), flags, 0);
  // An existing folder is returned as it is, its mode untouched. On -1 the caller reads errno, so
  // nothing that may change it belongs between the open and this return.
  if (fd >= 0 || errno != ENOENT || !create) return fd;
  if (Sys().mkdirat(parent, name.c_str(), 0700) != 0) {
    if (errno != EEXIST) return Failed("Cannot make the folder", path, errno);
    return Sys().openat(parent, name.c_str(), flags, 0);  // made meanwhile by someone else
  }
  // O_NOFOLLOW is added whatever the caller's flags, so that a link put in place of the folder
  // just made is not followed to have its target's mode changed.
  Fd made(Sys().openat(parent, name.c_str(), flags | O_NOFOLLOW, 0));
  if (!made.valid()) return -1;
  struct stat st{};
  // The umask can take bits from the mode given to mkdirat: with 0277, 0700 becomes 0500, and
  // fchmod puts it back. A folder of another owner is not changed here.
  if (Sys().fstat(made.get(), &st) != 0 ||
      (st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700 &&
       Sys().fchmod(made.get(), 0700) != 0)) {
    return Failed("Cannot make the folder", path, errno);
  }
  return made.release();
}

// Opens the folder `name` in the folder `parent` without following a link, making it first
// where it is missing and `create` is set, and checks that it is this user's alone. Gives -1
// where it is missing and not to be made.
Result<int> OpenChecked(int parent, const std::string& name, const std::string& path, bool create) {
  auto opened =
      OpenOrMake(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, create, path);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  if (fd < 0) {
    // Saved at once, because the fstatat below may overwrite errno and the later tests need the
    // error of the open.
    const int error = errno;
    if (error == ENOENT && !create) return -1;
    struct stat st{};
    // Depending on the system, opening a link with both O_DIRECTORY and O_NOFOLLOW fails with
    // ENOTDIR or ELOOP. Looking at the name itself, before the ENOTDIR test, gets a link reported
    // as a link.
    if (Sys().fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return Untrusted(path, "is a link, not a folder", "Put a folder of your own in its place");
    }
    if (error == ENOTDIR)
      return Untrusted(path, "is not a folder", "Put a folder of your own in its place");
    return Failed("Cannot open the folder", path, error);
  }
  Fd folder(fd);
  struct stat st{};
  // The checks use the opened descriptor and not the name, so they hold for the very folder that
  // is returned even if the name is re-pointed meanwhile.
  if (Sys().fstat(folder.get(), &st) != 0) return Failed("Cannot open the folder", path, errno);
  if (auto own = CheckOwnAlone(st, path); !own) return std::unexpected(own.error());
  if (st.st_nlink == 0) return -1;  // removed while it was open
  return folder.release();
}

}  // namespace

PosixPrivateFolder::~PosixPrivateFolder() {
  if (fd_ >= 0) Sys().close(fd_);
}

Result<std::unique_ptr<PrivateFolder>> OpenPosixPrivateFolder(const std::string& path,
                                                              bool create) {
  if (path.empty() || path.front() != '/') {
    return Fail(ErrorCode::kFileAccess, "The folder \"" + path + "\" is not an absolute path.");
  }
  // The folders above it are walked as the system walks them (a link among them is followed);
  // the last one is opened without following one, and checked.
  std::vector<std::string> parts;
  // Splits the path and drops empty parts: "/a//b/" gives "a" and "b". The step to end + 1 takes
  // the index past the path's size after the last part, which ends the loop.
  for (std::size_t at = 1; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  if (parts.empty()) return Untrusted(path, "is the root folder", "Choose a folder of your own");
  Fd at(Sys().open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (at.get() < 0) return Failed("Cannot open the folder", "/", errno);
  std::string walked = "/";
  // Stops one short of the end, because the last part gets the stricter OpenChecked. With `create`
  // set, missing folders on the way are made too, each relative to the one before.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    walked = Joined(walked, parts[i]);
    auto next = OpenOrMake(at.get(), parts[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC, create, walked);
    if (!next) return std::unexpected(next.error());
    // The errno tested here is still the one left by the open in OpenOrMake, so no other call may
    // come between.
    if (*next < 0 && errno == ENOENT && !create) return std::unique_ptr<PrivateFolder>();
    if (*next < 0) return Failed("Cannot open the folder", walked, errno);
    at.reset(*next);
  }
  auto last = OpenChecked(at.get(), parts.back(), path, create);
  if (!last) return std::unexpected(last.error());
  if (*last < 0) return std::unique_ptr<PrivateFolder>();
  return std::unique_ptr<PrivateFolder>(new PosixPrivateFolder(*last, path));
}

Result<std::unique_ptr<PrivateFolder>> PosixPrivateFolder::Folder(const std::string& name,
                                                                  bool create) {
  auto fd = OpenChecked(fd_, name, Joined(path_, name), create);
  if (!fd) return std::unexpected(fd.error());
  if (*fd < 0) return std::unique_ptr<PrivateFolder>();
  return std::unique_ptr<PrivateFolder>(new PosixPrivateFolder(*fd, Joined(path_, name)));
}

// Looks at the held descriptor again, since owner, mode or existence may have changed after
// opening. A wrong owner or mode is an error; false means that the folder has been removed.
Result<bool> PosixPrivateFolder::StillTrusted() {
  struct stat st{};
  if (Sys().fstat(fd_, &st) != 0) return Failed("Cannot open the folder", path_, errno);
  if (auto own = CheckOwnAlone(st, path_); !own) return std::unexpected(own.error());
  return st.st_nlink != 0;
}

Result<std::vector<std::string>> PosixPrivateFolder::Names() {
  // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
  // fd_ stays open. The two share one read position, which is why the stream is rewound before
  // reading; otherwise a second listing could start at the end.
  const int copy = Sys().dup(fd_);
  if (copy < 0) return Failed("Cannot read the folder", path_, errno);
  DIR* folder = ::fdopendir(copy);
  if (folder == nullptr) {
    const int error = errno;
    ::close(copy);
    return Failed("Cannot read the folder", path_, error);
  }
  ::rewinddir(folder);
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, and only errno tells them apart, so it
  // must be zero beforehand. It is saved after the loop, before closedir can change it.
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  ::closedir(folder);
  if (error != 0) return Failed("Cannot read the folder", path_, error);
  return names;
}

Result<std::optional<EntryStatus>> PosixPrivateFolder::Status(const std::string& name) {
  struct stat st{};
  // The name is not followed, so a link is reported as an entry that is not a regular file. A
  // missing entry is an empty optional, not an error.
  if (Sys().fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<EntryStatus>();
    return Failed("Cannot look at", Joined(path_, name), errno);
  }
  return EntryStatus{S_ISREG(st.st_mode), st.st_uid == ::geteuid(),
                     static_cast<std::uint64_t>(st.st_size)};
}

Result<int> PosixPrivateFolder::OpenEntry(const std::string& name, bool anyOwner, struct stat& st) {
  const std::string path = Joined(path_, name);
  // O_NONBLOCK keeps the open from waiting on a FIFO under this name; the type check on the
  // descriptor then refuses it. The caller owns the descriptor returned and gets its status in
  // `st`.
  const int fd =
      Sys().openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ELOOP) return Fail(ErrorCode::kUntrusted, "\"" + path + "\" is a link");
    return Failed("Cannot open", path, errno);
  }
  Fd file(fd);
  if (Sys().fstat(file.get(), &st) != 0) return Failed("Cannot open", path, errno);
  if (!S_ISREG(st.st_mode))
    return Fail(ErrorCode::kUntrusted, "\"" + path + "\" is not a regular file");
  if (!anyOwner && st.st_uid != ::geteuid()) {
    return Fail(ErrorCode::kUntrusted,
                "\"" + path + "\" belongs to another user (uid " + std::to_string(st.st_uid) + ")");
  }
  return file.release();
}

Result<Bytes> PosixPrivateFolder::Read(const std::string& name, std::uint64_t limit,
                                       bool anyOwner) {
  struct stat st{};
  auto fd = OpenEntry(name, anyOwner, st);
  if (!fd) return std::unexpected(fd.error());
  Fd file(*fd);
  const std::string path = Joined(path_, name);
  // Checked before the buffer is allocated, so the limit also bounds the memory used. A size equal
  // to the limit is accepted.
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    return Fail(ErrorCode::kFileAccess,
                "\"" + path + "\" is larger than any version this program keeps.");
  }
  Bytes out(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = Sys().read(file.get(), out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed("Cannot read", path, errno);
    // The file became shorter after its size was taken; the buffer is cut to what was read. Bytes
    // added after that moment are not read.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

Result<std::uint64_t> PosixPrivateFolder::ReadPieces(
    const std::string& name, bool anyOwner,
    const std::function<void(std::span<const std::uint8_t>)>& each) {
  struct stat st{};
  auto fd = OpenEntry(name, anyOwner, st);
  if (!fd) return std::unexpected(fd.error());
  Fd file(*fd);
  // The extra byte keeps the buffer from being empty for an empty file. A 10-byte file gets 11
  // bytes: one read can give all 10, and the next gives 0 and ends the loop. The span passed to
  // `each` is valid only during that call, as the buffer is reused.
  std::vector<std::uint8_t> piece(
      std::min<std::uint64_t>(1024 * 1024, static_cast<std::uint64_t>(st.st_size) + 1));
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = Sys().read(file.get(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed("Cannot read", Joined(path_, name), errno);
    if (n == 0) break;
    each(std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(n)));
    total += static_cast<std::uint64_t>(n);
  }
  return total;
}

std::string PosixPrivateFolder::TemporaryName() {
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string name = ".tmp-";
  // The array's size counts its terminating null, so one is subtracted: 37 - 1 = 36 letters and
  // digits to draw from.
  for (int i = 0; i < 12; ++i) name += kLetters[random() % (sizeof(kLetters) - 1)];
  return name;
}

Result<void> PosixPrivateFolder::Place(const std::string& temporary, const std::string& name,
                                       bool replace) {
  const std::string path = Joined(path_, name);
  if (replace) {
    // A rename replaces the name itself: whatever it held (a link among them) is not followed.
    if (Sys().renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) {
      const int error = errno;
      Sys().unlinkat(fd_, temporary.c_str(), 0);
      return Failed("Cannot write", path, error);
    }
  } else {
    // A link fails with EEXIST where the name is taken, so checking and naming are one step and an
    // existing entry is never replaced. The file then has two names until the temporary one is
    // removed.
    if (Sys().linkat(fd_, temporary.c_str(), fd_, name.c_str(), 0) != 0) {
      const int error = errno;
      Sys().unlinkat(fd_, temporary.c_str(), 0);
      if (error == EEXIST)
        return Fail(ErrorCode::kDestinationExists, "\"" + path + "\" already exists.");
      return Failed("Cannot write", path, error);
    }
    Sys().unlinkat(fd_, temporary.c_str(), 0);
  }
  return {};
}

Result<void> PosixPrivateFolder::WriteEntry(const std::string& name, const Bytes& data,
                                            bool replace, bool synced) {
  const std::string path = Joined(path_, name);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = TemporaryName();
    fd = Sys().openat(fd_, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    // Only a taken name is worth another draw; any other error would come back each time, and its
    // errno is reported below.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Failed("Cannot write", path, errno);
  Fd file(fd);
  // For failures before Place is called. Place removes the temporary name itself when it fails.
  const auto fail = [&](int error) {
    Sys().unlinkat(fd_, temporary.c_str(), 0);
    return Failed("Cannot write", path, error);
  };
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = Sys().write(file.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the data: if 6 of 10 bytes go, the next starts at offset 6. A
    // result of 0 counts as EIO, since retrying it could loop forever.
    if (n <= 0) return fail(n == 0 ? EIO : errno);
    done += static_cast<std::size_t>(n);
  }
  // Named first and synced then: the file's sync takes the new name to the disk with it (one
  // journal commit where the system has one), and a process killed before the name leaves
  // only a temporary file, which the next write removes.
  if (auto placed = Place(temporary, name, replace); !placed) return placed;
  if (!synced) {
    // Closing can report a late write error, so its result is checked. release() gives up the
    // descriptor first, so that it is not closed a second time.
    if (Sys().close(file.release()) != 0) {
      const int error = errno;
      // A created entry can be taken back by its name. For a replacement that is not done, as the
      // old content is already gone and removing the name would leave nothing.
      if (!replace) Sys().unlinkat(fd_, name.c_str(), 0);
      return Failed("Cannot write", path, error);
    }
    return {};
  }
  if (Sys().fsync(file.get()) != 0 || Sys().close(file.release()) != 0) {
    const int error = errno;
    if (!replace) Sys().unlinkat(fd_, name.c_str(), 0);  // a new entry is whole, or not there
    return Failed("Cannot write", path, error);
  }
  // The folder is synced last, once the file is on the disk under its name, so that the change of
  // names is made durable too.
  return Sync();
}

Result<void> PosixPrivateFolder::Write(const std::string& name, const Bytes& data, bool synced) {
  return WriteEntry(name, data, true, synced);
}

Result<void> PosixPrivateFolder::Create(const std::string& name, const Bytes& data, bool synced) {
  return WriteEntry(name, data, false, synced);
}

Result<void> PosixPrivateFolder::Link(const std::string& existing, const std::string& name) {
  // Gives an existing file a second name without copying it, so both names share one content. A
  // name already in use is refused, not replaced.
  if (Sys().linkat(fd_, existing.c_str(), fd_, name.c_str(), 0) != 0) {
    const std::string path = Joined(path_, name);
    if (errno == EEXIST)
      return Fail(ErrorCode::kDestinationExists,
                  std::string("\"").append(path).append("\" already exists."));
    return Failed("Cannot write", path, errno);
  }
  return {};
}

Result<void> PosixPrivateFolder::Remove(const std::string& name) {
  // An entry that is already missing counts as removed, so the call can be repeated.
  if (Sys().unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT)
    return Failed("Cannot delete", Joined(path_, name), errno);
  return {};
}

Result<void> PosixPrivateFolder::Sync() {
  // Systems that cannot sync a folder say so with EINVAL.
  if (Sys().fsync(fd_) != 0 && errno != EINVAL && errno != ENOTSUP)
    return Failed("Cannot sync the folder", path_, errno);
  return {};
}

}  // namespace satchelry

#endif
