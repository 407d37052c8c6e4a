// A new file given the owner, group, mode and extended attributes of the one it replaces.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posixfiles.h"
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <vector>

#include "platform/filemessages.h"

namespace satchelry::posixfiles {

using namespace filemessages;

// Gives the new file the owner, group and mode of the one it replaces, and checks that the
// system kept them: a mode bit the system drops silently (set-group-ID for a group the user
// is not in) is reported, not lost.
Result<void> KeepOwnerAndMode(int fd, const std::string& path, const struct stat& old) {
  struct stat now{};
  if (Sys().fstat(fd, &now) != 0) return FileError("Cannot write", path, ErrnoText(errno));
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      Sys().fchown(fd, old.st_uid, old.st_gid) != 0) {
    return FileError("Cannot keep the owner and group of", path,
                     ErrnoText(errno) + "; the file was left as it was");
  }
  const mode_t mode = old.st_mode & 07777;
  if (Sys().fchmod(fd, mode) != 0 || Sys().fstat(fd, &now) != 0 || (now.st_mode & 07777) != mode) {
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
    const ssize_t size = Sys().flistxattr(of, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = Sys().flistxattr(of, list.data(), list.size());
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
    const ssize_t size = Sys().fgetxattr(old, name.c_str(), nullptr, 0);
    std::string value(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size < 0 || Sys().fgetxattr(old, name.c_str(), value.data(), value.size()) != size) {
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
  (void)Sys().fchmod(fd, 0666 & ~mask);
}

}  // namespace satchelry::posixfiles
