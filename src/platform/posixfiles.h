#pragma once

// What the files of the POSIX file service share: a path resolved once, the temporary file a
// write makes, and the helpers they call. Not for use outside src/platform.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/record.h"
#include "platform/descriptor.h"
#include "platform/filemessages.h"
#include "platform/posixcalls.h"
#include "platform/systemfileservice.h"

namespace satchelry::posixfiles {

namespace fs = std::filesystem;
using posix::Descriptor;
using namespace filemessages;

std::string ErrnoText(int error);
posix::Calls& Sys();
fs::file_type TypeOf(mode_t mode);
bool WriteEverything(int fd, const Bytes& data);

// Where a file lies, resolved once: an open descriptor of its folder and the file's name in
// it. Every later step of a read, lock, write or rename works relative to this descriptor, so
// a link re-pointed meanwhile can never send a write to a file that was not read or checked.
struct FilePlace {
  std::shared_ptr<Descriptor> folder;
  std::string leaf;
  int dir() const { return folder->get(); }
};

// The status of an existing path, following links; a failure names it.
Result<struct stat> StatusOf(const std::string& action, const std::string& path);
// Opens an existing regular file for reading. The type is checked before the open and again
// on the open descriptor, which is opened without blocking, so a FIFO put in its place
// between the two cannot hang the editor.
Result<int> OpenRegular(const std::string& path, struct stat& st);
// The folder a path lies in: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);
std::string LeafOf(const std::string& path);
// The path a write lands on: through links, to the file they lead to, which is replaced while
// the links stay. A name that does not exist is a new file; a look-up that fails is an error,
// never taken for "not a link".
Result<std::string> FollowLinks(const std::string& action, const std::string& path);
Result<FilePlace> PlaceOf(const std::string& action, const std::string& path);
bool SameObject(const struct stat& a, const struct stat& b);
// Opens the regular file at a place without following a link or blocking.
Result<int> OpenAt(const FilePlace& place, const std::string& path, struct stat& st);

// The 64-bit FNV-1a hash of a file's name, in 16 hexadecimal digits.
std::string NameHash(const std::string& leaf);
// What every temporary name of a write of `leaf` begins with: tied to the file's name in its
// folder, however the path to it was spelled, so that the next write of that file finds what
// a killed one left.
std::string TemporaryPrefix(const std::string& leaf);
// A temporary name nobody can guess: the prefix, then 12 random letters and digits. It is
// created without replacing anything, and another is drawn while a name is taken.
std::string TemporaryName(const std::string& leaf);
// Removes what killed writes left in the folder of `place`: regular files of the temporary
// pattern that are the owner's own (or this user's) and that no live writer holds locked. A
// write that holds the file's lock removes those of its own file's pattern (a killed replace
// leaves its new file under its temporary name); every write removes a second name of a file
// that has its own (a creation killed between naming the new file and removing its temporary
// name). Anything else of that pattern (another user's, a link, a FIFO, a folder, a file
// being written) is left alone.
void RemoveLeftovers(const FilePlace& place, uid_t owner);

// Gives the new file the owner, group and mode of the one it replaces, and checks that the
// system kept them: a mode bit the system drops silently (set-group-ID for a group the user
// is not in) is reported, not lost.
Result<void> KeepOwnerAndMode(int fd, const std::string& path, const struct stat& old);
// Gives the new file every extended attribute of the one it replaces (an access control list
// among them) and none it lacks: one inherited from the folder's default list is removed, so
// that nobody may read the new file who could not read the old. One that cannot be kept
// refuses the write.
Result<void> KeepExtendedAttributes(int fd, int old, const std::string& path);
// A new file gets the permissions any program's new file gets: 0666 less the umask.
void GiveDefaultMode(int fd);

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
    if (!name_.empty() && !placed_) Sys().unlinkat(place_.dir(), name_.c_str(), 0);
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
    // A named file is closed before it takes the old one's place, a copy of its descriptor
    // keeping its lock until it is there, so that no other write takes it for a leftover; an
    // unnamed one was named just now, and goes into place at once, so that nothing can be left
    // between the two.
    Descriptor locked(unnamed_ ? -1 : Sys().dup(file.get()));
    if (!unnamed_ && !locked.valid()) return FileError("Cannot write", path, ErrnoText(errno));
    if (!unnamed_ && file.Close() != 0) return FileError("Cannot write", path, ErrnoText(errno));
    if (into == Into::kNew) {
      if (Sys().linkat(dir, name_.c_str(), dir, place_.leaf.c_str(), 0) != 0) {
        return errno == EEXIST ? Exists(path) : FileError("Cannot write", path, ErrnoText(errno));
      }
      placed_ = true;
      Sys().unlinkat(dir, name_.c_str(), 0);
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

}  // namespace satchelry::posixfiles

namespace satchelry {

// A file this service holds locked: its place, the file its name must still lead to (the one
// locked, then each new file put in its place), and the descriptors whose locks go with it.
struct SystemFileService::Held {
  posixfiles::FilePlace place;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<int> locks;
};

}  // namespace satchelry
