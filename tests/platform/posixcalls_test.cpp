#include "platform/posixcalls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "items/extraction.h"
#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

namespace fs = std::filesystem;

// Which system call fails, with EIO; the read-back is a read made after the rename.
enum class Failing {
  kWrite,
  kFileSync,
  kLink,
  kRename,
  kFolderSync,
  kReadBack,
  kLock,
  kAttribute,
  kMode
};

Failing g_failing;
bool g_renamed = false;

bool IsFolder(int fd) {
  struct stat st{};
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
    if ((g_failing == Failing::kFileSync && !folder) ||
        (g_failing == Failing::kFolderSync && folder)) {
      return Refuse();
    }
    return posix::System().fsync(fd);
  };
  calls.linkat = [](int a, const char* from, int b, const char* to, int flags) {
    return g_failing == Failing::kLink ? Refuse() : posix::System().linkat(a, from, b, to, flags);
  };
  calls.renameat = [](int a, const char* from, int b, const char* to) {
    if (g_failing == Failing::kRename) return Refuse();
    const int done = posix::System().renameat(a, from, b, to);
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
    return g_failing == Failing::kAttribute
               ? Refuse()
               : posix::System().fsetxattr(fd, name, value, size, flags);
  };
  calls.fchmod = [](int fd, mode_t mode) {
    return g_failing == Failing::kMode ? Refuse() : posix::System().fchmod(fd, mode);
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
  const std::string unconfirmed =
      "Your character was written, but the write could not be confirmed: \"" + path;
  const struct {
    const char* what;
    Failing call;
    bool replaced;
    std::string message;
  } cases[] = {
      {"write", Failing::kWrite, false,
       saveFails + "Cannot write \"" + path + "\": Input/output error."},
      {"fsync of the file", Failing::kFileSync, false,
       saveFails + "Cannot write \"" + path + "\": Input/output error."},
      {"naming the new file", Failing::kLink, false,
       saveFails + "Cannot write \"" + path + "\": Input/output error."},
      {"rename", Failing::kRename, false,
       saveFails + "Cannot write \"" + path + "\": Input/output error."},
      {"lock", Failing::kLock, false,
       saveFails + "Cannot lock \"" + path + "\": Input/output error."},
      {"the mode of the new file", Failing::kMode, false,
       saveFails + "Cannot keep the permissions of \"" + path +
           "\": the system would not set them; the file was left as it was."},
      {"fsync of the folder", Failing::kFolderSync, true,
       unconfirmed + "\" was replaced, but its folder could not be synced (Input/output error), so "
                     "the new file may not be on the disk yet. Open the character again to see "
                     "what it holds."},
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
    EXPECT_EQ(saved.error().code, c.replaced ? ErrorCode::kUnconfirmed : ErrorCode::kFileAccess)
        << c.what;
    EXPECT_EQ(test::ReadFile(path), c.replaced ? rebuilt->image : before) << c.what;
    EXPECT_EQ(table, opened) << c.what;  // the editor holds what it read, and refuses to write over
                                         // a file it is unsure of
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root()), fs::directory_iterator{}), 1)
        << c.what;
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
  EXPECT_EQ(written.error().message, "Cannot keep the extended attribute user.satchelry of \"" +
                                         path +
                                         "\": Input/output error; the file was left as it was.");
  EXPECT_EQ(test::ReadFile(path), (Bytes{1, 2, 3}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root()), fs::directory_iterator{}), 1);
}

// A hook a test runs inside one system call, once.
std::function<void()> g_hook;
void RunHookOnce() {
  if (g_hook) std::exchange(g_hook, {})();
}

// The temporary prefix of a write of the file named `leaf`: ".satchelry-", the 64-bit FNV-1a
// hash of the name in 16 hexadecimal digits, "-".
std::string TemporaryPrefix(const std::string& leaf) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : leaf) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(".satchelry-") + digits + "-";
}

std::size_t Entries(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

// A link re-pointed at another character between the lock and the write never sends the
// write there: the path is resolved once, and every step works in that one file's folder. A
// look-up of the link that fails is a failure, not "no link".
TEST_F(SystemCalls, ALinkRePointedMidwayNeverRedirectsTheWrite) {
  const std::string amazon = dir.Path("Amazon.d2s"), paladin = dir.Path("Paladin.d2s");
  const std::string current = dir.Path("cur.d2s");
  const Bytes a = test::MakeCharacter(30, 1, {test::MakeRecord({})});
  const Bytes p = test::MakeCharacter(40, 1, {test::MakeRecord({.filler = 3})});
  test::WriteFile(amazon, a);
  test::WriteFile(paladin, p);
  fs::create_symlink("Amazon.d2s", current);
  ItemTable table = OpenCharacter(files, current).value();
  const Bytes saved = RebuildCharacter(table)->image;
  // Re-pointed inside the lock's own call, after the path was resolved.
  g_hook = [&] {
    fs::remove(current);
    fs::create_symlink("Paladin.d2s", current);
  };
  posix::Calls calls = posix::System();
  calls.flock = [](int fd, int operation) {
    RunHookOnce();
    return posix::System().flock(fd, operation);
  };
  posix::InUse() = calls;
  const auto result = SaveCharacter(files, table);
  posix::InUse() = posix::System();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(test::ReadFile(amazon), saved);
  EXPECT_EQ(test::ReadFile(paladin), p);
  EXPECT_EQ(fs::read_symlink(current), "Paladin.d2s");

  calls = posix::System();
  calls.lstat = [](const char*, struct stat*) { return Refuse(); };
  posix::InUse() = calls;
  const auto failed = files.ReplaceAtomically(current, {1, 2, 3});
  posix::InUse() = posix::System();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "Cannot write \"" + current + "\": Input/output error.");
  EXPECT_TRUE(fs::is_symlink(current));
  EXPECT_EQ(test::ReadFile(paladin), p);
}

// Temporary names are drawn afresh and created without replacing: two writes at once never
// share one, a name of the pattern someone else holds neither blocks a save nor is deleted,
// and what a killed write of this file left is removed, unless a live writer holds it.
TEST_F(SystemCalls, TemporaryNamesNeverCollideAndOthersNamesAreLeftAlone) {
  const std::string hero = dir.Path("Hero.d2s"), other = dir.Path("Other.d2s");
  test::WriteFile(hero, {1});
  test::WriteFile(other, {2});
  SystemFileService second;
  Result<void> inner;
  g_hook = [&] { inner = second.ReplaceAtomically(other, {22, 22}); };
  posix::Calls calls = posix::System();
  calls.linkat = [](int a, const char* from, int b, const char* to, int flags) {
    RunHookOnce();  // the other write names its file while this one names its own
    return posix::System().linkat(a, from, b, to, flags);
  };
  posix::InUse() = calls;
  const auto outer = files.ReplaceAtomically(hero, {11, 11});
  posix::InUse() = posix::System();
  ASSERT_TRUE(outer.has_value()) << outer.error().message;
  ASSERT_TRUE(inner.has_value()) << inner.error().message;
  EXPECT_EQ(test::ReadFile(hero), (Bytes{11, 11}));
  EXPECT_EQ(test::ReadFile(other), (Bytes{22, 22}));
  EXPECT_EQ(Entries(dir.Root()), 2u);

  // Names of Hero.d2s's pattern: another user's file, a FIFO, a folder and a link (to a file
  // of this user's), a leftover of this user's that a live writer holds, and one nobody holds.
  const std::string prefix = dir.Path(TemporaryPrefix("Hero.d2s"));
  test::WriteFile(prefix + "another0user", {9});
  if (::chown((prefix + "another0user").c_str(), 12345, 12345) != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(::mkfifo((prefix + "fifo0000").c_str(), 0600), 0);
  fs::create_directory(prefix + "folder00");
  test::WriteFile(dir.Path("precious"), {7});
  fs::create_symlink(dir.Path("precious"), prefix + "link0000");
  test::WriteFile(prefix + "held0000", {8});
  test::LockHolder writer(prefix + "held0000");
  test::WriteFile(prefix + "killed00", {6});
  ItemTable table;
  {
    auto lock = files.Lock(hero);
    ASSERT_TRUE(lock.has_value());
    ASSERT_TRUE(files.ReplaceAtomically(hero, {33}).has_value());
  }
  writer.Release();
  EXPECT_EQ(test::ReadFile(hero), (Bytes{33}));
  for (const char* kept : {"another0user", "fifo0000", "folder00", "link0000", "held0000"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(prefix + kept))) << kept;
  }
  EXPECT_FALSE(fs::exists(prefix + "killed00"));
  EXPECT_EQ(test::ReadFile(dir.Path("precious")), (Bytes{7}));
}

// Where /proc is missing, an unnamed file cannot be named: a named temporary file takes its
// place, and nothing is left behind.
TEST_F(SystemCalls, WithoutProcANamedTemporaryFileIsWritten) {
  const std::string hero = dir.Path("Hero.d2s");
  test::WriteFile(hero, {1, 2});
  posix::Calls calls = posix::System();
  calls.linkat = [](int a, const char* from, int b, const char* to, int flags) {
    if (std::string(from).starts_with("/proc/")) {
      errno = ENOENT;
      return -1;
    }
    return posix::System().linkat(a, from, b, to, flags);
  };
  posix::InUse() = calls;
  const auto written = files.ReplaceAtomically(hero, {3, 4, 5});
  const auto created = files.CreateAtomically(dir.Path("new.d2i"), {6});
  posix::InUse() = posix::System();
  ASSERT_TRUE(written.has_value()) << written.error().message;
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_EQ(test::ReadFile(hero), (Bytes{3, 4, 5}));
  EXPECT_EQ(test::ReadFile(dir.Path("new.d2i")), (Bytes{6}));
  EXPECT_EQ(Entries(dir.Root()), 2u);
}

// A write the system reports whole but that reached the disk short is caught by the
// read-back: the file is shorter than what was written, which is a difference too.
TEST_F(SystemCalls, AShortWriteReportedWholeIsNotConfirmed) {
  const std::string hero = dir.Path("Hero.d2s");
  test::WriteFile(hero, {1, 2});
  posix::Calls calls = posix::System();
  calls.write = [](int fd, const void* b, std::size_t n) -> ssize_t {
    const ssize_t done = posix::System().write(fd, b, n > 10 ? n - 10 : n);
    return done < 0 ? done : static_cast<ssize_t>(n);
  };
  posix::InUse() = calls;
  const auto written = files.ReplaceAtomically(hero, Bytes(100, 7));
  posix::InUse() = posix::System();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().code, ErrorCode::kUnconfirmed);
  EXPECT_EQ(
      written.error().message,
      "\"" + hero +
          "\" was replaced but does not read back as written (from byte 90 on); check the disk.");
}

// Where unnamed files are missing, the temporary name is created without opening a file that
// is already there: one put at the drawn name first is never written into.
bool g_planted = false;
TEST_F(SystemCalls, ANamedTemporaryFileIsNeverOneThatWasThere) {
  const std::string hero = dir.Path("Hero.d2s");
  test::WriteFile(hero, {1, 2});
  g_planted = false;
  posix::Calls calls = posix::System();
  calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
#endif
    if (!g_planted && std::string(name).starts_with(".satchelry-")) {
      g_planted = true;
      const int fd = posix::System().openat(folder, name, O_WRONLY | O_CREAT | O_EXCL, 0600);
      const Bytes junk(64, 0xEE);
      if (fd < 0 || ::write(fd, junk.data(), junk.size()) != 64 || ::close(fd) != 0) return -1;
    }
    return posix::System().openat(folder, name, flags, mode);
  };
  posix::InUse() = calls;
  const auto written = files.ReplaceAtomically(hero, {3, 4, 5});
  posix::InUse() = posix::System();
  ASSERT_TRUE(g_planted);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(test::ReadFile(hero), (Bytes{3, 4, 5}));
}

// A creation killed between naming the new file and removing its temporary name leaves a
// second name of the new file, and one killed before it was linked (where the system has no
// unnamed files) its temporary name alone; the next write in that folder removes both, and
// leaves a temporary file a live writer holds locked.
TEST_F(SystemCalls, TheLeftoverOfAKilledCreationIsRemovedByTheNextWrite) {
  test::WriteFile(dir.Path("new.d2i"), {6});
  const std::string leftover = dir.Path(".satchelry-0123456789abcdef-abcdefghijkl");
  fs::create_hard_link(dir.Path("new.d2i"), leftover);
  const std::string half = dir.Path(".satchelry-0123456789abcdef-mnopqrstuvwx");
  test::WriteFile(half, {9});  // killed before its link: one name, nobody holds it
  const std::string writing = dir.Path(".satchelry-0123456789abcdef-yz0123456789");
  test::WriteFile(writing, {8});
  test::LockHolder writer(writing);  // another writer's file while it is written
  ASSERT_TRUE(files.CreateAtomically(dir.Path("other.d2i"), {7}).has_value());
  writer.Release();
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(half));
  EXPECT_EQ(test::ReadFile(writing), Bytes{8});
  EXPECT_EQ(test::ReadFile(dir.Path("new.d2i")), Bytes{6});
  EXPECT_EQ(test::ReadFile(dir.Path("other.d2i")), Bytes{7});
}

// A lock another program holds is waited for a bounded time, said at once and while it lasts,
// and may be cancelled; nothing is written either way.
TEST_F(SystemCalls, ALockThatNeverComesIsGivenUpWithAMessage) {
  const std::string hero = dir.Path("Hero.d2s");
  test::WriteFile(hero, {1});
  test::LockHolder holder(hero);
  int waits = 0, overs = 0;
  files.SetLockWait(
      std::chrono::milliseconds(300),
      {.waiting = [&](const std::string& path) { return ++waits > 0 && path == hero; },
       .over = [&] { ++overs; }});
  const auto start = std::chrono::steady_clock::now();
  auto lock = files.Lock(hero);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().message, "Cannot lock \"" + hero +
                                      "\": another program is writing it and "
                                      "did not finish within 0.3 seconds; nothing was written.");
  EXPECT_GE(waits, 2);
  EXPECT_EQ(overs, 1);
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(3));

  files.SetLockWait(std::chrono::seconds(60),
                    {.waiting = [](const std::string&) { return false; }, .over = {}});
  auto cancelled = files.Lock(hero);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().message,
            "Cannot lock \"" + hero +
                "\": another program is writing "
                "it, and the wait for it was cancelled; nothing was written.");
  holder.Release();
  EXPECT_EQ(test::ReadFile(hero), (Bytes{1}));
  EXPECT_TRUE(files.Lock(hero).has_value());
}

// A folder that cannot be opened (to sync it after the rename) is found before anything is
// written.
TEST_F(SystemCalls, AFolderThatCannotBeOpenedWritesNothing) {
  const std::string hero = dir.Path("Hero.d2s");
  test::WriteFile(hero, {1});
  posix::Calls calls = posix::System();
  calls.open = [](const char* path, int flags, mode_t mode) {
    if ((flags & O_DIRECTORY) != 0) {
      errno = EACCES;
      return -1;
    }
    return posix::System().open(path, flags, mode);
  };
  posix::InUse() = calls;
  const auto written = files.ReplaceAtomically(hero, {2});
  posix::InUse() = posix::System();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, "Cannot write \"" + hero + "\": its folder \"" +
                                         dir.Root().string() +
                                         "\" cannot be opened (Permission "
                                         "denied), so nothing was written.");
  EXPECT_EQ(test::ReadFile(hero), (Bytes{1}));
  EXPECT_EQ(Entries(dir.Root()), 1u);
}

// Of eight extractions at once to one new item file, exactly one writes it; the others are
// told it exists. The file holds the winner's item.
TEST_F(SystemCalls, OfParallelNewFilesOfOneNameExactlyOneIsWritten) {
  const std::string out = dir.Path("new.d2i");
  for (int round = 0; round < 20; ++round) {
    fs::remove(out);
    std::atomic<bool> go{false};
    std::atomic<int> made{0}, exists{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        SystemFileService own;
        while (!go) std::this_thread::yield();
        const auto r = own.CreateAtomically(out, Bytes(100, static_cast<std::uint8_t>(i)));
        if (r)
          ++made;
        else if (r.error().code == ErrorCode::kDestinationExists)
          ++exists;
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    ASSERT_EQ(made, 1) << round;
    ASSERT_EQ(exists, 7) << round;
    const Bytes content = test::ReadFile(out);
    ASSERT_EQ(content.size(), 100u);
    EXPECT_EQ(content, Bytes(100, content[0]));
    EXPECT_EQ(Entries(dir.Root()), 1u);
  }
}

}  // namespace
}  // namespace satchelry
