// Stash files: the remaster's shared stash, PlugY's shared and personal stashes and the ATMA/
// GoMule list, walked into their pages and records and built back byte for byte.

#include "model/stashfile.h"

#include <gtest/gtest.h>

#include "support/stashvectors.h"
#include "support/treevectors.h"

namespace satchelry {
namespace {

using test::Hex;
using test::Joined;

// The records of each page as the file holds them.
std::vector<PageRecords> RecordsOf(const StashFile& file, std::span<const std::uint8_t> image) {
  // Record offsets count from the start of the file, so image must be the one that file was walked
  // from. A page without records still gets an entry, which keeps entry i in step with page i.
  std::vector<PageRecords> pages;
  for (const StashPage& page : file.pages) {
    PageRecords records;
    for (const ListedRecord& r : page.records) {
      records.bytes.insert(records.bytes.end(),
                           image.begin() + static_cast<std::ptrdiff_t>(r.offset),
                           image.begin() + static_cast<std::ptrdiff_t>(r.offset + r.record.length));
      // The bytes of an item in a socket are copied, but only items without a parent are counted.
      // C2 shows it: two records under a stored count of 1.
      if (!r.parent) ++records.count;
    }
    pages.push_back(std::move(records));
  }
  return pages;
}

// A shared stash page of version 99, 88 bytes long: the version is at byte 8, the gold at 12 (e8
// 03 is 1000), the page's length at 16 (58 is 88), JM at 64 and the record count at 66. Two
// records of 10 bytes follow, at 68 and 78.
Bytes D2() {
  Bytes page = Hex("55 aa 55 aa 01 00 00 00 63 00 00 00 e8 03 00 00 58 00 00 00");
  page.resize(64, 0);
  const Bytes rest = Hex("4a 4d 02 00 10 00 a0 00 05 14 f4 30 df 01 10 00 a0 00 05 18 f4 30 9f 00");
  page.insert(page.end(), rest.begin(), rest.end());
  return page;
}

// An empty page of 99: D2 with no gold, a length of 68 and no records.
Bytes D3() {
  Bytes page = D2();
  // Cutting at 68 keeps everything up to the count and drops both records, so the length and the
  // count have to be set to agree.
  page.resize(68);
  page[12] = page[13] = 0;
  page[16] = 68;
  page[66] = 0;
  return page;
}

// A PlugY page without a file header: ST, four bytes of flags, a name ended by a zero byte, JM and
// a two-byte count. The record starts at byte 22 and opens with a JM of its own.
const Bytes kP2 =
    Hex("53 54 03 00 00 00 47 65 6d 73 20 2d 20 52 75 62 79 00 4a 4d 01 00 4a 4d 10 00 a0 00 65 00 "
        "00 7a 36 26 07 02");

// The page count is at byte 10 and the page starts at 14, with flags of 0 and an empty name. The
// dagger's record fills bytes 25 to 57; the item in its socket follows at 58 as a separate record.
const Bytes kC2 =
    Hex("43 53 54 4d 30 31 03 00 00 00 01 00 00 00 53 54 00 00 00 00 00 4a 4d 01 00 4a 4d 10 08 80 "
        "00 65 00 12 4a 76 26 07 12 9c 1f 4c b2 eb 71 02 20 20 44 82 8d 0a 81 85 07 14 e4 ff 4a 4d "
        "10 00 a0 00 64 18 00 20 27 43 03 02");
// The list's count is at byte 3, its version at 5 (63 is 99) and a four-byte checksum at 7, so the
// first record starts at 11.
const Bytes kA2 = Hex("44 32 58 01 00 63 00 ff fb 63 07 10 00 a0 00 05 14 f4 30 df 01");
// Here the version is 96 (hex 60), and the record begins with JM, which the record of 99 above
// does not have.
const Bytes kA3 = Hex("44 32 58 01 00 60 00 78 0c 30 76 4a 4d 10 00 a0 00 65 00 00 7a 36 26 07 02");

// Every vector of the format, read field by field, and built back byte for byte.
TEST(StashFile, TheVectorsReadFieldByFieldAndBuildBack) {
  const Bytes d2 = D2();
  ASSERT_EQ(d2.size(), 88u);
  auto file = WalkStash(d2).value();
  EXPECT_EQ(file.kind, StashKind::kSharedStash);
  // Damage is told in fault while the walk still returns a value, so a returned value alone does
  // not show that the whole file was read.
  EXPECT_EQ(file.fault, "");
  EXPECT_EQ(file.version, 99u);
  ASSERT_EQ(file.pages.size(), 1u);
  EXPECT_EQ(file.pages[0].gold, 1000u);
  EXPECT_EQ(file.pages[0].end, 88u);
  ASSERT_EQ(file.pages[0].records.size(), 2u);
  const struct {
    std::size_t offset;
    const char* code;
    unsigned column;
  } d2Records[] = {{68, "r20", 5}, {78, "r21", 6}};
  for (std::size_t i = 0; i < 2; ++i) {
    const ListedRecord& r = file.pages[0].records[i];
    EXPECT_EQ(r.offset, d2Records[i].offset);
    EXPECT_EQ(r.record.length, 10u);
    EXPECT_EQ(r.record.code, d2Records[i].code);
    EXPECT_EQ(r.record.item.column, d2Records[i].column);
    EXPECT_EQ(r.record.item.row, 0);
    EXPECT_EQ(r.record.item.panel, 5);
  }

  // The pages lie end to end with no file header before them: 3 times 68 is 204.
  const Bytes empty = Joined({D3(), D3(), D3()});
  ASSERT_EQ(empty.size(), 204u);
  const Bytes sss = Joined({Hex("53 53 53 00 30 31 01 00 00 00"), kP2});
  // 105: empty pages with 2 at 4 and 105 at 8, and the chronicle page, kept as its bytes.
  Bytes empty105 = D3();
  empty105[4] = 2;
  empty105[8] = 105;
  // The length field, hex 94, says 148, so the last resize below must end at exactly that size.
  Bytes chronicle = Hex("55 aa 55 aa 02 00 00 00 69 00 00 00 00 00 00 00 94 00 00 00 02");
  chronicle.resize(64, 0);
  const Bytes entries = Hex("c0 ed ea c0 01 00 00 00 00 00 00 00");
  chronicle.insert(chronicle.end(), entries.begin(), entries.end());
  // The filler is not zero, so a rebuild that zeroed or dropped these bytes would fail the
  // comparison.
  chronicle.resize(148, 0x5A);
  const Bytes warlock = Joined({empty105, empty105, chronicle});
  // Between ST and JM there is only the zero byte that ends an empty name; the four flag bytes
  // that C2 has there are absent.
  const Bytes oldPage = Hex("43 53 54 4d 30 31 00 00 00 00 01 00 00 00 53 54 00 4a 4d 00 00");
  const struct {
    const char* name;
    Bytes image;
    StashKind kind;
    std::uint32_t version;
    // Items in sockets count as records here, so C2 has 2.
    std::size_t pages, records;
  } cases[] = {
      {"D2", d2, StashKind::kSharedStash, 99, 1, 2},
      {"three D3", empty, StashKind::kSharedStash, 99, 3, 0},
      {"P2 in a file of 01", sss, StashKind::kPlugyShared, 96, 1, 1},
      {"C2", kC2, StashKind::kPlugyPersonal, 96, 1, 2},
      {"C3 in a personal stash", oldPage, StashKind::kPlugyPersonal, 96, 1, 0},
      {"A2", kA2, StashKind::kAtma, 99, 1, 1},
      {"A3", kA3, StashKind::kAtma, 96, 1, 1},
      {"105 with its chronicle", warlock, StashKind::kSharedStash, 105, 3, 0},
  };
  for (const auto& c : cases) {
    const auto walked = WalkStash(c.image);
    ASSERT_TRUE(walked.has_value()) << c.name;
    EXPECT_EQ(walked->fault, "") << c.name;
    EXPECT_EQ(walked->kind, c.kind) << c.name;
    EXPECT_EQ(walked->version, c.version) << c.name;
    ASSERT_EQ(walked->pages.size(), c.pages) << c.name;
    std::size_t records = 0;
    for (const StashPage& page : walked->pages) records += page.records.size();
    EXPECT_EQ(records, c.records) << c.name;
    // The chronicle page hands over no records, so its bytes have to come back from the walked
    // file or the old image.
    const auto built = BuildStash(*walked, c.image, RecordsOf(*walked, c.image));
    ASSERT_TRUE(built.has_value()) << c.name << ": " << built.error().message;
    EXPECT_EQ(built->image, c.image) << c.name;
  }

  const StashFile plugy = WalkStash(sss).value();
  EXPECT_EQ(plugy.sharedGold, std::nullopt);
  EXPECT_EQ(plugy.pages[0].flags, std::optional<std::uint32_t>(3));
  EXPECT_EQ(plugy.pages[0].name, "Gems - Ruby");
  EXPECT_EQ(plugy.pages[0].records[0].offset, 32u);
  EXPECT_EQ(plugy.pages[0].records[0].record.code, "gcr");
  const StashFile personal = WalkStash(kC2).value();
  EXPECT_EQ(personal.pages[0].flags, std::optional<std::uint32_t>(0));
  EXPECT_EQ(personal.pages[0].name, "");
  ASSERT_EQ(personal.pages[0].records.size(), 2u);
  EXPECT_EQ(personal.pages[0].records[0].record.code, "dgr");
  EXPECT_EQ(personal.pages[0].records[0].record.length, 33u);
  // The dagger starts at 25 and is 33 bytes long, which puts the next record at 58.
  EXPECT_EQ(personal.pages[0].records[1].offset, 58u);
  EXPECT_EQ(personal.pages[0].records[1].parent, std::optional<std::size_t>(0));
  EXPECT_EQ(WalkStash(oldPage)->pages[0].flags, std::nullopt);  // C3: no flags
  EXPECT_FALSE(WalkStash(warlock)->pages[2].items);
  const StashFile list = WalkStash(kA3).value();
  EXPECT_EQ(list.pages[0].records[0].offset, 11u);
  EXPECT_EQ(list.pages[0].records[0].record.code, "gcr");
}

// What does not read is told by page, item and byte, with what was read before it.
TEST(StashFile, WhatDoesNotReadIsToldByPageAndByte) {
  Bytes longer = D2();
  longer[16] = 89;  // a page length one too many
  Bytes shorter = D2();
  // The page now ends at byte 87, one byte before its second record does. Messages number pages
  // from 1 but items from 0, so that record is Item 1.
  shorter[16] = 87;
  Bytes countHigh = D2();
  // The walk looks for a third record at byte 88, where the page has already ended.
  countHigh[66] = 3;
  Bytes noSt = Joined({Hex("53 53 53 00 30 31 02 00 00 00"), kP2, Hex("53 00 4a 4d 00 00")});
  Bytes badSum = kA2;
  badSum[7] ^= 1;
  Bytes atmaLong = kA2;
  atmaLong.push_back(0);
  const Bytes sssAfter = Joined({Hex("53 53 53 00 30 31 01 00 00 00"), kP2, Hex("00")});
  const Bytes version03 = Joined({Hex("53 53 53 00 30 33 01 00 00 00"), kP2});
  Bytes mixed = Joined({D3(), D3()});
  mixed[68 + 8] = 98;
  const struct {
    const char* name;
    Bytes image;
    std::string fault;
    // A page whose frame fails is not kept, but one whose records fail is, hence 0 for the first
    // case and 1 for the second.
    std::size_t pages;
  } cases[] = {
      {"a page length one too many", longer,
       "Page 1 (at byte 0) says it is 89 bytes long, but the file ends 88 bytes after its start",
       0},
      {"a page length one too few", shorter,
       "Page 1: Item 1 at byte 78: the type code's bits are none of the codes' or run past the "
       "record",
       1},
      {"a count one too high", countHigh,
       "Page 1: Item 2 at byte 88: the type code's bits are none of the codes' or run past the "
       "record",
       1},
      {"a missing ST", noSt, "Page 2 (at byte 46) does not begin with \"ST\"", 1},
      {"a wrong ATMA checksum", badSum, "Its checksum (at byte 7) does not match its bytes", 1},
      {"bytes after the ATMA list", atmaLong,
       "The file goes on after its last item, which ends at byte 21 of 22", 1},
      {"bytes after the last page", sssAfter,
       "The file goes on after its last page, which ends at byte 46 of 47", 1},
      {"a PlugY version of 03", version03,
       "The header's version \"03\" is none that PlugY reads (\"01\" or \"02\")", 0},
      {"pages of two versions", mixed,
       "Page 2 (at byte 68) holds records of version 98, the pages before it of 99", 1},
  };
  for (const auto& c : cases) {
    const auto walked = WalkStash(c.image);
    ASSERT_TRUE(walked.has_value()) << c.name;
    EXPECT_EQ(walked->fault, c.fault) << c.name;
    EXPECT_EQ(walked->pages.size(), c.pages) << c.name;
  }
  // These bytes open like a shared stash page, yet the result is an error and not a fault: that
  // marker alone does not make a stash file.
  EXPECT_EQ(WalkStash(Hex("55 aa 55 aa 47 00 00 00")).error().message,
            "The file is no stash file this editor knows");
}

// A writer sets the gold, the names and PlugY's version from the frame, the lengths and
// counts from the records.
TEST(StashFile, TheFrameAndTheRecordsGiveTheNewFile) {
  const Bytes sss = Joined({Hex("53 53 53 00 30 31 01 00 00 00"), kP2});
  StashFile plugy = WalkStash(sss).value();
  // A header of 01 has no gold field. Setting the gold makes the writer use 02 and put four bytes
  // before the page count, so the header grows from 10 to 14 bytes.
  plugy.sharedGold = 0x5A390C;
  plugy.pages[0].name = "Runes";
  const auto gilded = BuildStash(plugy, sss, RecordsOf(plugy, sss));
  ASSERT_TRUE(gilded.has_value());
  EXPECT_EQ(gilded->image,
            Joined({Hex("53 53 53 00 30 32 0c 39 5a 00 01 00 00 00 53 54 03 00 00 00"),
                    Bytes{'R', 'u', 'n', 'e', 's'},
                    Hex("00 4a 4d 01 00 4a 4d 10 00 a0 00 65 00 00 7a 36 26 07 02")}));
  // 14 bytes of header, 2 of ST, 4 of flags, 6 of name with its zero byte and 4 of JM and count
  // make 30.
  EXPECT_EQ(gilded->recordsAt, std::vector<std::size_t>{30});
  // The length is given because a plain literal would stop at the zero. In the file a zero byte
  // ends the name, so this one could not be read back whole.
  plugy.pages[0].name = std::string("a\0b", 3);
  EXPECT_EQ(BuildStash(plugy, sss, RecordsOf(plugy, sss)).error().message,
            "The name of Page 1 holds a zero byte.");

  const Bytes d2 = D2();
  StashFile shared = WalkStash(d2).value();
  shared.pages[0].gold = kMostPageGold;
  Bytes capped = d2;
  // Little-endian a0 25 26 00 is 2500000; the fourth byte is already zero in D2.
  capped[12] = 0xA0;
  capped[13] = 0x25;
  capped[14] = 0x26;
  EXPECT_EQ(BuildStash(shared, d2, RecordsOf(shared, d2))->image, capped);
  // A page without its records: its length and count follow.
  shared.pages[0].gold = 0;
  // One empty entry stands for the one page. The length falls from 88 to 68 and the count from 2
  // to 0.
  EXPECT_EQ(BuildStash(shared, d2, {PageRecords{}})->image, D3());
}

}  // namespace
}  // namespace satchelry
