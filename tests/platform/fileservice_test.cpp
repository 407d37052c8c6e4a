#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "platform/faultyfileservice.h"
#include "platform/systemfileservice.h"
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
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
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
            "Cannot open \"" + path + "\": it holds 67108865 bytes, more than the 64 MiB this "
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

// Every mode bit is kept, read-only ones and the set-ID and sticky bits too; as root, who
// can replace any file, the owner and group are kept as well.
TYPED_TEST(FileServiceSuite, ReplacingKeepsOwnerGroupAndEveryModeBit) {
  const bool root = geteuid() == 0;
  const mode_t modes[] = {0644, 0600, 0444, 0400, 0000, 04755, 02755, 01755, 07777};
  for (const mode_t mode : modes) {
    if (!root && (mode & 0200) == 0) continue;  // its owner made it read-only: refused below
    const std::string path = this->dir.Path("m" + std::to_string(mode) + ".d2s");
    test::WriteFile(path, {1, 2, 3});
    if (root) {
      ASSERT_EQ(chown(path.c_str(), 12345, 23456), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(this->files().ReplaceAtomically(path, {4, 5}).has_value()) << mode;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(st.st_uid, root ? 12345u : geteuid()) << mode;
    EXPECT_EQ(st.st_gid, root ? 23456u : getegid()) << mode;
    EXPECT_EQ(test::ReadFile(path), (Bytes{4, 5})) << mode;
  }
  if (!root) {
    const std::string locked = this->dir.Path("locked.d2s");
    test::WriteFile(locked, {1});
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    EXPECT_EQ(this->files().ReplaceAtomically(locked, {2}).error().message,
              "Cannot write \"" + locked + "\": Permission denied.");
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
  EXPECT_EQ(this->files().CopyNoOverwrite(from, this->dir.Path("link.bak")).error().message,
            "Cannot copy to \"" + this->dir.Path("link.bak") +
                "\": a file of that name already exists.");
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
            "\"" + path + "\" was replaced but does not read back as written (from byte 2 on); "
            "check the disk.");
  EXPECT_EQ(files.Log(), (std::vector<std::string>{"ReplaceFile " + path, "ReadAll " + path}));
  files.FailAt(0);
  EXPECT_TRUE(files.ReplaceAtomically(path, {1, 2, 3}).has_value());
}

}  // namespace
}  // namespace satchelry
