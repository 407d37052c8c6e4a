#pragma once

// A file descriptor closed when it goes, through the file service's table of system calls.

#if defined(__unix__) || defined(__APPLE__)

#include <utility>

#include "platform/posixcalls.h"

namespace satchelry::posix {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) InUse().close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the one held, and holds `fd` instead.
  void reset(int fd) {
    if (fd_ >= 0) InUse().close(fd_);
    fd_ = fd;
  }
  // Closes now, reporting the result: a failed close can be a failed write.
  int Close() { return InUse().close(release()); }

 private:
  int fd_;
};

}  // namespace satchelry::posix

#endif
