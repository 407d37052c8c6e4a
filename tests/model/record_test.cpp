#include <gtest/gtest.h>

#include "editing/position.h"
#include "model/itemtable.h"
#include "model/opencharacter.h"
#include "model/recordfields.h"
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
    EXPECT_EQ(TextsOf(row).base, v.base);
    EXPECT_EQ(TextsOf(row).style, v.quality == 7 ? "Unique item (gold)" : "Normal");
    EXPECT_EQ(TextsOf(row).location, v.location);
    EXPECT_EQ(TextsOf(row).dmax,
              v.maxDurability == 0 ? "Indest." : std::to_string(v.maxDurability));
    EXPECT_EQ(TextsOf(row).dact,
              v.currentDurability == 0 ? "Indest." : std::to_string(v.currentDurability));
  }
}

TEST(RecordLayout, TheContainerIsTheGamesCodeOrElseTheWholeWordsBounds) {
  struct Case {
    std::uint16_t word;
    Container expected;
  };
  const Case cases[] = {
      {0x0000, Container::kInventory},
      {0x0003, Container::kInventory},
      {0x0020, Container::kStash},
      {0x0023, Container::kStash},
      {0x0018, Container::kHoradrimCube},
      {0x001F, Container::kHoradrimCube},
      // Words a tool may have written: 2, 35, 2041 and 149 keep their meaning.
      {2, Container::kInventory},
      {35, Container::kStash},
      {2041, Container::kBelt},
      {149, Container::kHoradrimCube},
      {0x0100, Container::kHoradrimCube},
      {0x07F8, Container::kBelt},
      {19, Container::kInventory},
  };
  for (const auto& c : cases) {
    const Bytes r = test::WithBits(test::MakeRecord({}), record::kContainerWord, c.word);
    const RecordFields fields = ReadRecordFields(r, 0);
    EXPECT_EQ(ContainerOf(*fields.containerCode, *fields.containerWord), c.expected) << c.word;
  }
}

// Every field of every record kind, on a record of all ones and one of all zeros: the kind's
// layout field reads and writes exactly the bits the game's format gives it (typed here from
// the format, not taken from the layout table), a value out of range is refused and changes
// none, and each kind's container codes are the format's.
TEST(RecordLayout, EveryFieldOfEveryKindIsTheFormatsBits) {
  using Member = BitField RecordLayout::*;
  struct Field {
    const char* name;
    Member member;
    BitField expected;  // first bit and width, from the format
  };
  struct Kind {
    const RecordLayout* layout;
    std::size_t length;
    std::vector<Field> fields;
    std::vector<BitField> storedClear;
    std::uint8_t inventory, stash, cube, none;
  };
  const Kind kinds[] = {
      {&record::kLayout27,
       27,
       {{"identified", &RecordLayout::identified, {20, 1}},
        {"socketed", &RecordLayout::socketed, {27, 1}},
        {"slot", &RecordLayout::slot, {48, 4}},
        {"socket count", &RecordLayout::socketCount, {53, 2}},
        {"type word", &RecordLayout::typeWord, {64, 16}},
        {"quality", &RecordLayout::quality, {81, 3}},
        {"quantity", &RecordLayout::quantity, {85, 9}},
        {"current durability", &RecordLayout::currentDurability, {105, 8}},
        {"maximum durability", &RecordLayout::maxDurability, {113, 8}},
        {"column", &RecordLayout::column, {121, 5}},
        {"row", &RecordLayout::row, {126, 2}},
        {"container", &RecordLayout::containerCode, {203, 8}}},
       {{48, 4}, {78, 2}},
       0,
       4,
       3,
       0xFF},
      {&record::kLayout31,
       31,
       {{"identified", &RecordLayout::identified, {20, 1}},
        {"socketed", &RecordLayout::socketed, {27, 1}},
        {"slot", &RecordLayout::slot, {90, 4}},
        {"socket count", &RecordLayout::socketCount, {95, 3}},
        {"type code", &RecordLayout::typeCode, {58, 24}},
        {"quality", &RecordLayout::quality, {113, 4}},
        {"quantity", &RecordLayout::quantity, {117, 9}},
        {"current durability", &RecordLayout::currentDurability, {137, 8}},
        {"maximum durability", &RecordLayout::maxDurability, {145, 8}},
        {"column", &RecordLayout::column, {153, 5}},
        {"row", &RecordLayout::row, {158, 2}},
        {"container", &RecordLayout::containerCode, {235, 8}}},
       {{90, 4}, {110, 1}, {56, 2}},
       0,
       4,
       3,
       0xFF},
      {&record::kLayout15,
       15,
       {{"identified", &RecordLayout::identified, {20, 1}},
        {"type code", &RecordLayout::typeCode, {82, 24}},
        {"not in a grid", &RecordLayout::notInGrid, {64, 1}},
        {"column", &RecordLayout::column, {66, 5}},
        {"row", &RecordLayout::row, {71, 2}},
        {"container", &RecordLayout::containerCode, {74, 3}}},
       {{64, 1}, {77, 3}, {80, 2}},
       0,
       4,
       3,
       7},
      {&record::kLayoutEar26,
       26,
       {{"column", &RecordLayout::column, {66, 5}},
        {"row", &RecordLayout::row, {71, 2}},
        {"container", &RecordLayout::containerCode, {74, 3}}},
       {},
       0,
       4,
       3,
       0},
      {&record::kLayoutEar27,
       27,
       {{"column", &RecordLayout::column, {66, 5}},
        {"row", &RecordLayout::row, {71, 2}},
        {"container", &RecordLayout::containerCode, {85, 2}}},
       {},
       0,
       2,
       3,
       0},
  };
  for (const Kind& kind : kinds) {
    const RecordLayout& layout = *kind.layout;
    SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(kind.length) + " bytes");
    ASSERT_EQ(layout.length, kind.length);
    for (const Field& f : kind.fields) {
      SCOPED_TRACE(f.name);
      const BitField field = layout.*(f.member);
      for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        const Bytes before(kind.length, fill);
        // The field reads all its bits and no other.
        ASSERT_EQ(ReadBits(before, field),
                  fill == 0 ? 0u : (std::uint64_t{1} << f.expected.width) - 1);
        // Each value lands in exactly the format's bits, lowest bit first, and reads back;
        // every value of a narrow field, a sample of a wide one.
        const std::uint64_t max = (std::uint64_t{1} << f.expected.width) - 1;
        std::vector<std::uint64_t> values = {0, 1, max, max / 3, max - 1};
        if (f.expected.width <= 10) {
          values.clear();
          for (std::uint64_t v = 0; v <= max; ++v) values.push_back(v);
        }
        for (const std::uint64_t value : values) {
          Bytes after = before;
          ASSERT_TRUE(WriteBits(after, field, value).has_value());
          for (std::size_t bit = 0; bit < 8 * kind.length; ++bit) {
            const bool was = (before[bit / 8] >> (bit % 8)) & 1;
            const bool now = (after[bit / 8] >> (bit % 8)) & 1;
            const bool inField = bit >= f.expected.first && bit < f.expected.EndBit();
            ASSERT_EQ(now, inField ? ((value >> (bit - f.expected.first)) & 1) != 0 : was)
                << "bit " << bit << ", value " << value;
          }
          ASSERT_EQ(ReadBits(after, field), value);
        }
        Bytes refused = before;
        EXPECT_FALSE(WriteBits(refused, field, (std::uint64_t{1} << f.expected.width)).has_value());
        EXPECT_EQ(refused, before);
      }
    }
    // What a move into a grid clears, as the format gives it.
    std::vector<BitField> clears;
    for (const BitField c : layout.storedClear) {
      if (c.width != 0) clears.push_back(c);
    }
    ASSERT_EQ(clears.size(), kind.storedClear.size());
    for (std::size_t i = 0; i < clears.size(); ++i) {
      EXPECT_EQ(clears[i].first, kind.storedClear[i].first) << i;
      EXPECT_EQ(clears[i].width, kind.storedClear[i].width) << i;
    }
    // The container codes: written for each container, and read back as it.
    const struct {
      Container container;
      std::uint8_t code;
    } codes[] = {{Container::kInventory, kind.inventory},
                 {Container::kStash, kind.stash},
                 {Container::kHoradrimCube, kind.cube}};
    for (const auto& c : codes) {
      EXPECT_EQ(ContainerCode(layout, c.container), c.code) << ContainerName(c.container);
      Bytes r(kind.length, 0x00);
      ASSERT_TRUE(WriteBits(r, layout.containerCode, c.code).has_value());
      EXPECT_EQ(ContainerOf(ReadRecordFields(r, 0, layout)), c.container)
          << ContainerName(c.container);
    }
    if (kind.none != kind.inventory) {
      EXPECT_EQ(ContainerCode(layout, Container::kBelt), kind.none);
    }
  }
}

// A row reads its fields through the field map made when it was read: a map of its own, with
// a field elsewhere, is read there, by the row's texts and its fields alike, while the fixed
// kinds share their tables.
TEST(RecordLayout, ARowReadsItsFieldsThroughItsOwnFieldMap) {
  const Bytes image = test::MakeCharacter(4, 1, {test::MakeRecord({.quality = 2})});
  auto moved = std::make_shared<RecordLayout>(record::kLayout27);
  moved->quality = {8, 3};  // bits 8 to 10: 0b111 in "JM"'s second byte, 'M' = 0x4D
  const ItemRow fixed =
      RecordRow(RowSource::kCharacter, "c.d2s", image, 8, FixedMap(record::kLayout27), false, 0);
  const ItemRow own = RecordRow(RowSource::kCharacter, "c.d2s", image, 8, moved, false, 0);
  EXPECT_EQ(fixed.layout.get(), &record::kLayout27);
  EXPECT_EQ(TextsOf(fixed).style, "Normal");
  EXPECT_EQ(FieldsOf(own).quality, 5);
  EXPECT_EQ(TextsOf(own).style, "Set Item (green)");
  EXPECT_EQ(own.record, fixed.record);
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
