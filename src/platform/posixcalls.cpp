/*
 * Builds a table of thin wrappers around the system's calls and keeps the one copy that the
 * process shares. System() makes a fresh table each time it is called, while InUse() hands out a
 * reference to a stored one, so an entry overwritten there changes what later callers get, and a
 * value from System() can restore it. The extended attribute entries reach real calls on Linux
 * only; elsewhere they fail with ENOTSUP.
 */
#include "platform/posixcalls.h"

#if defined(__unix__) || defined(__APPLE__)

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdio>

namespace satchelry::posix {

Calls System() {
  // Lambdas that capture nothing convert to the plain function pointers the table holds. The
  // initializers must keep the order of the fields in Calls, and a field left out would be a null
  // pointer.
  return Calls{
      .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      .openat = [](int folder, const char* name, int flags,
                   mode_t mode) { return ::openat(folder, name, flags, mode); },
      .lstat = [](const char* path, struct stat* status) { return ::lstat(path, status); },
      .read = [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); },
      .write = [](int fd, const void* buffer,
                  std::size_t size) { return ::write(fd, buffer, size); },
      .fsync = [](int fd) { return ::fsync(fd); },
      .close = [](int fd) { return ::close(fd); },
      .renameat = [](int fromFolder, const char* from, int toFolder,
                     const char* to) { return ::renameat(fromFolder, from, toFolder, to); },
      .linkat = [](int fromFolder, const char* from, int toFolder, const char* to,
                   int flags) { return ::linkat(fromFolder, from, toFolder, to, flags); },
      .flock = [](int fd, int operation) { return ::flock(fd, operation); },
      .fsetxattr =
          [](int fd, const char* name, const void* value, std::size_t size, int flags) {
#ifdef __linux__
            return ::fsetxattr(fd, name, value, size, flags);
#else
            (void)fd, (void)name, (void)value, (void)size, (void)flags;
            errno = ENOTSUP;
            return -1;
#endif
          },
      .stat = [](const char* path, struct stat* status) { return ::stat(path, status); },
      .fstat = [](int fd, struct stat* status) { return ::fstat(fd, status); },
      .fstatat = [](int folder, const char* name, struct stat* status,
                    int flags) { return ::fstatat(folder, name, status, flags); },
      .fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
      .fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
      .unlinkat = [](int folder, const char* name,
                     int flags) { return ::unlinkat(folder, name, flags); },
      .mkdirat = [](int folder, const char* name,
                    mode_t mode) { return ::mkdirat(folder, name, mode); },
      .readlink = [](const char* path, char* buffer,
                     std::size_t size) { return ::readlink(path, buffer, size); },
      .flistxattr = [](int fd, char* list, std::size_t size) -> ssize_t {
#ifdef __linux__
        return ::flistxattr(fd, list, size);
#else
        (void)fd, (void)list, (void)size;
        // The result is -1 and not 0, since 0 would tell the caller that the file has no
        // attributes.
        errno = ENOTSUP;
        return -1;
#endif
      },
      .fgetxattr = [](int fd, const char* name, void* value, std::size_t size) -> ssize_t {
#ifdef __linux__
        return ::fgetxattr(fd, name, value, size);
#else
        (void)fd, (void)name, (void)value, (void)size;
        // Here 0 would read as an attribute with an empty value, so this too must be -1.
        errno = ENOTSUP;
        return -1;
#endif
      },
      .dup = [](int fd) { return ::dup(fd); },
  };
}

Calls& InUse() {
  // Set up once, on the first call, even with several threads. Later changes to the table are not
  // synchronized here, so replace an entry only while no other thread uses it.
  static Calls calls = System();
  return calls;
}

}  // namespace satchelry::posix

#endif
