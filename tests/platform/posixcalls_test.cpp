#include "platform/posixcalls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>

#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

namespace fs = std::filesystem;

// Which system call fails, with EIO; the read-back is a read made after the rename.
enum class Failing { kWrite, kFileSync, kLink, kRename, kFolderSync, kReadBack, kLock, kAttribute };

Failing g_failing;
bool g_renamed = false;

bool IsFolder(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int Refuse() {
  errno = EIO;
  return -1;
}

posix::Calls FailingCalls(Failing which) {
  g_failing = which;
  g_renamed = false;
  posix::Calls calls = posix::System();
  calls.write = [](int fd, const void* b, std::size_t n) -> ssize_t {
    return g_failing == Failing::kWrite ? Refuse() : posix::System().write(fd, b, n);
  };
  calls.fsync = [](int fd) {
    const bool folder = IsFolder(fd);
    if ((g_failing == Failing::kFileSync && !folder) || (g_failing == Failing::kFolderSync && folder)) {
      return Refuse();
    }
    return posix::System().fsync(fd);
  };
  calls.linkat = [](int a, const char* from, int b, const char* to, int flags) {
    return g_failing == Failing::kLink ? Refuse() : posix::System().linkat(a, from, b, to, flags);
  };
  calls.rename = [](const char* from, const char* to) {
    if (g_failing == Failing::kRename) return Refuse();
    const int done = posix::System().rename(from, to);
    g_renamed = done == 0;
    return done;
  };
  calls.read = [](int fd, void* b, std::size_t n) -> ssize_t {
    return g_failing == Failing::kReadBack && g_renamed ? Refuse() : posix::System().read(fd, b, n);
  };
  calls.flock = [](int fd, int operation) {
    return g_failing == Failing::kLock ? Refuse() : posix::System().flock(fd, operation);
  };
  calls.fsetxattr = [](int fd, const char* name, const void* value, std::size_t size, int flags) {
    return g_failing == Failing::kAttribute ? Refuse()
                                            : posix::System().fsetxattr(fd, name, value, size, flags);
  };
  return calls;
}

class SystemCalls : public ::testing::Test {
 protected:
  void TearDown() override { posix::InUse() = posix::System(); }
  test::TempDir dir;
  SystemFileService files;
};

// Each call of a save failed for real, in turn. Before the rename the file is as it was;
// after it the new file is in place and the message and code say so. No temporary file is
// ever left, and the message names the cause.
TEST_F(SystemCalls, EveryCallOfAReplaceFailedInTurn) {
  const std::string path = dir.Path("Hero.d2s");
  const Bytes before = test::MakeCharacter(30, 1, {test::MakeRecord({})});
  const std::string saveFails = "Your character was not saved. ";
  const std::string unconfirmed = "Your character was written, but the write could not be confirmed: \"" + path;
  const struct {
    const char* what;
    Failing call;
    bool replaced;
    std::string message;
  } cases[] = {
      {"write", Failing::kWrite, false, saveFails + "Cannot write \"" + path + "\": Input/output error."},
      {"fsync of the file", Failing::kFileSync, false, saveFails + "Cannot write \"" + path + "\": Input/output error."},
      {"naming the new file", Failing::kLink, false, saveFails + "Cannot write \"" + path + "\": Input/output error."},
      {"rename", Failing::kRename, false, saveFails + "Cannot write \"" + path + "\": Input/output error."},
      {"lock", Failing::kLock, false, saveFails + "Cannot lock \"" + path + "\": Input/output error."},
      {"fsync of the folder", Failing::kFolderSync, true,
       unconfirmed + "\" was replaced, but its folder could not be synced (Input/output error), so "
       "the new file may not be on the disk yet. Open the character again to see what it holds."},
      {"read-back", Failing::kReadBack, true,
       unconfirmed + "\" was replaced but cannot be read back to check it. Cannot read \"" + path +
       "\": Input/output error. Open the character again to see what it holds."},
  };
  for (const auto& c : cases) {
    test::WriteFile(path, before);
    ItemTable table = OpenCharacter(files, path).value();
    const ItemTable opened = table;
    auto rebuilt = RebuildCharacter(table);
    ASSERT_TRUE(rebuilt.has_value());
    posix::InUse() = FailingCalls(c.call);
    auto saved = SaveCharacter(files, table);
    posix::InUse() = posix::System();
    ASSERT_FALSE(saved.has_value()) << c.what;
    EXPECT_EQ(saved.error().message, c.message) << c.what;
    EXPECT_EQ(saved.error().code, c.replaced ? ErrorCode::kUnconfirmed : ErrorCode::kFileAccess) << c.what;
    EXPECT_EQ(test::ReadFile(path), c.replaced ? rebuilt->image : before) << c.what;
    EXPECT_EQ(table, opened) << c.what;  // the editor holds what it read, and refuses to write over a file it is unsure of
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root()), fs::directory_iterator{}), 1) << c.what;
  }
}

// An extended attribute that cannot be given to the new file refuses the write.
TEST_F(SystemCalls, AnAttributeThatCannotBeKeptRefusesTheWrite) {
  const std::string path = dir.Path("Hero.d2s");
  test::WriteFile(path, {1, 2, 3});
  if (setxattr(path.c_str(), "user.satchelry", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "this file system holds no user attributes";
  }
  posix::InUse() = FailingCalls(Failing::kAttribute);
  auto written = files.ReplaceAtomically(path, {4});
  posix::InUse() = posix::System();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, "Cannot keep the extended attribute user.satchelry of \"" + path +
                                         "\": Input/output error; the file was left as it was.");
  EXPECT_EQ(test::ReadFile(path), (Bytes{1, 2, 3}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root()), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace satchelry
