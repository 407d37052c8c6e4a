// Temporary names nobody can guess, and the leftovers of killed writes.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>

#include "platform/filemessages.h"
#include "platform/posixfiles.h"

namespace satchelry::posixfiles {

using namespace filemessages;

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

// Removes what killed writes left in the folder of `place`: regular files of the temporary
// pattern that are the owner's own (or this user's) and that no live writer holds locked (a
// writer locks its temporary file from its creation until it is in place). That is a killed
// replace's new file under its temporary name, a second name of a created file, or a created
// file killed before it was linked. Anything else of that pattern (another user's, a link, a
// FIFO, a folder, a file being written) is left alone.
void RemoveLeftovers(const FilePlace& place, uid_t owner) {
  const int copy = Sys().dup(place.dir());
  if (copy < 0) return;
  DIR* folder = ::fdopendir(copy);
  if (folder == nullptr) {
    ::close(copy);
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (!name.starts_with(".satchelry-")) continue;
    struct stat st{};
    if (Sys().fstatat(place.dir(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || (st.st_uid != owner && st.st_uid != ::geteuid())) {
      continue;
    }
    Descriptor file(
        Sys().openat(place.dir(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    struct stat opened{}, again{};
    if (!file.valid() || Sys().flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
        Sys().fstat(file.get(), &opened) != 0 ||
        Sys().fstatat(place.dir(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameObject(opened, st) || !SameObject(again, st)) {
      continue;
    }
    Sys().unlinkat(place.dir(), name.c_str(), 0);
  }
  ::closedir(folder);
}

}  // namespace satchelry::posixfiles
