#pragma once

// The system calls whose failure the POSIX file service must handle, as one table of function
// pointers. The service calls only through InUse(), so a test can put a failing call in any
// place and see what a real failure of it does.

#if defined(__unix__) || defined(__APPLE__)

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace satchelry::posix {

struct Calls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int folder, const char* name, int flags, mode_t mode);
  int (*lstat)(const char* path, struct stat* status);
  ssize_t (*read)(int fd, void* buffer, std::size_t size);
  ssize_t (*write)(int fd, const void* buffer, std::size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
  int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  int (*flock)(int fd, int operation);
  int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
  int (*stat)(const char* path, struct stat* status);
  int (*fstat)(int fd, struct stat* status);
  int (*fstatat)(int folder, const char* name, struct stat* status, int flags);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  int (*unlinkat)(int folder, const char* name, int flags);
  int (*mkdirat)(int folder, const char* name, mode_t mode);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  ssize_t (*flistxattr)(int fd, char* list, std::size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
  int (*dup)(int fd);
};

// The system's own calls.
Calls System();
// The calls the file service makes now; System() unless a test changed them.
Calls& InUse();

}  // namespace satchelry::posix

#endif
