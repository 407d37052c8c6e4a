#include <gtest/gtest.h>

#include <filesystem>

#include "platform/faultyfileservice.h"
#include "platform/qtfileservice.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

namespace fs = std::filesystem;

// The same suite runs against the real service and against the fault-injecting wrapper with
// no fault armed: the wrapper must pass every call through unchanged.
struct RealFiles {
  QtFileService files;
  FileService& Service() { return files; }
};
struct WrappedFiles {
  QtFileService real;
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

TYPED_TEST(FileServiceSuite, ReadsWholeFilesAndRanges) {
  const std::string path = this->dir.Path("a.bin");
  const Bytes content = {0x4A, 0x0A, 0x0D, 0x1A, 0x00, 0xFF};
  test::WriteFile(path, content);
  EXPECT_EQ(this->files().ReadAll(path).value(), content);
  EXPECT_EQ(this->files().ReadRange(path, 1, 3).value(), (Bytes{0x0A, 0x0D, 0x1A}));
  EXPECT_EQ(this->files().ReadRange(path, 4, 10).value(), (Bytes{0x00, 0xFF}));
  EXPECT_EQ(this->files().ReadRange(path, 6, 2).value(), Bytes{});
  EXPECT_EQ(this->files().Length(path).value(), 6u);
  EXPECT_FALSE(this->files().ReadAll(this->dir.Path("none")).has_value());
  EXPECT_FALSE(this->files().Length(this->dir.Path("none")).has_value());
}

TYPED_TEST(FileServiceSuite, WritesInPlaceOnlyIntoExistingFiles) {
  const std::string path = this->dir.Path("a.bin");
  test::WriteFile(path, {1, 2, 3, 4});
  ASSERT_TRUE(this->files().WriteAt(path, 1, {0x0A, 0x0D}).has_value());
  EXPECT_EQ(test::ReadFile(path), (Bytes{1, 0x0A, 0x0D, 4}));
  ASSERT_TRUE(this->files().WriteAt(path, 3, {9, 9}).has_value());
  EXPECT_EQ(test::ReadFile(path), (Bytes{1, 0x0A, 0x0D, 9, 9}));

  const std::string missing = this->dir.Path("missing.bin");
  auto refused = this->files().WriteAt(missing, 0, {1});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "Cannot open for writing \"" + missing + "\": No such file or directory.");
  EXPECT_FALSE(fs::exists(missing));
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

  auto noFolder = this->files().ReplaceAtomically(this->dir.Path("no/such/x.d2i"), {1});
  EXPECT_FALSE(noFolder.has_value());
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
  QtFileService real;
  FaultyFileService files(real, 2);
  EXPECT_TRUE(files.ReadAll(path).has_value());
  auto failed = files.WriteAt(path, 0, {9});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "Cannot access \"" + path + "\": injected failure (call 2).");
  EXPECT_EQ(test::ReadFile(path), (Bytes{1, 2, 3}));
  EXPECT_TRUE(files.WriteAt(path, 0, {9}).has_value());
  EXPECT_EQ(files.Log(), (std::vector<std::string>{"ReadAll " + path, "WriteAt " + path,
                                                   "WriteAt " + path}));
}

}  // namespace
}  // namespace satchelry
