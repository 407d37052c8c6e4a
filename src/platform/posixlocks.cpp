// The advisory lock a writer holds on a file from its change check to its rename.

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/filemessages.h"
#include "platform/posixfiles.h"
#include "platform/systemfileservice.h"

namespace satchelry {

using namespace filemessages;
using namespace posixfiles;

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
    if (Sys().fstatat(place->dir(), place->leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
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

}  // namespace satchelry
