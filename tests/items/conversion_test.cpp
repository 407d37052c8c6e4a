// Items of one version added to saves of another: the bare item files every editor writes,
// converted into the save's version with fresh item ids, placed and saved; what cannot be
// converted adds nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/adding.h"
#include "model/itemtree.h"
#include "model/opencharacter.h"
#include "model/savedocument.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "support/fixtures.h"
#include "support/latervectors.h"
#include "support/treevectors.h"

namespace satchelry {
namespace {

using test::Hex;
using test::TreeVector;

class Conversion : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;
  const std::string itemFile = dir.Path("pack.d2i");
  const std::string character = dir.Path("Hero.d2s");

  // Ids handed out in turn, the first ones first.
  static AddOptions Ids(std::vector<std::uint32_t> ids, AddOptions options = {}) {
    auto next = std::make_shared<std::size_t>(0);
    options.newId = [ids, next]() { return ids[(*next)++ % ids.size()]; };
    return options;
  }

  ItemTable OpenWith(const Bytes& save) {
    test::WriteFile(character, save);
    return OpenCharacter(files, character).value();
  }

  // Adds the item file at the Stash's first cell and saves, as the command line's add does.
  Result<AddedItem> AddAndSave(ItemTable& table, const AddOptions& options) {
    auto added = AddItemFromFile(files, table, itemFile, options);
    if (!added) return added;
    auto placed = PlaceAddedItem(files, table, itemFile, Placement::Grid(), Container::kStash,
                                 {0, 0}, ItemFileWrite::kLeave);
    if (!placed) return std::unexpected(placed.error());
    if (auto saved = SaveCharacter(files, table); !saved) return std::unexpected(saved.error());
    return added;
  }
};

// The tree as `version` writes it, with its item's id and its place in the Stash's first cell.
ItemGroup Expected(std::uint32_t version, std::uint32_t id) {
  const auto& forms = TreeVector("chain mail").forms;
  ItemGroup tree;
  if (forms.contains(version)) {
    tree = DecodeItemTree(Hex(forms.at(version)), version)->tree;
  } else {  // 92: as 96's converts into it, which the codec's own tests pin
    tree = ConvertItemTree(DecodeItemTree(Hex(forms.at(96)), 96)->tree, 96, version)->tree;
  }
  tree.item.id = id;
  tree.item.location = 0;
  tree.item.slot = 0;
  tree.item.column = 0;
  tree.item.row = 0;
  tree.item.panel = 5;
  return tree;
}

// The chain mail with its two skulls, in the item file of every encoding, goes into a save of
// every version from 92 to the remaster: converted field by field, its own id replaced by one
// no item of the save has, its place set, the count, the size and the checksum with it.
TEST_F(Conversion, AnItemFileOfEveryVersionGoesIntoASaveOfEveryVersion) {
  for (const std::uint32_t from : {96u, 97u, 98u, 99u}) {
    for (const std::uint32_t to : {92u, 96u, 97u, 98u, 99u}) {
      const std::string pair = std::to_string(from) + " -> " + std::to_string(to);
      test::WriteFile(itemFile, Hex(TreeVector("chain mail").forms.at(from)));
      ItemTable table = OpenWith(test::LaterGameSaveWith(to, 0, {}));
      const auto added = AddAndSave(table, Ids({4242}));
      ASSERT_TRUE(added.has_value()) << pair << ": " << added.error().message;
      EXPECT_EQ(added->fileVersion, from) << pair;
      EXPECT_EQ(added->converted, from != to) << pair;
      EXPECT_TRUE(added->newIds) << pair;
      const Bytes tree = EncodeItemTree(Expected(to, 4242), to).value();
      const Bytes written = test::ReadFile(character);
      EXPECT_EQ(written, test::LaterGameSaveWith(to, 1, {tree})) << pair;
      EXPECT_TRUE(DecodeSave(written).has_value()) << pair;
    }
  }
}

TEST_F(Conversion, WhatWasDoneToTheItemIsSaidInWords) {
  test::WriteFile(itemFile, Hex(TreeVector("chain mail").forms.at(96)));
  ItemTable table = OpenWith(test::LaterGameSaveWith(99, 0, {}));
  const auto added = AddItemFromFile(files, table, itemFile, Ids({7}));
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->notes,
            (std::vector<std::string>{"The item was converted from 1.10-1.14d to remaster 1.4+.",
                                      "It was given a new item id, unused in the character."}));
  // The records alone name nothing: the row shows its type, as the game's own rows do.
  EXPECT_EQ(TextsOf(table.rows[0]).base, "Chain Mail");
}

// A fresh id is none that an item of the character has, nor 0; the file's is kept when asked.
TEST_F(Conversion, AFreshIdIsNoneTheCharacterHolds) {
  const Bytes mail = Hex(TreeVector("chain mail").forms.at(96));
  const std::uint32_t own = DecodeItemTree(mail, 96)->tree.item.id;
  test::WriteFile(itemFile, mail);
  // The character already holds the chain mail, so its id, and one more item of id 9.
  ItemGroup nine = DecodeItemTree(mail, 96)->tree;
  nine.item.id = 9;
  nine.item.column = 3;
  const Bytes save = test::LaterGameSaveWith(96, 2, {mail, EncodeItemTree(nine, 96).value()});
  ItemTable table = OpenWith(save);
  ASSERT_TRUE(AddAndSave(table, Ids({own, 0, 9, 77})).has_value());
  const auto document = DecodeSave(test::ReadFile(character));
  ASSERT_TRUE(document.has_value());
  ASSERT_EQ(document->items.size(), 3u);
  EXPECT_EQ(document->items[2].item.id, 77u);

  ItemTable kept = OpenWith(save);
  ASSERT_TRUE(AddAndSave(kept, Ids({77}, {.keepId = true})).has_value());
  EXPECT_EQ(DecodeSave(test::ReadFile(character))->items[2].item.id, own);
}

// What the save's version cannot hold adds nothing and writes nothing; realm data alone is
// told apart, and without it the item goes.
TEST_F(Conversion, WhatCannotBeConvertedAddsNothing) {
  const Bytes empty99 = test::LaterGameSaveWith(99, 0, {});
  ItemGroup ring = DecodeItemTree(Hex(TreeVector("ring").forms.at(99)), 99)->tree;
  ring.item.properties[0].values[0].stored = 125;  // poison resist -75
  test::WriteFile(itemFile, EncodeItemTree(ring, 99).value());
  ItemTable table = OpenWith(test::LaterGameSaveWith(96, 0, {}));
  const ItemTable before = table;
  auto refused = AddItemFromFile(files, table, itemFile);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, ErrorCode::kRefused);
  EXPECT_EQ(refused.error().message,
            "\"" + itemFile + "\" holds an item of remaster 1.4+ that cannot go into \"" +
                character +
                "\": Ring: poisonresist (stat 45) -75 does not fit a save of 1.10-1.14d, which "
                "stores -50 to 205: not added.");
  EXPECT_EQ(table, before);

  ItemGroup realm = DecodeItemTree(Hex(TreeVector("ring").forms.at(96)), 96)->tree;
  realm.item.realm = RawBits{96, Bytes(12, 0x5A)};
  test::WriteFile(itemFile, EncodeItemTree(realm, 96).value());
  ItemTable remaster = OpenWith(empty99);
  refused = AddItemFromFile(files, remaster, itemFile);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, ErrorCode::kRealmData);
  EXPECT_EQ(refused.error().message,
            "\"" + itemFile + "\" holds an item of 1.10-1.14d that cannot go into \"" + character +
                "\": Ring: its realm data (96 bits) has no known counterpart in a save of "
                "remaster 1.4+, which stores 128 bits. Without its realm data it can: nothing was "
                "added.");
  EXPECT_EQ(test::ReadFile(character), empty99);
  const auto dropped = AddAndSave(remaster, Ids({5}, {.dropRealmData = true}));
  ASSERT_TRUE(dropped.has_value()) << dropped.error().message;
  EXPECT_TRUE(dropped->realmDropped);
  const auto document = DecodeSave(test::ReadFile(character));
  ASSERT_TRUE(document.has_value());
  EXPECT_FALSE(document->items[0].item.realm.has_value());
}

// The add window's OK writes the place into the item file's own record, in the file's own
// version, its id and every other bit as they were; the row's record is the save's.
TEST_F(Conversion, OkWritesThePlaceIntoTheFilesOwnRecord) {
  const Bytes mail = Hex(TreeVector("chain mail").forms.at(96));
  test::WriteFile(itemFile, mail);
  ItemTable table = OpenWith(test::LaterGameSaveWith(99, 0, {}));
  ASSERT_TRUE(AddItemFromFile(files, table, itemFile, Ids({31})).has_value());
  ASSERT_TRUE(PlaceAddedItem(files, table, itemFile, Placement::Grid(), Container::kInventory,
                             {1, 2}, ItemFileWrite::kWrite)
                  .has_value());
  ItemGroup placed = DecodeItemTree(mail, 96)->tree;
  placed.item.location = 0;
  placed.item.slot = 0;
  placed.item.column = 2;
  placed.item.row = 1;
  placed.item.panel = 1;
  EXPECT_EQ(test::ReadFile(itemFile), EncodeItemTree(placed, 96).value());
  const auto row = DecodeLaterItem(table.rows[0].record, 99);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->item.id, 31u);
  EXPECT_EQ(row->item.column, 2u);
}

}  // namespace
}  // namespace satchelry
