#include "rebuild/transfer.h"

#include <gtest/gtest.h>

#include "platform/systemfileservice.h"
#include "support/faultyfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"

namespace satchelry {
namespace {

// `header` filler bytes (never "JM"), the marker, then `body`.
Bytes File(std::size_t header, const Bytes& body) {
  Bytes image;
  for (std::size_t i = 0; i < header; ++i) image.push_back(static_cast<std::uint8_t>(0x01 + i % 7));
  image.push_back(0x4A);
  image.push_back(0x4D);
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

class Transfer : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;
  std::string Write(const std::string& name, const Bytes& bytes) {
    test::WriteFile(dir.Path(name), bytes);
    return dir.Path(name);
  }
};

TEST_F(Transfer, TheSourcesListAndAllAfterItLandAtTheDestinationsListOffset) {
  const Bytes items = {0x02, 0xEE, 0x4A, 0x4D, 0x0A, 0x0D, 0x1A, 0x00, 0xFF};
  const Bytes longTail(40, 0x77);
  const struct {
    const char* what;
    Bytes source, destination, expected;
  } cases[] = {
      // A source marker at 0: the copy starts with its count byte at offset 2.
      {"source marker at 0", File(0, items), File(5, Bytes(12, 0x55)),
       Concat(File(5, items), Bytes(3, 0x55))},
      {"longer destination keeps its tail", File(3, items), File(20, longTail),
       Concat(File(20, items), Bytes(longTail.begin() + 9, longTail.end()))},
      // A shorter destination grows to exactly Ld + (FLo - Lo).
      {"shorter destination grows", File(600, items), File(30, {0x01}), File(30, items)},
      // The last place a destination's marker may begin: offset 700, its "M" at 701.
      {"destination marker at 700", File(10, items), File(700, Bytes(12, 0x55)),
       Concat(File(700, items), Bytes(3, 0x55))},
  };
  for (const auto& c : cases) {
    const std::string from = Write("from.d2s", c.source);
    const std::string to = Write("to.d2s", c.destination);
    ASSERT_TRUE(TransferInventory(files, from, to).has_value()) << c.what;
    EXPECT_EQ(test::ReadFile(to), c.expected) << c.what;
    EXPECT_EQ(test::ReadFile(from), c.source) << c.what;
    // A second transfer searches both markers afresh and writes the same bytes.
    ASSERT_TRUE(TransferInventory(files, from, to).has_value()) << c.what;
    EXPECT_EQ(test::ReadFile(to), c.expected) << c.what;
  }
  const Bytes same = File(8, items);
  const std::string both = Write("same.d2s", same);
  ASSERT_TRUE(TransferInventory(files, both, both).has_value());
  EXPECT_EQ(test::ReadFile(both), same);
}

TEST_F(Transfer, EveryFailureLeavesTheDestinationAsItWas) {
  const Bytes destination = File(10, Bytes(30, 0x33));
  const std::string to = Write("to.d2s", destination);
  const std::string from = Write("from.d2s", File(0, {0x01, 0x00}));
  const std::string far = Write("far.d2s", File(701, {0x01, 0x00}));
  const std::string failed = std::string(kTransferFailed) + "\n\n";
  const struct {
    std::string source, destination, message;
  } cases[] = {
      {far, to,
       failed + "No item list marker \"JM\" begins in the first 701 bytes of \"" + far + "\"."},
      {from, far,
       failed + "No item list marker \"JM\" begins in the first 701 bytes of \"" + far + "\"."},
      {"", to, failed + "No file name was given."},
      {from, "", failed + "No file name was given."},
      {dir.Path("none.d2s"), to,
       failed + "Cannot open \"" + dir.Path("none.d2s") + "\": No such file or directory."},
  };
  for (const auto& c : cases) {
    auto r = TransferInventory(files, c.source, c.destination);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(test::ReadFile(to), destination);
  }
  EXPECT_EQ(test::ReadFile(far), File(701, {0x01, 0x00}));

  // Each call, failed in turn: the source, the destination, the replace, the read-back.
  FaultyFileService faulty(files);
  ASSERT_TRUE(TransferInventory(faulty, from, to).has_value());
  const Bytes transferred = test::ReadFile(to);
  EXPECT_EQ(faulty.Log(), (std::vector<std::string>{"ReadAll " + from, "ReadAll " + to,
                                                    "ReplaceFile " + to, "ReadAll " + to}));
  for (int call = 1; call <= 4; ++call) {
    test::WriteFile(to, destination);
    faulty.FailAt(call);
    auto r = TransferInventory(faulty, from, to);
    ASSERT_FALSE(r.has_value()) << call;
    EXPECT_EQ(r.error().message.rfind(failed, 0), 0u);
    EXPECT_EQ(test::ReadFile(to), call == 4 ? transferred : destination) << call;
  }
}

// Between game saves each list is where its header places it, a stat that reads "JM" is
// never taken for one, and the destination ends with the source's corpse and mercenary
// sections: a short list over a long one leaves none of the old records behind.
TEST_F(Transfer, BetweenGameSavesTheHeadersPlaceTheListsAndTheSourcesSectionsEndTheFile) {
  const auto withStatJm = [](Bytes save) {
    const Bytes jm = {0x4A, 0x4D, 0x00, 0x00};  // a stat of value 19786, before the list
    std::copy(jm.begin(), jm.end(), save.begin() + 569);
    return save;
  };
  std::vector<Bytes> many;
  for (int i = 0; i < 44; ++i) many.push_back(test::kGameRecords27[i % 2 == 0 ? 4 : 3].bytes);
  Bytes source = withStatJm(test::GameSave({test::kGameRecords104[0].bytes}));
  Bytes destination = withStatJm(test::GameSave(many));
  destination[20] = 'Z';  // the destination's own name and stats stay
  const std::string from = Write("from.d2s", source);
  const std::string to = Write("to.d2s", destination);
  ASSERT_TRUE(TransferInventory(files, from, to).has_value());
  Bytes expected(destination.begin(), destination.begin() + test::kGameListOffset);
  expected.insert(expected.end(), source.begin() + test::kGameListOffset, source.end());
  EXPECT_EQ(test::ReadFile(to), expected);
  EXPECT_EQ(test::ReadFile(to).size(), 643u + 2 + 31 + 12);

  // A source whose sections do not walk to its end is refused; the destination is kept.
  Bytes stray = source;
  stray.push_back(0x00);
  const std::string bad = Write("stray.d2s", stray);
  const Bytes now = test::ReadFile(to);
  auto refused = TransferInventory(files, bad, to);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(
      refused.error().message,
      std::string(kTransferFailed) +
          "\n\nThis character holds data this editor cannot "
          "account for; you can look at it and extract from it, but not change it. In \"" +
          bad +
          "\", the file goes on after the mercenary section, from offset 688 to its end at 689.");
  EXPECT_EQ(test::ReadFile(to), now);
}

}  // namespace
}  // namespace satchelry
