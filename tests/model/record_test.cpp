#include "model/recordfields.h"

#include <gtest/gtest.h>

#include "editing/position.h"
#include "model/opencharacter.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"

namespace satchelry {
namespace {

using test::kGameRecords27;

std::uint64_t Bits(const Bytes& r, BitField field) { return ReadBits(r, field).value(); }

// Every field of the game's records reads as the game shows it, and so does every text of
// the list row built from it.
TEST(RecordLayout, TheGamesRecordsReadAsTheGameShowsThem) {
  std::vector<Bytes> records;
  for (const auto& v : kGameRecords27) records.push_back(v.bytes);
  const auto table = ParseCharacter("game.d2s", test::MakeCharacter(20, 7, records));
  ASSERT_TRUE(table.has_value());
  for (std::size_t i = 0; i < std::size(kGameRecords27); ++i) {
    const auto& v = kGameRecords27[i];
    SCOPED_TRACE(std::string(v.name) + " " + v.source);
    ASSERT_EQ(v.bytes.size(), record::kRecordSize);
    EXPECT_EQ(Bits(v.bytes, record::kTypeIndex), v.typeIndex);
    EXPECT_EQ(Bits(v.bytes, record::kEquippedSlot), v.slot);
    EXPECT_EQ(Bits(v.bytes, record::kContainerCode), v.container);
    EXPECT_EQ(Bits(v.bytes, record::kItemLevel), v.level);
    EXPECT_EQ(Bits(v.bytes, record::kQuality), v.quality);
    EXPECT_EQ(Bits(v.bytes, record::kQuantity), v.quantity.value_or(0));
    EXPECT_EQ(Bits(v.bytes, record::kCurrentDurability), v.currentDurability);
    EXPECT_EQ(Bits(v.bytes, record::kMaxDurability), v.maxDurability);
    EXPECT_EQ(Bits(v.bytes, record::kColumn), v.column);
    EXPECT_EQ(Bits(v.bytes, record::kRow), v.row);
    EXPECT_EQ(Bits(v.bytes, record::kUniqueId), v.uniqueId);
    EXPECT_EQ(Bits(v.bytes, record::kItemId), v.itemId);
    EXPECT_EQ(Bits(v.bytes, record::kSecondSeed), v.secondSeed);
    EXPECT_EQ(Bits(v.bytes, record::kIdentified), v.identified ? 1u : 0u);
    EXPECT_EQ(Bits(v.bytes, record::kNewItem), v.newItem ? 1u : 0u);
    EXPECT_EQ(Bits(v.bytes, record::kSocketed), 0u);
    EXPECT_EQ(Bits(v.bytes, record::kSocketCount), 0u);
    EXPECT_EQ(Bits(v.bytes, record::kWorn), v.slot != 0 ? 1u : 0u);

    const ItemRow& row = table->rows[i];
    EXPECT_EQ(row.base, v.base);
    EXPECT_EQ(row.style, v.quality == 7 ? "Unique item (gold)" : "Normal");
    EXPECT_EQ(row.location, v.location);
    EXPECT_EQ(row.dmax, v.maxDurability == 0 ? "Indest." : std::to_string(v.maxDurability));
    EXPECT_EQ(row.dact, v.currentDurability == 0 ? "Indest." : std::to_string(v.currentDurability));
  }
}

TEST(RecordLayout, TheContainerIsTheGamesCodeOrElseTheWholeWordsBounds) {
  struct Case {
    std::uint16_t word;
    Container expected;
  };
  const Case cases[] = {
      {0x0000, Container::kInventory}, {0x0003, Container::kInventory},
      {0x0020, Container::kStash},     {0x0023, Container::kStash},
      {0x0018, Container::kHoradrimCube}, {0x001F, Container::kHoradrimCube},
      // Words a tool may have written: 2, 35, 2041 and 149 keep their meaning.
      {2, Container::kInventory},      {35, Container::kStash},
      {2041, Container::kBelt},        {149, Container::kHoradrimCube},
      {0x0100, Container::kHoradrimCube}, {0x07F8, Container::kBelt},
      {19, Container::kInventory},
  };
  for (const auto& c : cases) {
    const Bytes r = test::WithBits(test::MakeRecord({}), record::kContainerWord, c.word);
    const RecordFields fields = ReadRecordFields(r, 0);
    EXPECT_EQ(ContainerOf(*fields.containerCode, *fields.containerWord), c.expected) << c.word;
  }
}

// Every field a command writes, on a record of all ones and one of all zeros: a value in
// range changes exactly the field's bits, a value out of range is refused and changes none.
TEST(RecordLayout, AWriteChangesExactlyItsFieldsBits) {
  const BitField written[] = {record::kIdentified,     record::kSocketed,
                              record::kQuality,        record::kCurrentDurability,
                              record::kMaxDurability,  record::kColumn,
                              record::kRow,            record::kContainerCode};
  for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    const Bytes before(record::kRecordSize, fill);
    for (const BitField field : written) {
      SCOPED_TRACE("fill " + std::to_string(fill) + ", field at " + std::to_string(field.first));
      for (std::uint64_t value = 0; value <= field.Max(); ++value) {
        Bytes after = before;
        ASSERT_TRUE(WriteBits(after, field, value).has_value());
        for (std::size_t bit = 0; bit < 8 * record::kRecordSize; ++bit) {
          const bool was = (before[bit / 8] >> (bit % 8)) & 1;
          const bool now = (after[bit / 8] >> (bit % 8)) & 1;
          const bool inField = bit >= field.first && bit < field.EndBit();
          const bool expected = inField ? ((value >> (bit - field.first)) & 1) : was;
          ASSERT_EQ(now, expected) << "bit " << bit << " value " << value;
        }
        ASSERT_EQ(ReadBits(after, field), value);
      }
      Bytes refused = before;
      const auto tooLarge = WriteBits(refused, field, field.Max() + 1);
      ASSERT_FALSE(tooLarge.has_value());
      EXPECT_EQ(refused, before);
    }
  }
}

TEST(RecordLayout, FieldsPastTheEndAreNeitherReadNorWritten) {
  Bytes shortRecord(15, 0xFF);  // ends inside the maximum durability (bits 113 to 120)
  EXPECT_EQ(ReadBits(shortRecord, record::kCurrentDurability), 0xFFu);
  EXPECT_EQ(ReadBits(shortRecord, record::kMaxDurability), std::nullopt);
  EXPECT_FALSE(WriteBits(shortRecord, record::kMaxDurability, 1).has_value());
  EXPECT_EQ(shortRecord, Bytes(15, 0xFF));
  const RecordFields fields = ReadRecordFields(shortRecord, 0);
  EXPECT_EQ(fields.currentDurability, 0xFF);
  EXPECT_EQ(fields.maxDurability, std::nullopt);
  EXPECT_EQ(fields.column, std::nullopt);
}

// Byte 15 holds the top bit of the maximum durability, then the column and the row: the
// fields agree with the position byte 64 x row + 2 x column for every byte.
TEST(RecordLayout, ColumnAndRowAreTheBitsOfTheOldPositionByte) {
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    Bytes r(record::kRecordSize, 0x00);
    r[15] = static_cast<std::uint8_t>(byte);
    ASSERT_EQ(Bits(r, record::kColumn), (byte % 64) >> 1) << byte;
    ASSERT_EQ(Bits(r, record::kRow), byte / 64) << byte;
    ASSERT_EQ(Bits(r, record::kMaxDurability), (byte & 1) << 7) << byte;
    ASSERT_EQ(Bits(r, record::kPositionByte), byte) << byte;
  }
}

}  // namespace
}  // namespace satchelry
