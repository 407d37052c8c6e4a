// An item carried from one file to another in one step: the destination written first, then
// the source without it; a source that cannot be written gives the destination its bytes back.

#include "rebuild/give.h"

#include <gtest/gtest.h>

#include "model/latercodec.h"
#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"
#include "support/latervectors.h"
#include "support/stashvectors.h"
#include "support/treevectors.h"

namespace satchelry {
namespace {

using test::Hex;

// A page of the remaster's shared stash of 99 holding `records`, each an item of its own.
Bytes SharedPage(const std::vector<Bytes>& records) {
  return test::SharedPage(records, static_cast<std::uint16_t>(records.size()));
}
Bytes TwoPages(const std::vector<Bytes>& first, const std::vector<Bytes>& second) {
  return test::Joined({SharedPage(first), SharedPage(second)});
}

const Bytes kLem = Hex("10 00 a0 00 05 14 f4 30 df 01");  // the Stash, column 5, row 0

Bytes Placed(const Bytes& record, std::uint32_t version, std::uint8_t panel, unsigned column,
             unsigned row) {
  LaterItem item = DecodeLaterItem(record, version)->item;
  item.panel = panel;
  item.column = static_cast<std::uint8_t>(column);
  item.row = static_cast<std::uint8_t>(row);
  return EncodeLaterItem(item, version).value();
}

// A file service that fails every replace of one file.
class FailingReplace : public ForwardingFileService {
 public:
  FailingReplace(FileService& inner, std::string path)
      : ForwardingFileService(inner), path_(std::move(path)) {}
  Result<void> ReplaceFile(const std::string& path, const Bytes& data) override {
    if (path == path_) return Fail(ErrorCode::kFileAccess, "the disk is full");
    return ForwardingFileService::ReplaceFile(path, data);
  }
  Result<void> ReplaceFileAfter(const std::string& path, const Bytes& data,
                                const std::function<Result<void>()>& ready) override {
    if (path == path_) return Fail(ErrorCode::kFileAccess, "the disk is full");
    return ForwardingFileService::ReplaceFileAfter(path, data, ready);
  }

 private:
  std::string path_;
};

// From a stash to a character and back: the item leaves the one and lies in the other, at the
// first free place or the one given, on the page given.
TEST(Give, AnItemGoesBetweenAStashAndACharacter) {
  test::TempDir dir;
  SystemFileService files;
  const std::string stash = dir.Path("SharedStashSoftCoreV2.d2i"), hero = dir.Path("Hero.d2s");
  test::WriteFile(stash, TwoPages({kLem}, {}));
  test::WriteFile(hero, test::LaterGameSaveWith(99, 0, {}));
  auto given = GiveItem(files, stash, 0, hero, {});
  ASSERT_TRUE(given.has_value()) << given.error().message;
  EXPECT_FALSE(given->paged);
  EXPECT_EQ(given->container, Container::kInventory);
  EXPECT_EQ(given->cell, (Cell{0, 0}));
  EXPECT_EQ(test::ReadFile(stash), TwoPages({}, {}));
  const Bytes inInventory = Placed(kLem, 99, 1, 0, 0);
  EXPECT_EQ(test::ReadFile(hero), test::LaterGameSaveWith(99, 1, {inInventory}));

  GivePlace onPage2;
  onPage2.page = 1;
  onPage2.cell = Cell{9, 9};
  given = GiveItem(files, hero, 0, stash, onPage2);
  ASSERT_TRUE(given.has_value()) << given.error().message;
  EXPECT_TRUE(given->paged);
  EXPECT_EQ(given->page, 1u);
  EXPECT_EQ(test::ReadFile(stash), TwoPages({}, {Placed(kLem, 99, 5, 9, 9)}));
  EXPECT_EQ(test::ReadFile(hero), test::LaterGameSaveWith(99, 0, {}));
}

// What cannot be given is refused before either file is written; a source that cannot be
// written leaves both files as they were.
TEST(Give, ARefusedOrFailedGiveLeavesBothFiles) {
  test::TempDir dir;
  SystemFileService files;
  const std::string stash = dir.Path("SharedStashSoftCoreV2.d2i"), hero = dir.Path("Hero.d2s"),
                    warlock = dir.Path("Warlock.d2s");
  const Bytes stashBytes = TwoPages({kLem}, {});
  const Bytes heroBytes = test::LaterGameSaveWith(99, 0, {});
  const Bytes warlockBytes = test::Save105(3, 1, {test::Record105("runes")});
  test::WriteFile(stash, stashBytes);
  test::WriteFile(hero, heroBytes);
  test::WriteFile(warlock, warlockBytes);
  EXPECT_EQ(GiveItem(files, stash, 0, stash, {}).error().message,
            "\"" + stash + "\" and \"" + stash +
                "\" are the same file: move the item within it instead. Nothing was written.");
  EXPECT_EQ(GiveItem(files, warlock, 0, hero, {}).error().message,
            "\"" + warlock +
                ", item 0\" holds an item of Reign of the Warlock that cannot go into "
                "\"" +
                hero +
                "\": Ort Rune: its stack count 35 has no place in a save of remaster "
                "1.4+, which keeps no stack of the materials tab: not added.");
  FailingReplace failing(files, stash);
  const auto failed = GiveItem(failing, stash, 0, hero, {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "The item was not given: \"" + stash +
                                        "\" could not be written (Your character was "
                                        "not saved. the disk is full) and still holds it; \"" +
                                        hero + "\" has its bytes back.");
  EXPECT_EQ(test::ReadFile(stash), stashBytes);
  EXPECT_EQ(test::ReadFile(hero), heroBytes);
  EXPECT_EQ(test::ReadFile(warlock), warlockBytes);
}

}  // namespace
}  // namespace satchelry
