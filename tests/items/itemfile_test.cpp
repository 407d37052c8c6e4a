/*
 * Tests how an item file is put together and how it is read back. ItemFileImage joins a record and
 * a UTF-8 name into the file's bytes, or gives no value when the name cannot be stored.
 * ReadItemFile takes a path and gives the fields, the name and how the records were read, or an
 * error whose whole message is compared. The tests that read files first write them to a temporary
 * folder of their own, so none depends on what another left behind.
 */
#include "items/itemfile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "items/windows1252.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"
#include "support/latervectors.h"
#include "support/treevectors.h"

namespace satchelry {
namespace {

// Adds no closing zero: the signature is the last thing in the image, and a zero here would make
// each expected image one byte too long.
Bytes Signature() {
  const std::string line = SignatureLine();
  return Bytes(line.begin(), line.end());
}

// Takes brace lists as well as named buffers, so an expected image can be spelled out piece by
// piece in file order.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ItemFile, LayoutIsRecordTrailingByteZerosNameZeroSignature) {
  Bytes source = test::MakeRecord({});
  source.push_back(0x77);  // the trailing byte
  Bytes controlBytes = source;
  // Line feed, carriage return and 0x1A are bytes that text handling may translate or take for the
  // end of the input; inside a record they are data and must come through unchanged.
  controlBytes[4] = 0x0A;
  controlBytes[5] = 0x0D;
  controlBytes[26] = 0x1A;
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  // Names go in as UTF-8 and come out as one byte a character: C3 A9 becomes E9, and E2 82 AC
  // becomes 80. The plain "e" after an accented letter is spelled \x65 because a hex escape takes
  // in the hex digits that follow it.
  const struct {
    const char* what;
    Bytes source;
    std::string name;
    Bytes expected;
  } cases[] = {
      {"30-character name", source, thirty,
       Concat({source, {0, 0}, Bytes(thirty.begin(), thirty.end()), {0}, Signature()})},
      {"empty name", source, "", Concat({source, {0, 0, 0}, Signature()})},
      {"line-end bytes kept", controlBytes, "Dagger",
       Concat({controlBytes, {0, 0, 'D', 'a', 'g', 'g', 'e', 'r', 0}, Signature()})},
      {"Windows-1252 letters", source, "\xC3\xA9p\xC3\xA9\x65 \xE2\x82\xAC",
       Concat({source, {0, 0, 0xE9, 'p', 0xE9, 'e', ' ', 0x80, 0}, Signature()})},
  };
  for (const auto& c : cases) {
    auto image = ItemFileImage(c.source, c.name);
    ASSERT_TRUE(image.has_value()) << c.what;
    EXPECT_EQ(*image, c.expected) << c.what;
  }
  // The edge cases by offset: name at 30 to 59, its zero at 60, signature from 61.
  const Bytes full = *ItemFileImage(source, thirty);
  EXPECT_EQ(full.size(), 61 + SignatureLine().size());
  EXPECT_EQ(full[60], 0x00);
  // Without a name, the 28 source bytes, two zeros and the name's own zero remain: 31 bytes before
  // the signature.
  EXPECT_EQ(ItemFileImage(source, "")->size(), 31 + SignatureLine().size());
  // The expectations above are built from SignatureLine itself and would follow a change to it;
  // only this literal pins the text.
  EXPECT_EQ(SignatureLine(),
            "Extracted with Satchelry, the Diablo II item editor - https://satchelry.github.io/");
}

// Building the image and the two name checks must agree on each name, so that a name passed by a
// check is not refused later when the file is built.
TEST(ItemFile, NamesAnItemFileCannotHoldAreRefused) {
  const Bytes source(28, 0x4A);
  // Characters Windows-1252 lacks, the zero that would end the name early, control
  // characters, and more than 30 bytes.
  for (const char* name : {"\xE2\x98\x83 snowman", "\xD0\x96", "a\x00b", "\xFF", "a\nb", "\t",
                           "a\x7F", "\x1B[2J", "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345"}) {
    const std::string text(name, name == std::string("a\x00b") ? 3 : std::strlen(name));
    EXPECT_FALSE(ItemFileImage(source, text).has_value()) << name;
    EXPECT_FALSE(IsStorableItemName(text)) << name;
    EXPECT_FALSE(CheckItemName(text).has_value()) << name;
  }
  // A dash and an umlaut that Windows-1252 does hold: being outside ASCII is no ground for
  // refusal.
  EXPECT_TRUE(IsStorableItemName("Shako \xE2\x80\x94 \xC3\xBC"));
}

TEST(ItemFile, Windows1252RoundTripsEveryDefinedByte) {
  // The counter is wider than a byte, since a byte could never pass 0xFF and the loop would not
  // end. Zero is left out because it ends a name.
  for (unsigned b = 1; b <= 0xFF; ++b) {
    // Windows-1252 assigns no character to these five values, so they have no round trip to check.
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    const Bytes one = {static_cast<std::uint8_t>(b)};
    EXPECT_EQ(ToWindows1252(FromWindows1252(one)), one) << b;
  }
}

TEST(ItemFile, ReadingGivesFieldsAndTheNameUpToItsZero) {
  test::TempDir dir;
  SystemFileService files;
  Bytes source = test::MakeRecord({.location = 0x1C, .typeWord = 0x0BF0, .quality = 6});
  source.push_back(0x00);
  test::WriteFile(dir.Path("a.d2i"), *ItemFileImage(source, "Plate \xC3\xA9"));
  auto content = ReadItemFile(files, dir.Path("a.d2i"));
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->name, "Plate \xC3\xA9");
  EXPECT_EQ(content->fields.location, 0x1C);
  EXPECT_EQ(content->fields.typeWord, 0x0BF0);

  // A name of 30 bytes with no zero after it ends after 30 bytes.
  Bytes unterminated = source;
  // Pads the 28 source bytes with the two zeros that stand before a name, so the letters start at
  // offset 30. Of the 35 letters, the first 30 are a to z and then a to d.
  unterminated.resize(30);
  for (int i = 0; i < 35; ++i) unterminated.push_back('a' + i % 26);
  test::WriteFile(dir.Path("b.d2i"), unterminated);
  EXPECT_EQ(ReadItemFile(files, dir.Path("b.d2i"))->name, "abcdefghijklmnopqrstuvwxyzabcd");

  Bytes cut = Bytes(26, 0x4A);
  // 0x4A is "J", so this one byte completes the "JM" mark. With it the refusal speaks of the
  // length; without it, of the missing mark, as in the last case of this test.
  cut[1] = 'M';
  test::WriteFile(dir.Path("short.d2i"), cut);
  auto refused = ReadItemFile(files, dir.Path("short.d2i"));
  ASSERT_FALSE(refused.has_value());
  // Each kind is measured by its own length: "JM" and 24 bytes of 0x4A read as a 31-byte
  // record.
  EXPECT_EQ(refused.error().message,
            "\"" + dir.Path("short.d2i") +
                "\" is not an item file this editor reads: its 26 bytes read to their end as no "
                "item record of 1.10-1.14d, 1.09, 1.07-1.08 with the items in its sockets, nor as "
                "an item file of 1.00 to 1.06: it holds 26 bytes, fewer than its item record's "
                "31.");
  // A compact record's file is 15 bytes, its trailing byte, two zeros and the name: 20 bytes.
  Bytes compact = test::kGameRecords104[3].bytes;
  // No signature follows the name here, so reading must not depend on finding one.
  compact.insert(compact.end(), {0x00, 0x00, 0x00, 'x', 0x00});
  test::WriteFile(dir.Path("compact.d2i"), compact);
  const auto scroll = ReadItemFile(files, dir.Path("compact.d2i"));
  ASSERT_TRUE(scroll.has_value()) << scroll.error().message;
  EXPECT_EQ(scroll->name, "x");
  // Compares addresses: the fields point at the shared layout object, not at a copy of it.
  EXPECT_EQ(scroll->fields.layout, &record::kLayout15);

  // The 114 bytes named in the message are 28 of source, two zeros, "x", its zero and the 82
  // characters of the signature.
  Bytes notJm = *ItemFileImage(source, "x");
  notJm[1] = 'N';
  test::WriteFile(dir.Path("nojm.d2i"), notJm);
  EXPECT_EQ(ReadItemFile(files, dir.Path("nojm.d2i")).error().message,
            "\"" + dir.Path("nojm.d2i") +
                "\" is not an item file this editor reads: its 114 bytes read to their end as no "
                "item record of remaster 1.4+, remaster 1.2-1.3, remaster 1.0-1.1, Reign of the "
                "Warlock with the items "
                "in its sockets, and it does not begin with the \"JM\" of an item record of 1.00 "
                "to 1.14d.");
}

// The item files every editor of 1.07 and later writes: the record tree and nothing else, in
// the encoding its bytes give, its items in its sockets its own rows; no name follows.
TEST(ItemFile, ABareRecordTreeIsReadInTheEncodingItsBytesGive) {
  test::TempDir dir;
  SystemFileService files;
  // The version whose form is written, the version the reader settles on, and every version the
  // same bytes fit. The buckler's bytes fit both 92 and 87, and 92 is taken.
  const struct {
    std::string vector;
    std::uint32_t written, taken;
    std::vector<std::uint32_t> readsAs;
  } cases[] = {
      {"chain mail", 96, 96, {96}},
      {"chain mail", 99, 99, {99}},
      {"buckler", 92, 92, {92, 87}},
  };
  for (const auto& c : cases) {
    const Bytes bytes = test::Hex(test::TreeVector(c.vector).forms.at(c.written));
    test::WriteFile(dir.Path("pack.d2i"), bytes);
    auto content = ReadItemFile(files, dir.Path("pack.d2i"));
    ASSERT_TRUE(content.has_value()) << content.error().message;
    EXPECT_TRUE(content->records.bare);
    EXPECT_EQ(content->records.at, 0u);
    EXPECT_EQ(content->records.saveVersion, c.taken);
    EXPECT_EQ(content->records.readsAs, c.readsAs);
    // The tree must account for the whole file; a shorter length would mean bytes left unread.
    EXPECT_EQ(content->records.length, bytes.size());
    EXPECT_EQ(content->records.maps.size(), c.vector == "chain mail" ? 3u : 1u);
    EXPECT_EQ(content->name, "");
  }
}

// What is no item file is refused as what it is, before anything is walked.
TEST(ItemFile, AnEmptyFileASaveAndASharedStashAreRefusedAsWhatTheyAre) {
  test::TempDir dir;
  SystemFileService files;
  Bytes stash = {0x55, 0xAA, 0x55, 0xAA, 0x01, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00};
  // Only the first four bytes matter to the refusal, which quotes them; the zeros merely give the
  // file some length.
  stash.resize(64 + 4, 0x00);
  const struct {
    std::string name;
    Bytes bytes;
    std::string why;
  } cases[] = {
      {"empty.d2i", {}, "is empty: it holds no item record."},
      {"SharedStashSoftCoreV2.d2i", stash,
       "is a save of the game or the remaster's shared stash (it begins with 55 AA 55 AA), not an "
       "item file."},
      {"character.d2i", test::LaterGameSaveOf(96),
       "is a save of the game or the remaster's shared stash (it begins with 55 AA 55 AA), not an "
       "item file."},
  };
  for (const auto& c : cases) {
    // Each file is named .d2i, even the save and the stash, so the refusal has to come from the
    // content and not from the extension.
    test::WriteFile(dir.Path(c.name), c.bytes);
    auto read = ReadItemFile(files, dir.Path(c.name));
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error().message, "\"" + dir.Path(c.name) + "\" " + c.why);
  }
}

}  // namespace
}  // namespace satchelry
