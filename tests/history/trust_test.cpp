// The history is a second way into every file this program writes, so it is trusted only when
// it is the user's own: a folder another user owns or may change, or a link in its place, is
// refused before anything is read or written; nothing in it is written through a link; the
// folders it makes are the user's alone whatever the umask; and with no home to keep it in,
// no history is made anywhere else.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "history/history.h"
#include "history/historyfileservice.h"
#include "platform/posixcalls.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

namespace fs = std::filesystem;

std::size_t EntriesIn(const std::string& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

class HistoryTrust : public ::testing::Test {
 protected:
  void TearDown() override { posix::InUse() = posix::System(); }
  test::TempDir dir;
  SystemFileService system;
  const std::string root = dir.Path("state/history");
  History history{system, {.folder = root}};
  HistoryFileService files{system, history};
  const std::string path = dir.Path("Hero.d2s");
  const Bytes original{1, 2, 3};
  std::string FileFolder() { return root + "/" + test::HistoryKey(path); }
};

// Each planted folder, in the place of the history's root or of the file's own folder in it.
TEST_F(HistoryTrust, AFolderThatIsNotTheUsersOwnIsRefusedAndNothingIsWritten) {
  const bool root_user = ::geteuid() == 0;
  if (!root_user) {
    std::cout << "[ NOTE     ] another user's folders are planted only when the tests run as root; "
                 "the other cases run\n";
  }
  const std::string elsewhere = dir.Path("elsewhere");
  enum class Plant { kOtherUser, kWritableByAll, kLink };
  const struct {
    const char* what;
    bool fileFolder;  // the file's folder inside the root, or the root itself
    Plant plant;
    std::string problem, fix;
  } cases[] = {
      {"another user's root", false, Plant::kOtherUser, "belongs to another user (uid 1000)",
       "Fix its owner"},
      {"a root anyone may change", false, Plant::kWritableByAll,
       "can be changed by other users (mode 0777)", "Make it its owner's alone (chmod go-w)"},
      {"a link in the root's place", false, Plant::kLink, "is a link, not a folder",
       "Put a folder of your own in its place"},
      {"another user's file folder", true, Plant::kOtherUser, "belongs to another user (uid 1000)",
       "Fix its owner"},
      {"a file folder anyone may change", true, Plant::kWritableByAll,
       "can be changed by other users (mode 0777)", "Make it its owner's alone (chmod go-w)"},
      {"a link in the file folder's place", true, Plant::kLink, "is a link, not a folder",
       "Put a folder of your own in its place"},
  };
  for (const auto& c : cases) {
    if (c.plant == Plant::kOtherUser && !root_user) continue;
    fs::remove_all(dir.Path("state"));
    fs::remove_all(elsewhere);
    test::WriteFile(path, original);
    fs::create_directories(elsewhere);
    if (c.fileFolder) {
      fs::create_directories(root);
      fs::permissions(root, fs::perms::owner_all);
    } else {
      fs::create_directories(dir.Path("state"));
    }
    const std::string planted = c.fileFolder ? FileFolder() : root;
    if (c.plant == Plant::kLink) {
      fs::create_directory_symlink(elsewhere, planted);
    } else {
      fs::create_directory(planted);
      ASSERT_EQ(::chmod(planted.c_str(), c.plant == Plant::kWritableByAll ? 0777 : 0755), 0);
      if (c.plant == Plant::kOtherUser) {
        ASSERT_EQ(::chown(planted.c_str(), 1000, 1000), 0);
      }
    }
    const std::string said =
        "The history folder \"" + planted + "\" " + c.problem + "; nothing was ";

    const auto written = files.ReplaceAtomically(path, Bytes{9, 9});
    ASSERT_FALSE(written.has_value()) << c.what;
    EXPECT_EQ(written.error().message, said + "written. " + c.fix + " or turn the history off.")
        << c.what;
    EXPECT_EQ(test::ReadFile(path), original) << c.what;
    EXPECT_EQ(history.Undo(path).error().message, said + "undone. " + c.fix + ".") << c.what;
    EXPECT_EQ(history.Redo(path).error().message, said + "redone. " + c.fix + ".") << c.what;
    EXPECT_EQ(history.Versions(path).error().message, said + "read. " + c.fix + ".") << c.what;
    EXPECT_EQ(test::ReadFile(path), original) << c.what;
    // Nothing was put into the planted folder, nor where its link leads.
    EXPECT_EQ(EntriesIn(elsewhere), 0u) << c.what;
    if (c.plant != Plant::kLink) {
      EXPECT_EQ(EntriesIn(planted), 0u) << c.what;
    }
  }
}

// Links planted in the file's own folder, at the entries undo and redo write and at a version,
// lead nowhere: the entries are replaced, never written through, and a version that is a
// link is named as no file of the user's.
TEST_F(HistoryTrust, NoEntryIsWrittenThroughALink) {
  test::WriteFile(path, original);
  ASSERT_TRUE(files.ReplaceAtomically(path, Bytes{4, 5}).has_value());
  const std::string victim = dir.Path("victim"), other = dir.Path("other victim");
  test::WriteFile(victim, Bytes{'v'});
  test::WriteFile(other, Bytes{'o'});
  fs::create_symlink(victim, FileFolder() + "/000001.after");
  fs::create_symlink(other, FileFolder() + "/redo");

  ASSERT_TRUE(history.Undo(path).has_value());
  EXPECT_EQ(test::ReadFile(path), original);
  ASSERT_TRUE(history.Redo(path).has_value());
  EXPECT_EQ(test::ReadFile(path), (Bytes{4, 5}));
  EXPECT_EQ(test::ReadFile(victim), Bytes{'v'});
  EXPECT_EQ(test::ReadFile(other), Bytes{'o'});
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(FileFolder() + "/000001.after")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(FileFolder() + "/redo")));

  // A newer "version" that is a link to bytes of someone's choosing.
  fs::create_symlink(victim, FileFolder() + "/000002.version");
  const auto versions = history.Versions(path).value();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(VersionState(versions[0]), "damaged (it is no file of yours)");
  EXPECT_EQ(VersionState(versions[1]), "done");
  EXPECT_EQ(
      history.Undo(path).error().message,
      "Version 2 of \"" + path + "\" is damaged (it is no file of yours); nothing was undone.");
  EXPECT_EQ(test::ReadFile(path), (Bytes{4, 5}));
}

TEST_F(HistoryTrust, TheFoldersItMakesAreTheUsersAloneWhateverTheUmask) {
  test::WriteFile(path, original);
  const mode_t mask = ::umask(0);
  const auto written = files.ReplaceAtomically(path, Bytes{7});
  ::umask(mask);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  for (const std::string& folder : {dir.Path("state"), root, FileFolder()}) {
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
}

TEST_F(HistoryTrust, WithoutAnAbsoluteHomeNoHistoryIsMadeAndNothingIsWritten) {
  EXPECT_EQ(DefaultHistoryFolder(nullptr, nullptr), "");
  EXPECT_EQ(DefaultHistoryFolder(nullptr, "relative/home"), "");
  EXPECT_EQ(DefaultHistoryFolder("state", ""), "");
  EXPECT_EQ(DefaultHistoryFolder(nullptr, "/"), "/.local/state/satchelry/history");
  test::WriteFile(path, original);
  History homeless(system, {.folder = DefaultHistoryFolder(nullptr, nullptr)});
  HistoryFileService through(system, homeless);
  const auto refused = through.ReplaceAtomically(path, Bytes{7});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "The history has no folder: neither XDG_STATE_HOME nor HOME is an absolute "
            "path; nothing was written. Set HOME, or turn the history off.");
  EXPECT_EQ(test::ReadFile(path), original);
  homeless.SetEnabled(false);
  EXPECT_TRUE(through.ReplaceAtomically(path, Bytes{7}).has_value());
}

// A look at the file that fails is an error: the write is refused, never taken for a new file
// that keeps no version.
TEST_F(HistoryTrust, ALookThatFailsRefusesTheWrite) {
  test::WriteFile(path, original);
  posix::InUse().lstat = [](const char*, struct stat*) {
    errno = EIO;
    return -1;
  };
  const auto refused = files.ReplaceAtomically(path, Bytes{7});
  posix::InUse() = posix::System();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "Cannot look at \"" + path + "\": Input/output error.");
  EXPECT_EQ(test::ReadFile(path), original);
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace satchelry
