#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/systemfileservice.h"
#include "support/faultyfileservice.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

namespace fs = std::filesystem;

// The same suite runs against the real service and against the fault-injecting wrapper with
// no fault armed: the wrapper must pass every call through unchanged.
struct RealFiles {
  SystemFileService files;
  FileService& Service() { return files; }
};
struct WrappedFiles {
  SystemFileService real;
  FaultyFileService files{real};
  FileService& Service() { return files; }
};

template <typename T>
class FileServiceSuite : public ::testing::Test {
 protected:
  T impl;
  test::TempDir dir;
  FileService& files() { return impl.Service(); }
};

using Implementations = ::testing::Types<RealFiles, WrappedFiles>;
TYPED_TEST_SUITE(FileServiceSuite, Implementations);

TYPED_TEST(FileServiceSuite, ReadsWholeRegularFiles) {
  const std::string path = this->dir.Path("a.bin");
  const Bytes content = {0x4A, 0x0A, 0x0D, 0x1A, 0x00, 0xFF};
  test::WriteFile(path, content);
  EXPECT_EQ(this->files().ReadAll(path).value(), content);
  EXPECT_EQ(this->files().Length(path).value(), 6u);
  const std::string missing = this->dir.Path("none");
  EXPECT_EQ(this->files().ReadAll(missing).error().message,
            "Cannot open \"" + missing + "\": No such file or directory.");
  EXPECT_FALSE(this->files().Length(missing).has_value());
  EXPECT_EQ(this->files().ReadAll("").error().message, "No file name was given.");
  EXPECT_EQ(this->files().ReplaceAtomically("", {1}).error().message, "No file name was given.");

  // A name is the system's bytes, whatever they spell.
  const std::string odd = this->dir.Path("\xFF\xFE.d2s");
  ASSERT_TRUE(this->files().ReplaceAtomically(odd, content).has_value());
  EXPECT_EQ(this->files().ReadAll(odd).value(), content);
}

// Things that are not regular files: a folder, a FIFO with no writer (opening it for
// reading the usual way would block), a socket, and a device.
TYPED_TEST(FileServiceSuite, RefusesWhatIsNotARegularFileWithoutBlocking) {
  const std::string folder = this->dir.Path("folder");
  fs::create_directory(folder);
  const std::string fifo = this->dir.Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string socketPath = this->dir.Path("sock");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A socket's address holds at most 107 bytes: it is bound through the folder's descriptor,
  // so that a temporary folder of any length serves.
  const int folderFd = open(this->dir.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folderFd, 0);
  const std::string bound = "/proc/self/fd/" + std::to_string(folderFd) + "/sock";
  ASSERT_LT(bound.size(), sizeof(address.sun_path));
  std::copy(bound.begin(), bound.end(), address.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(folderFd);
  ASSERT_TRUE(fs::is_socket(socketPath));
  const struct {
    std::string path, reason;
  } cases[] = {
      {folder, "it is a folder, not a file"},
      {fifo, "it is a FIFO (named pipe), not a regular file"},
      {socketPath, "it is a socket, not a regular file"},
      {"/dev/zero", "it is a device, not a regular file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(this->files().ReadAll(c.path).error().message,
              "Cannot open \"" + c.path + "\": " + c.reason + ".");
    EXPECT_EQ(this->files().Length(c.path).error().message,
              "Cannot open \"" + c.path + "\": " + c.reason + ".");
    EXPECT_EQ(this->files().CopyNoOverwrite(c.path, this->dir.Path("copy")).error().message,
              "Cannot open \"" + c.path + "\": " + c.reason + ".");
    EXPECT_FALSE(fs::exists(this->dir.Path("copy")));
    if (c.path == "/dev/zero") continue;  // never a write target, whatever the outcome
    EXPECT_EQ(this->files().ReplaceAtomically(c.path, {1}).error().message,
              "Cannot write \"" + c.path + "\": " + c.reason + ".");
  }
  close(sock);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_socket(socketPath));
  EXPECT_EQ(std::distance(fs::directory_iterator(this->dir.Root()), fs::directory_iterator{}), 3);
}

TYPED_TEST(FileServiceSuite, RefusesAFileLargerThanAnySaveBeforeReadingIt) {
  const std::string path = this->dir.Path("huge.d2s");
  test::WriteFile(path, {});
  fs::resize_file(path, kMaxReadSize + 1);  // sparse: costs no disk
  EXPECT_EQ(this->files().ReadAll(path).error().message,
            "Cannot open \"" + path +
                "\": it holds 67108865 bytes, more than the 64 MiB this "
                "editor reads; it is no character or item file.");
}

TYPED_TEST(FileServiceSuite, ReplacesAtomicallyKeepingPermissions) {
  const std::string path = this->dir.Path("c.d2s");
  test::WriteFile(path, {1, 2, 3});
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(this->files().ReplaceAtomically(path, {7, 0x0A}).has_value());
  EXPECT_EQ(test::ReadFile(path), (Bytes{7, 0x0A}));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Nothing but the file itself is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(this->dir.Root()), fs::directory_iterator{}), 1);

  const std::string fresh = this->dir.Path("new.d2i");
  ASSERT_TRUE(this->files().ReplaceAtomically(fresh, {}).has_value());
  EXPECT_EQ(test::ReadFile(fresh), Bytes{});
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(fresh).permissions()), 0666 & ~mask);

  auto noFolder = this->files().ReplaceAtomically(this->dir.Path("no/such/x.d2i"), {1});
  EXPECT_FALSE(noFolder.has_value());
}

// Every mode bit is kept, the set-ID and sticky bits too; as root, who can replace any file,
// the owner and group are kept as well. A file its owner made read-only is not replaced, by
// root either.
TYPED_TEST(FileServiceSuite, ReplacingKeepsOwnerGroupAndEveryModeBit) {
  const bool root = geteuid() == 0;
  const mode_t modes[] = {0644, 0600, 0200, 04755, 02755, 01755, 07777};
  for (const mode_t mode : modes) {
    const std::string path = this->dir.Path("m" + std::to_string(mode) + ".d2s");
    test::WriteFile(path, {1, 2, 3});
    if (root) {
      ASSERT_EQ(chown(path.c_str(), 12345, 23456), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(this->files().ReplaceAtomically(path, {4, 5}).has_value()) << mode;
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(st.st_uid, root ? 12345u : geteuid()) << mode;
    EXPECT_EQ(st.st_gid, root ? 23456u : getegid()) << mode;
    EXPECT_EQ(test::ReadFile(path), (Bytes{4, 5})) << mode;
  }
  for (const mode_t mode : {0444, 0400, 0000, 0577, 04555}) {
    const std::string locked = this->dir.Path("locked" + std::to_string(mode) + ".d2s");
    test::WriteFile(locked, {1});
    ASSERT_EQ(chmod(locked.c_str(), mode), 0);
    EXPECT_EQ(this->files().ReplaceAtomically(locked, {2}).error().message,
              "Cannot write \"" + locked +
                  "\": it is read-only; give its owner write permission "
                  "(chmod u+w) to let this editor change it.")
        << std::oct << mode;
    EXPECT_EQ(test::ReadFile(locked), Bytes{1});
  }
}

TYPED_TEST(FileServiceSuite, ALinkIsFollowedAndKept) {
  const std::string target = this->dir.Path("real.d2s");
  const std::string link = this->dir.Path("link.d2s");
  test::WriteFile(target, {1, 2});
  fs::create_symlink(target, link);
  EXPECT_EQ(this->files().ReadAll(link).value(), (Bytes{1, 2}));
  ASSERT_TRUE(this->files().ReplaceAtomically(link, {3}).has_value());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::ReadFile(target), Bytes{3});
  EXPECT_TRUE(this->files().SameFile(link, target));
  EXPECT_TRUE(this->files().SameFile(this->dir.Path("./real.d2s"), target));
  EXPECT_FALSE(this->files().SameFile(target, this->dir.Path("other.d2s")));

  const std::string dangling = this->dir.Path("dangling.d2s");
  fs::create_symlink(this->dir.Path("gone.d2s"), dangling);
  EXPECT_EQ(this->files().ReplaceAtomically(dangling, {1}).error().message,
            "Cannot write \"" + dangling + "\": it is a link to a file that does not exist.");
  EXPECT_FALSE(fs::exists(this->dir.Path("gone.d2s")));
}

// A write the system refuses halfway, as on a full disk: here the file-size limit, the
// signal it raises ignored, so that write() itself reports the failure.
TYPED_TEST(FileServiceSuite, AFailedWriteReplacesNothing) {
  const std::string path = this->dir.Path("full.d2s");
  const Bytes old(40, 0x11);
  test::WriteFile(path, old);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  for (const rlim_t limit : {rlim_t{0}, rlim_t{100}}) {
    rlimit lowered = saved;
    lowered.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    auto r = this->files().ReplaceAtomically(path, Bytes(1000, 0x22));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_FALSE(r.has_value()) << limit;
    EXPECT_EQ(r.error().message, "Cannot write \"" + path + "\": File too large.") << limit;
    EXPECT_EQ(test::ReadFile(path), old) << limit;
    EXPECT_EQ(std::distance(fs::directory_iterator(this->dir.Root()), fs::directory_iterator{}), 1);
  }
  signal(SIGXFSZ, previous);
}

// A result this editor could not read back is refused before anything is written.
TYPED_TEST(FileServiceSuite, AResultTooLargeToReadBackIsNotWritten) {
  const std::string path = this->dir.Path("big.d2s");
  test::WriteFile(path, {7});
  auto r = this->files().ReplaceAtomically(path, Bytes(kMaxReadSize + 1, 0x00));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "\"" + path +
                "\" was not written: it would hold 67108865 bytes, "
                "more than the 64 MiB this editor can read back, so it could not be "
                "checked or opened again.");
  EXPECT_EQ(test::ReadFile(path), Bytes{7});
  EXPECT_TRUE(this->files().ReplaceAtomically(path, Bytes(kMaxReadSize, 0x01)).has_value());
}

// Any name the system holds can be replaced: with or without a folder, one character long or
// of the longest length a name may have, in UTF-8 or not.
TYPED_TEST(FileServiceSuite, AnyNameThatExistsCanBeReplaced) {
  fs::create_directories(this->dir.Path("sub"));
  const std::string names[] = {
      "x", "once.d2s", "./y", "sub/z.d2s", std::string(255, 'n'), "\xFF\xFEodd.d2s"};
  const fs::path start = fs::current_path();
  fs::current_path(this->dir.Root());
  for (const std::string& name : names) {
    test::WriteFile(name, {1, 2});
    auto r = this->files().ReplaceAtomically(name, {3});
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().message);
    EXPECT_EQ(test::ReadFile(name), Bytes{3}) << name;
    auto fresh = this->files().ReplaceAtomically(name + (name.size() < 250 ? ".new" : ""), {4});
    EXPECT_TRUE(fresh.has_value()) << name;
  }
  fs::current_path(start);
  // Nothing else was left: the files themselves, the new ones and the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(this->dir.Root()), fs::directory_iterator{}), 10);
  EXPECT_EQ(std::distance(fs::directory_iterator(this->dir.Path("sub")), fs::directory_iterator{}),
            2);
}

// An access list as the system stores it in an extended attribute: version 2, then for each
// entry its tag, permissions and id.
struct AccessEntry {
  std::uint16_t tag, permissions;
  std::uint32_t id;
};
constexpr std::uint32_t kNoId = 0xFFFFFFFF;
std::string AccessList(const std::vector<AccessEntry>& entries) {
  const std::uint32_t version = 2;
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  for (const AccessEntry& entry : entries) {
    std::string e(8, '\0');
    std::memcpy(e.data(), &entry.tag, 2);
    std::memcpy(e.data() + 2, &entry.permissions, 2);
    std::memcpy(e.data() + 4, &entry.id, 4);
    acl += e;
  }
  return acl;
}

// Extended attributes, an access control list among them, stay with the file.
TEST(SystemFileService, ReplacingKeepsExtendedAttributesAndTheAccessList) {
  test::TempDir dir;
  const std::string path = dir.Path("Hero.d2s");
  test::WriteFile(path, {1, 2, 3});
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  // An access list giving user 12345 read and write.
  const std::string acl = AccessList(
      {{0x01, 6, kNoId}, {0x02, 6, 12345}, {0x04, 6, kNoId}, {0x10, 6, kNoId}, {0x20, 4, kNoId}});
  if (setxattr(path.c_str(), "user.satchelry.note", "kept", 4, 0) != 0 ||
      setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system holds no user attributes or access lists";
  }
  const auto attribute = [&](const char* name) {
    std::string value(256, '\0');
    const ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return value;
  };
  const std::string aclBefore = attribute("system.posix_acl_access");
  SystemFileService files;
  ASSERT_TRUE(files.ReplaceAtomically(path, {9}).has_value());
  EXPECT_EQ(test::ReadFile(path), Bytes{9});
  EXPECT_EQ(attribute("user.satchelry.note"), "kept");
  EXPECT_EQ(attribute("system.posix_acl_access"), aclBefore);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// A folder's default access list is what a new file of the folder inherits; a replaced
// character keeps exactly the access it had, so one without a list of its own gets none, and
// nobody may read it who could not before.
TEST(SystemFileService, AReplacedFileGetsNoAccessItDidNotHave) {
  test::TempDir dir;
  const std::string path = dir.Path("Hero.d2s");
  test::WriteFile(path, {1, 2, 3});
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // user::rw-, user:nobody:rw-, group::r--, mask::rw-, other::---
  const std::string acl = AccessList(
      {{0x01, 6, kNoId}, {0x02, 6, 65534}, {0x04, 4, kNoId}, {0x10, 6, kNoId}, {0x20, 0, kNoId}});
  const std::string folder = dir.Root().string();
  if (setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system holds no access lists";
  }
  // A file made in the folder now inherits the list; the character made before did not.
  test::WriteFile(dir.Path("probe"), {0});
  ASSERT_GT(getxattr(dir.Path("probe").c_str(), "system.posix_acl_access", nullptr, 0), 0);
  ASSERT_LT(getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), 0);
  SystemFileService files;
  ASSERT_TRUE(files.ReplaceAtomically(path, {9}).has_value());
  EXPECT_EQ(test::ReadFile(path), Bytes{9});
  EXPECT_LT(getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), 0);
  EXPECT_EQ(errno, ENODATA);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The ends of a file, as the transfer reads its destination: both services give the same.
TYPED_TEST(FileServiceSuite, ReadsTheTwoEndsOfAFile) {
  const std::string path = this->dir.Path("ends.d2s");
  Bytes content(100);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i);
  test::WriteFile(path, content);
  const auto slice = [&](std::size_t from, std::size_t to) {
    return Bytes(content.begin() + static_cast<std::ptrdiff_t>(from),
                 content.begin() + static_cast<std::ptrdiff_t>(to));
  };
  const struct {
    std::size_t headSize, tailFrom;
    Bytes head, tail;
  } cases[] = {
      {10, 90, slice(0, 10), slice(90, 100)},
      {60, 40, slice(0, 60), slice(40, 100)},  // overlapping
      {200, 100, content, {}},                 // head past the end, tail at the end
      {0, 0, {}, content},
      {5, 1000, slice(0, 5), {}},
  };
  for (const auto& c : cases) {
    auto ends = this->files().ReadEnds(path, c.headSize, c.tailFrom);
    ASSERT_TRUE(ends.has_value()) << c.headSize << " " << c.tailFrom;
    EXPECT_EQ(ends->head, c.head) << c.headSize << " " << c.tailFrom;
    EXPECT_EQ(ends->tail, c.tail) << c.headSize << " " << c.tailFrom;
    EXPECT_EQ(ends->size, 100u);
  }
  EXPECT_EQ(this->files().ReadEnds(this->dir.Path("none"), 1, 1).error().message,
            "Cannot open \"" + this->dir.Path("none") + "\": No such file or directory.");
}

TYPED_TEST(FileServiceSuite, CopiesWithoutEverReplacing) {
  const std::string from = this->dir.Path("c.d2s");
  test::WriteFile(from, {5, 6, 7});
  ASSERT_TRUE(this->files().CopyNoOverwrite(from, this->dir.Path("c.bak")).has_value());
  EXPECT_EQ(test::ReadFile(this->dir.Path("c.bak")), (Bytes{5, 6, 7}));
  test::WriteFile(this->dir.Path("kept.bak"), {1});
  EXPECT_FALSE(this->files().CopyNoOverwrite(from, this->dir.Path("kept.bak")).has_value());
  EXPECT_EQ(test::ReadFile(this->dir.Path("kept.bak")), Bytes{1});
  EXPECT_FALSE(this->files().CopyNoOverwrite(from, this->dir.Path("no/dir.bak")).has_value());
  // A link of that name, even one that leads nowhere, is not written through.
  fs::create_symlink(this->dir.Path("elsewhere.bak"), this->dir.Path("link.bak"));
  EXPECT_EQ(
      this->files().CopyNoOverwrite(from, this->dir.Path("link.bak")).error().message,
      "Cannot copy to \"" + this->dir.Path("link.bak") + "\": a file of that name already exists.");
  EXPECT_FALSE(fs::exists(this->dir.Path("elsewhere.bak")));
}

TYPED_TEST(FileServiceSuite, RemovesFiles) {
  const std::string path = this->dir.Path("tmp.d2i");
  test::WriteFile(path, {1});
  ASSERT_TRUE(this->files().Remove(path).has_value());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(this->files().Remove(path).has_value());
}

TEST(FaultyFileService, FailsExactlyTheArmedCallAndTouchesNothing) {
  test::TempDir dir;
  const std::string path = dir.Path("c.d2s");
  test::WriteFile(path, {1, 2, 3});
  SystemFileService real;
  FaultyFileService files(real, 2);
  EXPECT_TRUE(files.ReadAll(path).has_value());
  auto failed = files.ReplaceFile(path, {9});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "Cannot access \"" + path + "\": injected failure (call 2).");
  EXPECT_EQ(test::ReadFile(path), (Bytes{1, 2, 3}));
  EXPECT_TRUE(files.ReplaceFile(path, {9}).has_value());
  EXPECT_EQ(files.Log(), (std::vector<std::string>{"ReadAll " + path, "ReplaceFile " + path,
                                                   "ReplaceFile " + path}));
}

// The replace is only reported done once the file reads back as written.
TEST(FaultyFileService, AReplaceThatDoesNotReadBackIsAFailure) {
  test::TempDir dir;
  const std::string path = dir.Path("c.d2s");
  SystemFileService real;
  FaultyFileService files(real);
  files.FailAt(2);
  EXPECT_EQ(files.ReplaceAtomically(path, {1, 2, 3}).error().message,
            "\"" + path + "\" was replaced but cannot be read back to check it. Cannot access \"" +
                path + "\": injected failure (call 2).");
  files.CorruptAt(2);
  EXPECT_EQ(files.ReplaceAtomically(path, {1, 2, 3}).error().message,
            "\"" + path +
                "\" was replaced but does not read back as written (from byte 2 on); "
                "check the disk.");
  EXPECT_EQ(files.Log(), (std::vector<std::string>{"ReplaceFile " + path, "ReadAll " + path}));
  files.FailAt(0);
  EXPECT_TRUE(files.ReplaceAtomically(path, {1, 2, 3}).has_value());
}

}  // namespace
}  // namespace satchelry
