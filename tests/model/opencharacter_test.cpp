/*
 * Builds character images in memory or in a temporary folder and checks what the parser makes of
 * them: where the item list is found, which rows and texts come out, and whether the table may be
 * written back. Expected offsets all rest on one layout: header, the two bytes "JM", the count
 * byte at the list offset, one more byte, then records of 27 bytes. So the list offset is the
 * header size plus 2, and the first record begins 2 bytes later. The last parts go through the
 * file service, for opening, backing up and following unsaved rows across edits, deletions,
 * additions and saves.
 */
#include "model/opencharacter.h"

#include <gtest/gtest.h>

#include "editing/positionedit.h"
#include "editing/properties.h"
#include "items/adding.h"
#include "items/deletion.h"
#include "model/nametables.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "support/faultyfileservice.h"
#include "support/fixtures.h"
#include "support/writingoperations.h"

namespace satchelry {
namespace {

using test::MakeCharacter;
using test::MakeRecord;
using test::RecordValues;

// Gives n records that can be told apart: the type index runs through 0 to 360, the named entries,
// and the filler byte follows i. A row holding the wrong record's bytes or name therefore shows up
// in a comparison.
std::vector<Bytes> Records(std::size_t n) {
  std::vector<Bytes> records;
  for (std::size_t i = 0; i < n; ++i) {
    // The type index sits above the low four bits of the word, hence the shift: i = 5 gives
    // 0x0050. The filler repeats only after 256 records.
    records.push_back(MakeRecord({.typeWord = static_cast<std::uint16_t>((i % 361) << 4),
                                  .filler = static_cast<std::uint8_t>(i)}));
  }
  return records;
}

// The list offset is the position just past the marker, so a marker at 0 gives 2. Position 1300 is
// the last at which a marker may begin.
TEST(ParseCharacter, FindsTheFirstMarkerInTheSearchedRange) {
  struct Case {
    const char* what;
    Bytes image;
    std::size_t listOffset;
  };
  // The real marker is at 10 and would give 12. The one planted at 4 comes first and gives 6, with
  // no check that records follow it.
  Bytes twoMarkers = MakeCharacter(10, 1, Records(1));
  twoMarkers[4] = 0x4A;  // an earlier "JM" inside the header wins
  twoMarkers[5] = 0x4D;
  const Case cases[] = {
      {"marker at 0", MakeCharacter(0, 1, Records(1)), 2},
      {"marker at 1300", MakeCharacter(1300, 1, Records(1)), 1302},
      {"earliest of several", twoMarkers, 6},
  };
  for (const auto& c : cases) {
    auto table = ParseCharacter("c.d2s", c.image);
    ASSERT_TRUE(table.has_value()) << c.what;
    EXPECT_EQ(table->state.listOffset, c.listOffset) << c.what;
  }
}

// A save as the game writes it: the signature, then the character's name at 8 to 23.
Bytes SignedSave(const std::string& name, std::size_t header, const std::vector<Bytes>& records) {
  // The header must be at least 24 bytes, or clearing the name field below would overwrite the
  // marker. The count is one byte, so at most 255 records can be announced.
  Bytes image = MakeCharacter(header, static_cast<std::uint8_t>(records.size()), records);
  const Bytes signature = {0x55, 0xAA, 0x55, 0xAA, 71, 0, 0, 0};  // and the version, 71
  std::copy(signature.begin(), signature.end(), image.begin());
  // The whole field is cleared before the name is copied, so a short name is followed by zeros. A
  // name may have up to 16 characters; a longer one would run into the bytes from 24 on.
  std::fill(image.begin() + 8, image.begin() + 24, 0x00);
  std::copy(name.begin(), name.end(), image.begin() + 8);
  return image;
}

// With the signature present, a marker counts for nothing if even one of its two bytes lies in the
// name field, 8 to 23. Pairs beginning at 7 and at 23 are thus passed over, while one beginning at
// 24 is accepted. Without the signature those bytes are searched like any others.
TEST(ParseCharacter, ASavesNameFieldIsNeverTakenForTheItemList) {
  struct Case {
    const char* what;
    Bytes image;
    std::optional<std::size_t> listOffset;
  };
  Bytes startsAt7 = SignedSave("Mara", 335, Records(1));
  startsAt7[7] = 0x4A;  // "J" just before the name, "M" its first letter
  Bytes unsignedName = SignedSave("JM", 335, Records(1));
  unsignedName[0] = 0x54;
  const Case cases[] = {
      {"named JM", SignedSave("JM", 335, Records(2)), 337},
      {"named xJMx", SignedSave("xJMx", 335, Records(1)), 337},
      {"JM ending the name field", SignedSave(std::string(15, 'a') + "J", 335, Records(1)), 337},
      {"marker overlapping the name", startsAt7, 337},
      {"no signature: the name is searched", unsignedName, 10},
      {"marker right after the name", SignedSave("Mara", 24, Records(1)), 26},
  };
  for (const auto& c : cases) {
    // The cases are const, so the change below is made on a copy.
    auto image = c.image;
    // The sixteenth character of the name, "J", is at byte 23. Its "M" has to go at 24, outside
    // the field, where SignedSave cannot put it.
    if (std::string(c.what) == "JM ending the name field") image[24] = 0x4D;
    EXPECT_EQ(FindListOffset(image, 1300), c.listOffset) << c.what;
  }
  // A save named "JM" whose list lies past the searched range has no item list at all,
  // rather than an empty one a save would write over the character.
  auto far = ParseCharacter("JM.d2s", SignedSave("JM", 1400, Records(1)));
  // Taking the name for the marker would give offset 10, where the zero after "JM" reads as a
  // count of 0: a valid, empty list.
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().code, ErrorCode::kNoItemList);
}

// One position past the last one searched. The message says 1301 bytes because the positions 0 to
// 1300 are counted.
TEST(ParseCharacter, MarkerAtOffset1301IsNotLookedAt) {
  auto table = ParseCharacter("far.d2s", MakeCharacter(1301, 1, Records(1)));
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error().code, ErrorCode::kNoItemList);
  EXPECT_EQ(table.error().message,
            "\"far.d2s\" is not a character this editor can open: no item list marker \"JM\" "
            "begins in its first 1301 bytes.");
}

// The marker at 2 puts the list offset at 4, which is the size of the file, so there is no count
// byte to read. This is refused rather than taken as an empty list.
TEST(ParseCharacter, MarkerThatEndsTheFileIsNoList) {
  const Bytes image = {0x01, 0x02, 0x4A, 0x4D};
  auto table = ParseCharacter("short.d2s", image);
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error().message,
            "\"short.d2s\" is not a character this editor can open: its item list marker ends "
            "the file, with no item count after it.");
  EXPECT_FALSE(ParseCharacter("empty.d2s", Bytes{}).has_value());
}

TEST(ParseCharacter, BuildsOneRowPerRecordWithItsTexts) {
  const std::vector<Bytes> records = {
      MakeRecord({.location = 0x00,
                  .typeWord = 0x0270,
                  .quality = 7,
                  .currentDurability = 40,
                  .maxDurability = 0}),
      MakeRecord({.location = 0x1C,
                  .typeWord = 0x2000,
                  .quality = 0,
                  .currentDurability = 0,
                  .maxDurability = 255}),
      // Bytes the location table does not hold name the game's slot: 3 is the torso.
      MakeRecord({.location = 0x03,
                  .typeWord = 0x10C5,
                  .quality = 4,
                  .currentDurability = 1,
                  .maxDurability = 2}),
      MakeRecord({.location = 0x21,
                  .typeWord = 0x10B0,
                  .quality = 1,
                  .currentDurability = 200,
                  .maxDurability = 201}),
      MakeRecord({.location = 0x0B, .quality = 6}),
  };
  // With a header of 20 the count is at 22 and the first record at 24, so the offsets in the last
  // column go up by 27: 24, 51, 78, 105, 132.
  const Bytes image = MakeCharacter(20, 5, records, {0x99});
  auto table = ParseCharacter("/saves/Amazon.d2s", image);
  ASSERT_TRUE(table.has_value());
  // The maximum durability comes before the current one, the reverse of the fields set above, and
  // a 0 in either shows as "Indest.". The fourth row's location, 0x21, is not in the table, so its
  // low four bits name slot 1, "Head". The fifth row's 0x0B names no slot and stays empty.
  const std::vector<std::vector<std::string>> expected = {
      {"0", "Dagger", "Unique item (gold)", "Inventory/Stash", "Indest.", "40", "/saves/Amazon.d2s",
       "24"},
      {"1", "Unknow item", "Cracked", "Body", "255", "Indest.", "/saves/Amazon.d2s", "51"},
      {"2", "\"Not translated\"", "Magic (bleue)", "Body", "2", "1", "/saves/Amazon.d2s", "78"},
      {"3", "Elixir of Mana", "Damaged", "Head", "201", "200", "/saves/Amazon.d2s", "105"},
      {"4", "Dagger", "Rare item (yellow)", "", "30", "20", "/saves/Amazon.d2s", "132"},
  };
  EXPECT_EQ(test::Texts(table->rows), expected);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(table->rows[i].record, records[i]);  // each row holds its own record's bytes
    EXPECT_EQ(table->rows[i].number, static_cast<long long>(i));
  }
  // The state keeps the complete image as it was read, not just the list.
  EXPECT_EQ(table->state, (CharacterState{"/saves/Amazon.d2s", 22, 5, true, "", 0, image}));
}

TEST(ParseCharacter, CountIsTheSingleByteAtTheListOffset) {
  // 0x05 then 0x01: five rows, the second byte is ignored.
  Bytes image = MakeCharacter(0, 5, Records(5));
  // With no header the marker takes bytes 0 and 1 and the count is at 2. Read as a 16-bit number,
  // 0x05 and 0x01 would announce 261 items.
  image[3] = 0x01;
  auto five = ParseCharacter("c.d2s", image);
  ASSERT_TRUE(five.has_value());
  EXPECT_EQ(five->rows.size(), 5u);

  // An empty list is a valid one: the character opens with no rows and stays writable, unlike a
  // file with no marker.
  auto none = ParseCharacter("c.d2s", MakeCharacter(0, 0, {}));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->rows.empty());
  EXPECT_EQ(none->state.itemCount, 0);
  EXPECT_TRUE(none->state.writable);

  // 255 is the most a single count byte can announce.
  auto full = ParseCharacter("c.d2s", MakeCharacter(100, 255, Records(255)));
  ASSERT_TRUE(full.has_value());
  ASSERT_EQ(full->rows.size(), 255u);
  for (std::size_t i = 0; i < 255; ++i) {
    ASSERT_EQ(TextsOf(full->rows[i]).id, std::to_string(i));
    ASSERT_EQ(TextsOf(full->rows[i]).sourceOffset, std::to_string(102 + 2 + 27 * i));
    ASSERT_EQ(TextsOf(full->rows[i]).base,
              ItemTypeName(static_cast<std::uint16_t>((i % 361) << 4)));
  }
  // The last record has index 254: 102 + 2 + 27 * 254 = 6962.
  EXPECT_EQ(TextsOf(full->rows.back()).sourceOffset, "6962");
}

TEST(ParseCharacter, ListsThatCannotBeRewrittenAreViewableButNotWritable) {
  // The third record does not begin with "JM": the list holds records of other lengths.
  std::vector<Bytes> records = Records(3);
  // Only the first byte of the record's own "JM" is spoiled. The record begins at 4 + 2 * 27 = 58,
  // the offset the message names, and its row is still built so that it can be viewed.
  records[2][0] = 0x10;
  auto foreign = ParseCharacter("v105.d2s", MakeCharacter(0, 3, records));
  ASSERT_TRUE(foreign.has_value());
  EXPECT_EQ(foreign->rows.size(), 3u);
  EXPECT_FALSE(foreign->state.writable);
  EXPECT_EQ(ReadOnlyMessage(foreign->state),
            "This character holds items this editor cannot rewrite; you can look at it and "
            "extract from it, but not change it. In \"v105.d2s\", item 2 (at offset 58) does not "
            "begin with \"JM\": its items are not the fixed 27-byte records this editor "
            "rewrites, and changing it would corrupt it.");

  // Two records announced, one and a half present: the fields past the end show empty text.
  Bytes shortImage = MakeCharacter(0, 2, Records(2));
  // The second record begins at 31 and keeps 15 of its 27 bytes. The current durability comes
  // before the maximum one in the record, so the first is still read as 20 and the second is
  // empty.
  shortImage.resize(4 + 27 + 15);  // the second record ends inside its maximum durability
  auto cut = ParseCharacter("cut.d2s", shortImage);
  ASSERT_TRUE(cut.has_value());
  EXPECT_FALSE(cut->state.writable);
  EXPECT_EQ(
      ReadOnlyMessage(cut->state)
          .rfind("This character holds items this editor cannot rewrite; you can look at it and "
                 "extract from it, but not change it. In \"cut.d2s\", item 1 (at offset 31) lies "
                 "past the end of the file: its items",
                 0),
      0u);
  const ItemRow& half = cut->rows[1];
  EXPECT_EQ(TextsOf(half).location, "Inventory/Stash");
  EXPECT_EQ(TextsOf(half).dact, "20");
  EXPECT_EQ(TextsOf(half).dmax, "");
  EXPECT_EQ(TextsOf(half).base, ItemTypeName(1 << 4));
}

TEST(OpenCharacter, ReadsTheFileOnceAndWritesNothing) {
  test::TempDir dir;
  const std::string path = dir.Path("Necro.d2s");
  const Bytes image = MakeCharacter(300, 255, Records(255));
  test::WriteFile(path, image);
  SystemFileService real;
  FaultyFileService files(real);
  auto opened = OpenCharacter(files, path);
  ASSERT_TRUE(opened.has_value());
  // The whole log is compared, so a second read, or a write of the kind the service logs, would
  // fail here.
  EXPECT_EQ(files.Log(), std::vector<std::string>{"ReadAll " + path});
  EXPECT_EQ(opened->state.image, image);
  EXPECT_EQ(opened->rows.size(), 255u);
  EXPECT_EQ(test::ReadFile(path), image);
}

TEST(OpenCharacter, UnreadableFileNamesTheFileAndTheCause) {
  test::TempDir dir;
  SystemFileService files;
  const std::string path = dir.Path("missing.d2s");
  auto opened = OpenCharacter(files, path);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().code, ErrorCode::kFileAccess);
  EXPECT_EQ(opened.error().message, "Cannot open \"" + path + "\": No such file or directory.");
}

// Only a final ".d2s", in either case, is replaced. Any other name gets ".bak" added at its end,
// including "a.d2s.old", where the extension is not last, and "d2s", which has no dot.
TEST(BackupCharacter, TheSuggestedNameIsTheCharactersWithBak) {
  const std::pair<std::string, std::string> cases[] = {
      {"/saves/Amazon.d2s", "/saves/Amazon.bak"},
      {"/saves/OLD.D2S", "/saves/OLD.bak"},
      {"/saves/noext", "/saves/noext.bak"},
      {"/saves/a.d2s.old", "/saves/a.d2s.old.bak"},
      {"d2s", "d2s.bak"},
  };
  for (const auto& [character, backup] : cases) EXPECT_EQ(BackupSuggestion(character), backup);
}

TEST(BackupCharacter, CopiesAndNeverReplaces) {
  test::TempDir dir;
  SystemFileService files;
  const Bytes image = MakeCharacter(5, 1, Records(1));
  test::WriteFile(dir.Path("c.d2s"), image);
  ASSERT_TRUE(BackupCharacter(files, dir.Path("c.d2s"), dir.Path("c.bak")).has_value());
  EXPECT_EQ(test::ReadFile(dir.Path("c.bak")), image);

  test::WriteFile(dir.Path("old.bak"), {1, 2, 3});
  // The existing target has other bytes than the character, so the last check can tell a refused
  // copy from one that replaced it.
  auto refused = BackupCharacter(files, dir.Path("c.d2s"), dir.Path("old.bak"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "No backup was created. Cannot copy to \"" +
                                         dir.Path("old.bak") +
                                         "\": a file of that name already exists.");
  EXPECT_EQ(test::ReadFile(dir.Path("old.bak")), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace satchelry

namespace satchelry {
namespace {

// What a reload would drop: rows added or deleted and not saved; a write in place (a move, an
// edit) and a save leave none.
TEST(HasUnsavedRows, OnlyRowsAddedOrDeletedSinceTheLastSave) {
  // One table goes through all the steps, each starting from the state the one before left, so
  // their order matters. Each save must bring the answer back to false before the next change is
  // tried.
  test::TempDir dir;
  SystemFileService files;
  test::WritingFiles written(dir);
  written.Lay();
  ItemTable table = OpenCharacter(files, dir.Path("Hero.d2s")).value();
  EXPECT_FALSE(HasUnsavedRows(table));
  ASSERT_TRUE(
      AcceptPosition(files, table, 0, {2, 0}, Placement::Grid(), Container::kStash).has_value());
  // This edit and the move before it are checked together: neither may leave the table with
  // unsaved rows, though no SaveCharacter has run yet.
  ASSERT_TRUE(SaveItemProperties(files, table, 1, true, false, "50", "40", 3).has_value());
  EXPECT_FALSE(HasUnsavedRows(table));
  ASSERT_TRUE(DeleteSelectedItem(table, 1).has_value());
  EXPECT_TRUE(HasUnsavedRows(table));
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  EXPECT_FALSE(HasUnsavedRows(table));
  // An addition is tried after a save, so that the true below can come only from the added row and
  // not from the earlier deletion.
  ASSERT_TRUE(AddItemFromFile(files, table, dir.Path("ring.d2i")).has_value());
  EXPECT_TRUE(HasUnsavedRows(table));
  ASSERT_TRUE(SaveCharacter(files, table).has_value());
  EXPECT_FALSE(HasUnsavedRows(table));
  EXPECT_FALSE(HasUnsavedRows(ItemTable{}));  // no character open
}

}  // namespace
}  // namespace satchelry
