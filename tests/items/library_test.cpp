// A folder of item files read as a library: every file described once, in path order, through
// its folders; what does not read is listed apart, never failing the folder.

#include "items/library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "items/itemfile.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"
#include "support/treevectors.h"

namespace satchelry {
namespace {

using test::Hex;
using test::TreeVector;

// Builds a small tree with one file for each way a file can be treated, then compares the whole
// listing, so an extra, missing or repeated entry fails as well.
TEST(ItemLibrary, EveryItemFileOfTheFoldersIsDescribedAndTheRestListedApart) {
  test::TempDir dir;
  SystemFileService files;
  const std::string root = dir.Path("pack");
  std::filesystem::create_directories(root + "/Runes");
  std::filesystem::create_directories(root + "/Charms/Small");
  test::WriteFile(root + "/Runes/um.d2i", Hex(TreeVector("rune").forms.at(96)));
  test::WriteFile(root + "/Runes/gul.d2i", {});
  // The capital extension checks that files are picked without regard to its case.
  test::WriteFile(root + "/Charms/Small/ring.D2I", Hex(TreeVector("ring").forms.at(99)));
  test::WriteFile(root + "/walter.d2i", Hex(TreeVector("chain mail").forms.at(97)));
  Bytes dagger = test::MakeRecord({});
  dagger.push_back(0x00);  // the byte that followed it
  // This file carries a name of its own, so it is listed as "My dagger" with the type "Dagger";
  // the bare records hold none and are listed by what the item is.
  test::WriteFile(root + "/dagger.d2i", ItemFileImage(dagger, "My dagger").value());
  test::WriteFile(root + "/readme.txt", {'h', 'i'});
  // The target is relative to the link's own folder, so "up" leads back to Charms. Following it
  // would reach ring.D2I again and again.
  std::filesystem::create_directory_symlink("..", root + "/Charms/Small/up");  // a loop

  // The slash at the end must not survive into the folder or double up in the paths below.
  auto library = OpenItemLibrary(files, root + "/");
  ASSERT_TRUE(library.has_value()) << library.error().message;
  EXPECT_EQ(library->folder, root);
  // Order goes by byte value, capitals before small letters: Charms, Runes, dagger, walter.
  const struct {
    std::string folder, file, name, rarity, type;
    ItemSize size;
    std::string readAs;
  } expected[] = {
      {"Charms/Small", "ring.D2I", "Ring", "Magic (bleue)", "Ring", {1, 1}, "remaster 1.4+"},
      {"Runes", "um.d2i", "Um Rune", "", "Um Rune", {1, 1}, "1.10-1.14d, 1.09, 1.07-1.08"},
      {"", "dagger.d2i", "My dagger", "Normal", "Dagger", {2, 1}, "1.00-1.06"},
      {"",
       "walter.d2i",
       "Chain Mail",
       "Unique item (gold)",
       "Chain Mail",
       {3, 2},
       "remaster 1.0-1.1"},
  };
  // Stops here on a wrong count, since the loop indexes both lists together.
  ASSERT_EQ(library->items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const LibraryItem& item = library->items[i];
    const auto& e = expected[i];
    EXPECT_EQ(item.folder, e.folder) << i;
    EXPECT_EQ(item.file, e.file) << i;
    EXPECT_EQ(item.path, root + "/" + (e.folder.empty() ? "" : e.folder + "/") + e.file) << i;
    EXPECT_EQ(item.name, e.name) << i;
    EXPECT_EQ(item.rarity, e.rarity) << i;
    EXPECT_EQ(item.type, e.type) << i;
    EXPECT_TRUE(item.sizeKnown) << i;
    EXPECT_EQ(item.size, e.size) << i;
    EXPECT_EQ(item.readAs, e.readAs) << i;
  }
  // Only the empty file is reported; readme.txt appears in neither list, as it is no item file by
  // its extension.
  ASSERT_EQ(library->unread.size(), 1u);
  EXPECT_EQ(library->unread[0].path, root + "/Runes/gul.d2i");
  EXPECT_EQ(library->unread[0].why,
            "\"" + root + "/Runes/gul.d2i\" is empty: it holds no item record.");

  // A folder that does not exist fails the whole call, unlike a file that does not read.
  EXPECT_FALSE(OpenItemLibrary(files, dir.Path("none")).has_value());
}

TEST(ItemLibrary, ASearchFindsEveryWordInAnyField) {
  LibraryItem item;
  item.path = "/p/Rings/ring.d2i";
  item.name = "Nagelring";
  item.rarity = "Magic (bleue)";
  item.type = "Ring";
  item.readAs = "remaster 1.4+";
  // Each word must be found, but in whichever field: "magic 1x1" joins the rarity with the size
  // the item has by default, while "magic unique" fails on its second word. An empty search has no
  // words and so matches.
  const struct {
    std::string search;
    bool found;
  } cases[] = {
      {"", true},         {"NAGEL", true}, {"magic 1x1", true},     {"rings/", true},
      {"remaster", true}, {"1.10", false}, {"magic unique", false}, {"  ring  ", true},
  };
  for (const auto& c : cases) EXPECT_EQ(LibraryItemMatches(item, c.search), c.found) << c.search;
}

}  // namespace
}  // namespace satchelry
