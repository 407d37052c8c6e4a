// The pages of a stash file: gold, names, a page added and a page removed, each written by
// building the file again, and refused by name where the kind or the value does not allow it.

#include "editing/stashpages.h"

#include <gtest/gtest.h>

#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"
#include "support/stashvectors.h"
#include "support/treevectors.h"

namespace satchelry {
namespace {

using test::Hex;
using test::Joined;

// An empty page of the remaster's shared stash of 99 with `gold`.
Bytes EmptyPage(std::uint32_t gold) { return test::SharedPage({}, 0, gold); }

const Bytes kChippedRuby = Hex("4a 4d 10 00 a0 00 65 00 00 7a 36 26 07 02");
// A PlugY page: "ST", its flags, its name, its list.
Bytes PlugyPage(std::optional<std::uint32_t> flags, const std::string& name, bool ruby) {
  Bytes page = {'S', 'T'};
  // Without flags the name follows "ST" directly, which is how these tests stand in for a file of
  // an older PlugY.
  if (flags) {
    // Lowest byte first: flags of 3 become 03 00 00 00.
    for (int i = 0; i < 4; ++i) page.push_back(static_cast<std::uint8_t>(*flags >> (8 * i)));
  }
  page.insert(page.end(), name.begin(), name.end());
  // The first 0 ends the name, so an empty name still takes one byte. After "JM" comes the item
  // count in two bytes, low byte first, which must agree with whether the ruby is appended below.
  page.insert(page.end(), {0, 'J', 'M', static_cast<std::uint8_t>(ruby ? 1 : 0), 0});
  if (ruby) page.insert(page.end(), kChippedRuby.begin(), kChippedRuby.end());
  return page;
}
// Six fixed bytes and a four-byte page count put the count at offset 6 and the first page at
// offset 10; the tests below rely on both. Only the low byte of the count is filled, so this
// serves up to 255 pages.
Bytes SharedPlugy(std::initializer_list<Bytes> pages) {
  Bytes file = Hex("53 53 53 00 30 31");
  file.insert(file.end(), {static_cast<std::uint8_t>(pages.size()), 0, 0, 0});
  for (const Bytes& p : pages) file.insert(file.end(), p.begin(), p.end());
  return file;
}

// A stash image on disk and the table read from it. `dir` is declared before `path` because `path`
// is built from it, and the file must be written before OpenCharacter reads it.
struct Opened {
  test::TempDir dir;
  SystemFileService files;
  std::string path;
  ItemTable table;
  explicit Opened(const Bytes& image) : path(dir.Path("stash")) {
    test::WriteFile(path, image);
    table = OpenCharacter(files, path).value();
  }
};

TEST(StashPages, GoldAndNamesAreWrittenWithinTheirBounds) {
  Opened shared(Joined({EmptyPage(0), EmptyPage(5)}));
  // Pages are indexed from 0 here but counted from 1 in messages, so index 1 is the second page
  // and index 2 below is the first one out of range.
  ASSERT_TRUE(SetPageGold(shared.files, shared.table, 1, kMostPageGold).has_value());
  EXPECT_EQ(test::ReadFile(shared.path), Joined({EmptyPage(0), EmptyPage(kMostPageGold)}));
  // Taken after the write that succeeds, so one comparison at the end shows that none of the three
  // refusals touched the file.
  const Bytes before = test::ReadFile(shared.path);
  EXPECT_EQ(SetPageGold(shared.files, shared.table, 0, kMostPageGold + 1).error().message,
            "2500001 gold is more than a page holds (0 to 2500000). Nothing was written.");
  EXPECT_EQ(SetPageGold(shared.files, shared.table, 2, 1).error().message,
            "\"" + shared.path + "\" has 2 pages: choose one from 1 to 2. Nothing was written.");
  EXPECT_EQ(SetPageName(shared.files, shared.table, 0, "Runes").error().message,
            "\"" + shared.path +
                "\" is the remaster's shared stash: only the pages of PlugY's stashes have names. "
                "Nothing was written.");
  EXPECT_EQ(test::ReadFile(shared.path), before);

  Opened plugy(SharedPlugy({PlugyPage(3, "Gems - Ruby", true)}));
  ASSERT_TRUE(SetPageName(plugy.files, plugy.table, 0, "Gems").has_value());
  EXPECT_EQ(test::ReadFile(plugy.path), SharedPlugy({PlugyPage(3, "Gems", true)}));
  // Header, "ST", flags, "Gems" with its zero, then "JM" and count: the ruby now starts at 25.
  // Under the 11-letter name it started at 32, so the open table must take the new offsets after a
  // write.
  EXPECT_EQ(plugy.table.rows[0].offset, 10u + 2 + 4 + 5 + 4);
  // The first name is one letter past the limit; the second is short enough but has bytes outside
  // ASCII.
  for (const std::string& name : {std::string(21, 'x'), std::string("caf\xc3\xa9")}) {
    EXPECT_EQ(
        SetPageName(plugy.files, plugy.table, 0, name).error().message,
        "A page's name holds at most 20 letters, digits, spaces and signs of plain ASCII; \"" +
            Printable(name) + "\" does not fit. Nothing was written.");
  }
  EXPECT_EQ(SetPageGold(plugy.files, plugy.table, 0, 1).error().message,
            "\"" + plugy.path +
                "\" is PlugY's shared stash: only the pages of the remaster's shared stash hold "
                "gold. Nothing was written.");
}

// A page added has the flags the file's pages have (the shared one's bit 0 in a shared
// stash), none in a file of an older PlugY; only an empty page is removed, and the items after
// it move up a page.
TEST(StashPages, PagesAreAddedAndEmptyOnesRemoved) {
  const struct {
    const char* name;
    Bytes file;
    Bytes added;
  } cases[] = {
      {"shared, with flags", SharedPlugy({PlugyPage(3, "", true)}), PlugyPage(1, "", false)},
      {"shared, no flags", SharedPlugy({PlugyPage(std::nullopt, "", true)}),
       PlugyPage(std::nullopt, "", false)},
  };
  for (const auto& c : cases) {
    Opened stash(c.file);
    ASSERT_TRUE(AppendPage(stash.files, stash.table).has_value()) << c.name;
    Bytes expected = c.file;
    // The low byte of the page count, going from 1 to 2.
    expected[6] = 2;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(test::ReadFile(stash.path), expected) << c.name;
  }
  // This header is 14 bytes long with its page count at offset 10, not 6 as in the shared stash.
  Bytes personal = Hex("43 53 54 4d 30 31 00 00 00 00 01 00 00 00");
  const Bytes page = PlugyPage(6, "", false);
  personal.insert(personal.end(), page.begin(), page.end());
  Opened hero(personal);
  ASSERT_TRUE(AppendPage(hero.files, hero.table).has_value());
  Bytes two = personal;
  two[10] = 2;
  // The existing page has flags 6, yet the added one gets a flags field of 0.
  const Bytes added = PlugyPage(0, "", false);
  two.insert(two.end(), added.begin(), added.end());
  EXPECT_EQ(test::ReadFile(hero.path), two);

  Opened stash(SharedPlugy({PlugyPage(3, "", false), PlugyPage(1, "", true)}));
  EXPECT_EQ(RemovePage(stash.files, stash.table, 1).error().message,
            "Page 2 holds Item 0 (Chipped Ruby): only an empty page is removed. Nothing was "
            "written.");
  ASSERT_TRUE(RemovePage(stash.files, stash.table, 0).has_value());
  EXPECT_EQ(test::ReadFile(stash.path), SharedPlugy({PlugyPage(1, "", true)}));
  // The ruby was on page index 1 until the empty page before it went.
  EXPECT_EQ(stash.table.rows[0].page, std::optional<std::size_t>(0));
  // The empty page took 11 bytes, so the ruby moves from offset 32 to 21; reading the file afresh
  // must agree with the table kept in memory.
  EXPECT_EQ(OpenCharacter(stash.files, stash.path)->rows[0].offset, stash.table.rows[0].offset);
  Opened shared(Joined({EmptyPage(0)}));
  EXPECT_EQ(AppendPage(shared.files, shared.table).error().message,
            "\"" + shared.path +
                "\" is the remaster's shared stash: only PlugY's stashes take a page added. "
                "Nothing was written.");
}

}  // namespace
}  // namespace satchelry
