/*
 * Checks how an item file becomes a row in an open character's table, how that row gets its place,
 * and how it reaches the character file. There are two ways in. AddItemFromFile makes the row,
 * PlaceAddedItem then writes the chosen place into the item file, and SaveCharacter writes the
 * character, in that order; AddItemToCharacter does it in one call and leaves the item file as it
 * was. Refusals are checked by their exact message and by comparing the files or the table with a
 * copy taken before.
 */
#include "items/adding.h"

#include <gtest/gtest.h>

#include "commands/commands.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "support/faultyfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"

namespace satchelry {
namespace {

// GoogleTest builds a new fixture for each test, so files written by one test are not there for
// the next. Within a test, names in the folder are shared, and writing one again replaces it.
class Adding : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;

  // Wraps one record and a name into an item file and returns its path. The zero byte goes after
  // the record and is no part of it: the row read back from such a file holds the record without
  // it.
  std::string ItemFile(const std::string& name, const test::RecordValues& fields,
                       const std::string& itemName) {
    Bytes source = test::MakeRecord(fields);
    source.push_back(0x00);
    const std::string path = dir.Path(name);
    test::WriteFile(path, ItemFileImage(source, itemName).value());
    return path;
  }
  // Writes c.d2s with the given number of records and opens it. The filler differs from record to
  // record, so a row that was moved or mixed up would compare unequal. A second call overwrites
  // the same file.
  ItemTable Open(std::uint8_t count) {
    std::vector<Bytes> records;
    for (std::uint8_t i = 0; i < count; ++i) records.push_back(test::MakeRecord({.filler = i}));
    test::WriteFile(dir.Path("c.d2s"), test::MakeCharacter(10, count, records));
    return OpenCharacter(files, dir.Path("c.d2s")).value();
  }
};

TEST_F(Adding, TheNewRowTakesItsTextsFromTheFileAndTheNextId) {
  ItemTable table = Open(5);
  // The name is 30 characters long and must come back whole. The type would give the name Hand
  // Axe, but the row shows the name held in the file. Both durabilities are zero, which the row
  // shows as Indest.
  const std::string a = ItemFile("a.d2i",
                                 {.location = 0x03,
                                  .typeWord = 0x0000,
                                  .quality = 5,
                                  .currentDurability = 0,
                                  .maxDurability = 0},
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
  auto added = AddItemFromFile(files, table, a);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->outline, (ItemSize{3, 1}));  // "Hand Axe :3x1": 87 x 29 pixels
  EXPECT_TRUE(added->sizeKnown);
  EXPECT_EQ(test::Texts(table.rows.back()),
            (std::vector<std::string>{"6", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "Set Item (green)",
                                      "Body", "Indest.", "Indest.", a, ""}));
  // The character's own rows count from 0, but an added row takes the count plus one: with 5 items
  // the new ID is 6, so 5 is skipped, and the count becomes 6. The next row then gets 7.
  EXPECT_EQ(table.state.itemCount, 6);
  // The type number sits above the low four bits of the type word, so 0x1690 is type 361. An item
  // whose size is not known is still added, with sizeKnown false to tell the caller that one cell
  // is only a fallback.
  const std::string b = ItemFile("b.d2i", {.typeWord = 0x1690}, "Odd");
  added = AddItemFromFile(files, table, b);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(TextsOf(table.rows.back()).id, "7");
  EXPECT_EQ(TextsOf(table.rows.back()).base, "Odd");
  EXPECT_EQ(added->outline, (ItemSize{1, 1}));  // no entry for its type: one cell
  EXPECT_FALSE(added->sizeKnown);
  EXPECT_EQ(table.state.itemCount, 7);

  // Before any character is open the row gets ID 1.
  ItemTable none;
  ASSERT_TRUE(AddItemFromFile(files, none, a).has_value());
  EXPECT_EQ(TextsOf(none.rows.back()).id, "1");
  EXPECT_EQ(none.state.itemCount, 1);
}

TEST_F(Adding, AFileThatCannotBeAnItemAddsNothing) {
  ItemTable table = Open(2);
  // A full copy, so the comparison in the loop covers the rows and the state together: a refused
  // file must not leave a row behind or raise the count.
  const ItemTable before = table;
  Bytes source = test::MakeRecord({});
  source.push_back(0x00);
  Bytes thirty = *ItemFileImage(source, "");
  // A well-formed image cut short, so its length is the only thing wrong with it. The character
  // file serves as the third case: 14 bytes of header and two records of 27 make the 68 bytes its
  // message names.
  thirty.resize(30);
  test::WriteFile(dir.Path("thirty.d2i"), thirty);
  const struct {
    std::string path, message;
  } cases[] = {
      {dir.Path("none.d2i"),
       "Cannot open \"" + dir.Path("none.d2i") + "\": No such file or directory."},
      {dir.Path("thirty.d2i"),
       "\"" + dir.Path("thirty.d2i") +
           "\" is not an item file: it holds 30 bytes, too few for an item name."},
      {dir.Path("c.d2s"),
       "\"" + dir.Path("c.d2s") +
           "\" is not an item file this editor reads: its 68 bytes read to their end as no item "
           "record of remaster 1.4+, remaster 1.2-1.3, remaster 1.0-1.1, Reign of the Warlock with "
           "the items in its "
           "sockets, and it does not begin with the \"JM\" of an item record of 1.00 to "
           "1.14d."},
  };
  for (const auto& c : cases) {
    auto r = AddItemFromFile(files, table, c.path);
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(table, before);
  }
}

// OK writes the column, the row and the container code, and no other bit: the maximum
// durability of 200 keeps its top bit in byte 15.
TEST_F(Adding, OkWritesThePlaceIntoTheItemFileOnly) {
  // A Cell is row first, then column, so {2, 3} is row 2, column 3. In byte 15 the lowest bit
  // belongs to the durability, the column starts at bit 1 and the row at bit 6: 2 x 64 + 3 x 2 + 1
  // = 135, or 0x87. At row 0, column 0 only the durability bit is left, 0x01.
  const struct {
    Container container;
    Cell cell;
    std::uint8_t code, positionByte;
  } cases[] = {
      {Container::kInventory, {2, 3}, 0, 0x87},
      {Container::kStash, {0, 0}, 4, 0x01},
  };
  for (const auto& c : cases) {
    // The item starts at column 15, row 1, so the old bits must be cleared and not just have the
    // new ones set over them.
    const std::string path =
        ItemFile("p.d2i", {.maxDurability = 200, .column = 15, .row = 1, .container = 0x46}, "P");
    Bytes expected = test::ReadFile(path);
    ItemTable table;
    ASSERT_TRUE(AddItemFromFile(files, table, path).has_value());
    ASSERT_EQ(PlaceAddedItem(files, table, path, Placement::Grid(), c.container, c.cell),
              c.positionByte);
    // The expected file is the old one with three fields changed, so the comparison also catches a
    // change to any other byte, the name included.
    expected = test::WithBits(expected, record::kColumn, static_cast<unsigned>(c.cell.column));
    expected = test::WithBits(expected, record::kRow, static_cast<unsigned>(c.cell.row));
    expected = test::WithBits(expected, record::kContainerCode, c.code);
    EXPECT_EQ(test::ReadFile(path), expected);
  }

  const std::string path = ItemFile("q.d2i", {}, "Q");
  const Bytes before = test::ReadFile(path);
  ItemTable table = Open(1);
  table.rows[0].record =
      test::WithBits(table.rows[0].record, record::kLocationByte, 0x0C);  // worn on the head
  ASSERT_TRUE(AddItemFromFile(files, table, path).has_value());
  // Each refusal has its own cause: no location named, a body location already taken by the
  // character's item, a column one past the last (0 to 9 are valid), and a negative row.
  const struct {
    std::string location;
    Cell cell;
    std::string message;
  } refusals[] = {
      {"", {0, 0}, "You must specify the item location first !"},
      {"Head",
       {0, 0},
       "An item is already stored in the place you selected, select another place and try again."},
      {kKeptLocation,
       {0, 10},
       "The item's place (column 10, row 0) is outside the Inventory, which has 10 columns and 4 "
       "rows: move it inside and try again."},
      {kKeptLocation,
       {-1, 0},
       "The item's place (column 0, row -1) is outside the Inventory, which has 10 columns and 4 "
       "rows: move it inside and try again."},
  };
  for (const auto& r : refusals) {
    auto placed = PlaceAddedItem(files, table, path, PlacementNamed(r.location),
                                 Container::kInventory, r.cell);
    ASSERT_FALSE(placed.has_value()) << r.message;
    EXPECT_EQ(placed.error().message, r.message);
  }
  EXPECT_EQ(test::ReadFile(path), before);

  // Another body location writes column 0, row 0 and the container, outside the grid or not.
  ASSERT_EQ(PlaceAddedItem(files, table, path, PlacementNamed("Neck"), Container::kStash, {9, 9}),
            0x00);

  // Each call, failed in turn: both fields or neither.
  FaultyFileService faulty(files);
  // The file is put back before each round because the Neck placement above has already changed
  // it, and the comparison needs the bytes from before.
  for (int call = 1; call <= 2; ++call) {
    test::WriteFile(path, before);
    faulty.FailAt(call);
    ASSERT_FALSE(PlaceAddedItem(faulty, table, path, Placement::Grid(), Container::kStash, {1, 1}));
    EXPECT_EQ(test::ReadFile(path), before) << call;
  }
}

// The add window's OK and the command line's add keep to the same rule: inside the grid,
// on free cells; the added row's own earlier place does not count.
TEST_F(Adding, AnAddedItemGoesOnlyWhereItFitsAndOnFreeCells) {
  ItemTable table = Open(0);
  const std::string armour = ItemFile("armour.d2i", {.typeWord = 191 << 4}, "Armour");  // 3 x 2
  const std::string potion =
      ItemFile("potion.d2i", {.typeWord = 346 << 4, .column = 2, .row = 1}, "Potion");
  ASSERT_TRUE(AddItemFromFile(files, table, potion).has_value());  // kept at column 2, row 1
  ASSERT_TRUE(AddItemFromFile(files, table, armour).has_value());
  const Bytes before = test::ReadFile(armour);
  // The armour is 3 rows by 2 columns. From row 3, column 9 it would run past both edges. From row
  // 1, column 1 it covers columns 1 and 2 of rows 1 to 3, and so the potion's cell at row 1,
  // column 2.
  const struct {
    Cell cell;
    std::string message;
  } cases[] = {
      {{3, 9},
       "The item, 2 cells wide and 3 high, does not fit at column 9, row 3 of the Inventory, which "
       "has 10 columns and 4 rows: move it inside and try again."},
      {{1, 1},
       "Item 1 (Potion) already lies in the Inventory where this item would go: choose a place "
       "whose cells are free and try again."},
  };
  for (const auto& c : cases) {
    auto placed =
        PlaceAddedItem(files, table, armour, Placement::Grid(), Container::kInventory, c.cell);
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error().message, c.message);
    EXPECT_EQ(test::ReadFile(armour), before);
  }
  // Columns 3 and 4 of rows 1 to 3 just fit the four rows and miss the potion. The potion is then
  // placed on the very cell it holds, which succeeds only because a row is not checked against
  // itself.
  EXPECT_TRUE(
      PlaceAddedItem(files, table, armour, Placement::Grid(), Container::kInventory, {1, 3}));
  EXPECT_TRUE(
      PlaceAddedItem(files, table, potion, Placement::Grid(), Container::kInventory, {1, 2}));

  // The command line's add, into a character whose potion lies at column 2, row 1.
  test::WriteFile(dir.Path("c.d2s"),
                  test::MakeCharacter(
                      10, 1, {test::MakeRecord({.typeWord = 346 << 4, .column = 2, .row = 1})}));
  ItemTable character = OpenCharacter(files, dir.Path("c.d2s")).value();
  const Bytes saved = test::ReadFile(dir.Path("c.d2s"));
  // From row 0, column 1 the armour covers rows 0 to 2 of columns 1 and 2, which again takes in
  // the potion. The potion is now the character's own row, so it has ID 0 and is called by its
  // type's name.
  EXPECT_EQ(
      AddItemToCharacter(files, character, armour, Container::kInventory, {0, 1}).error().message,
      "Item 0 (Minor Healing Potion) already lies in the Inventory where this item would go: "
      "choose a place whose cells are free and try again.");
  EXPECT_EQ(test::ReadFile(dir.Path("c.d2s")), saved);
}

// A character that is no game save holds fixed 27-byte records: an item of another kind is
// refused by name, and nothing is added or written; with no character open it is added.
TEST_F(Adding, AnItemOfAnotherKindIsNotAddedToAFileOfFixedRecords) {
  ItemTable table = Open(2);
  const Bytes character = test::ReadFile(table.state.path);
  const struct {
    const char* name;
    Bytes record;
    std::string kind;
  } cases[] = {
      {"scroll.d2i", test::kGameRecords104[3].bytes, "\"1.04-1.06 compact\" (15 bytes)"},
      {"amulet.d2i", test::kGameRecords104[0].bytes, "\"1.04-1.06\" (31 bytes)"},
  };
  for (const auto& c : cases) {
    Bytes source = c.record;
    source.push_back(0x00);
    const std::string path = dir.Path(c.name);
    test::WriteFile(path, *ItemFileImage(source, "New"));
    const ItemTable before = table;
    auto added = AddItemFromFile(files, table, path);
    ASSERT_FALSE(added.has_value()) << c.name;
    EXPECT_EQ(added.error().message, "\"" + path + "\" holds a record of the kind " + c.kind +
                                         ", but \"" + table.state.path +
                                         "\" is no save of the game and holds only fixed 27-byte "
                                         "records of the kind \"1.00-1.03\". Nothing was added.");
    EXPECT_EQ(table, before) << c.name;
    EXPECT_FALSE(AddItemToCharacter(files, table, path, Container::kInventory, {0, 5}).has_value());
    EXPECT_EQ(test::ReadFile(table.state.path), character) << c.name;
    // The same file goes into an empty table, which shows that the refusal came from the open
    // character and not from the file. The row keeps the record in its own length, not cut or
    // padded to 27 bytes.
    ItemTable none;
    EXPECT_TRUE(AddItemFromFile(files, none, path).has_value()) << c.name;
    EXPECT_EQ(none.rows[0].record, c.record) << c.name;
  }
}

// An added row takes one more than the count, and never an ID the table shows already.
TEST_F(Adding, TheNewRowsIdIsOneNoRowHas) {
  ItemTable table = Open(5);
  table.rows.erase(table.rows.begin() + 1);
  // The count plus one is 4, which a row already has, so the new row gets 5 and the count becomes
  // 4. The next try starts at 5, now taken as well, and ends at 6.
  table.state.itemCount = 3;  // as a save after a delete leaves it: rows 0, 2, 3 and 4
  const std::string item = ItemFile("i.d2i", {}, "I");
  ASSERT_TRUE(AddItemFromFile(files, table, item).has_value());
  EXPECT_EQ(TextsOf(table.rows.back()).id, "5");
  EXPECT_EQ(table.state.itemCount, 4);
  ASSERT_TRUE(AddItemFromFile(files, table, item).has_value());
  EXPECT_EQ(TextsOf(table.rows.back()).id, "6");
}

TEST_F(Adding, AnAddedItemEntersTheCharacterAtItsPlaceOnSave) {
  ItemTable table = Open(2);
  const std::string path = ItemFile("ring.d2i", {.typeWord = 281 << 4, .filler = 9}, "Ring");
  ASSERT_TRUE(AddItemFromFile(files, table, path).has_value());
  ASSERT_TRUE(PlaceAddedItem(files, table, path, Placement::Grid(), Container::kStash, {3, 5}));
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  const Bytes saved = test::ReadFile(table.state.path);
  Bytes record =
      test::MakeRecord({.typeWord = 281 << 4, .column = 5, .row = 3, .container = 4, .filler = 9});
  // The two records already there fill 54 bytes after the 14 of the header, so the ring is the
  // third, with its new column, row and container. Its filler of 9 tells it from the others, and
  // byte 12 holds the item count.
  EXPECT_EQ(Bytes(saved.begin() + 14 + 54, saved.begin() + 14 + 81), record);
  EXPECT_EQ(saved[12], 3);

  // The command line's add leaves the item file as it was.
  ItemTable again = OpenCharacter(files, table.state.path).value();
  const std::string other = ItemFile("other.d2i", {.filler = 4}, "Other");
  const Bytes otherBefore = test::ReadFile(other);
  ASSERT_TRUE(AddItemToCharacter(files, again, other, Container::kInventory, {1, 2}).has_value());
  EXPECT_EQ(test::ReadFile(other), otherBefore);
  const Bytes withOther = test::ReadFile(table.state.path);
  EXPECT_EQ(withOther[12], 4);
  // Byte 15 of the fourth record, which follows three of 27 bytes: row 1 and column 2 give 64 + 2
  // x 2 = 68, or 0x44.
  EXPECT_EQ(withOther[14 + 81 + 15], 0x44);
  EXPECT_EQ(again.rows.size(), 4u);
  // The row belongs to the character at once, without a call to SaveCharacter, so it names the
  // character's file and not the item file it came from.
  EXPECT_EQ(again.rows.back().file, table.state.path);

  const Bytes character = test::ReadFile(table.state.path);
  // Column 6 of the Stash is refused, though column 5 was accepted for the ring. The refusal must
  // leave both the file and the open table as they were.
  EXPECT_FALSE(AddItemToCharacter(files, again, other, Container::kStash, {0, 6}).has_value());
  EXPECT_EQ(test::ReadFile(table.state.path), character);
  EXPECT_EQ(again.rows.size(), 4u);
}

}  // namespace
}  // namespace satchelry
