/*
 * Turns item records into table rows, and rows into the words, indices and byte copies that
 * commands work with. RecordRow and GroupRows copy a record's bytes and field map into an ItemRow;
 * from then on FieldsOf reads the fields from that copy, not from the file. TextsOf derives the
 * shown words from those fields afresh on each call. IDs given as text pass through ParseItemId
 * and RowOfNumber to become row indices. GroupCopy and the children count rely on an item's
 * socketed rows standing directly after it, the order GroupRows gives them.
 */
#include "model/itemtable.h"

#include <algorithm>
#include <charconv>

#include "model/gametables.h"
#include "model/nametables.h"

namespace satchelry {

// Builds all of the row's texts to return one, so a caller that needs several columns does less
// work with TextsOf. An index outside 0 to 5, such as 7 or -1, falls to the default and yields the
// source offset.
std::string SubItem(const ItemRow& row, int index) {
  RowTexts texts = TextsOf(row);
  switch (index) {
    case 0:
      return texts.base;
    case 1:
      return texts.style;
    case 2:
      return texts.location;
    case 3:
      return texts.dmax;
    case 4:
      return texts.dact;
    case 5:
      return texts.fromFile;
    default:
      return texts.sourceOffset;
  }
}

namespace {

// Where a record of 1.07 and later says its item is: its place field, and for a worn item its
// slot, by the location table's names; the expansion's second weapon set has names of its own.
std::string LaterLocationOf(const RecordFields& fields) {
  if (!fields.place) return {};
  switch (*fields.place) {
    case later::kStored:
      return kKeptLocation;
    case later::kWorn:
      if (!fields.slot) return {};
      if (*fields.slot == later::kSecondSetRight) return WornSlotName(WornSlot::kLeftHandSecondSet);
      if (*fields.slot == later::kSecondSetLeft) return WornSlotName(WornSlot::kRightHandSecondSet);
      return ItemLocationName(*fields.slot);
    case later::kInBelt:
      return "Belt";
    case later::kOnCursor:
      return "Cursor";
    case later::kInSocket:
      return kSocketLocation;
    default:
      return {};
  }
}

}  // namespace

// The field widths of the layout choose the branch: a width of 0 means that this kind of record
// has no such field. The order matters for the 27-byte record, whose slot is part of its location
// byte: the whole byte must be asked first. The fields must carry a layout, since it is
// dereferenced unchecked.
std::string LocationOf(const RecordFields& fields) {
  const RecordLayout& layout = *fields.layout;
  if (layout.place.width != 0) return LaterLocationOf(fields);
  // The 27-byte record's whole location byte, else the slot the kind has: 0 is not worn. A
  // compact record out of a grid lies in the potion belt; an ear is always stored.
  if (layout.locationByte.width != 0)
    return fields.location ? ItemLocationName(*fields.location) : std::string{};
  if (layout.slot.width != 0) return fields.slot ? ItemLocationName(*fields.slot) : std::string{};
  if (layout.notInGrid.width != 0) {
    return fields.notInGrid ? (*fields.notInGrid ? "Belt" : kKeptLocation) : std::string{};
  }
  return kKeptLocation;
}

// The row's copy begins with the record's first byte, hence 0 here and not row.offset, which
// counts from the start of the character's file.
RecordFields FieldsOf(const ItemRow& row) { return ReadRecordFields(row.record, 0, *row.layout); }

bool HoldsDurability(const ItemRow& row) {
  if (row.layout->maxDurability.width == 0) return false;
  // From 1.07 on a record holds the field only when its type wears.
  if (!row.byBits || row.layout->kind == RecordKind::kLater) return true;
  // A type that the table does not know counts as one that wears, so its durability bits are shown
  // and not hidden.
  const auto index = TypeIndexOf(FieldsOf(row));
  return !index || TypeHasDurability(*index);
}

RowTexts TextsOf(const ItemRow& row) {
  const RecordFields fields = FieldsOf(row);
  const RecordLayout& layout = *fields.layout;
  const bool ear = layout.kind == RecordKind::kEar26 || layout.kind == RecordKind::kEar27;
  RowTexts t;
  t.id = std::to_string(row.number);
  // The parent decides before the record's own bits do: a socketed item is "Socket" whatever place
  // its fields name.
  t.location = row.parent ? kSocketLocation : LocationOf(fields);
  // A type that wears not holds other data in the durability bits: it shows what a potion shows.
  if (layout.maxDurability.width != 0 && !HoldsDurability(row)) {
    t.dmax = t.dact = DurabilityText(0);
  } else if (layout.kind == RecordKind::kLater && fields.maxDurability == 0) {
    // This compares an optional with 0, so a maximum that could not be read is not equal and goes
    // on to the last branch, where it shows as empty text.
    t.dmax = t.dact = DurabilityText(0);  // no current durability follows a maximum of 0
  } else {
    t.dmax = fields.maxDurability ? DurabilityText(*fields.maxDurability) : std::string{};
    t.dact = fields.currentDurability ? DurabilityText(*fields.currentDurability) : std::string{};
  }
  t.style = fields.quality ? RarityName(*fields.quality) : std::string{};
  if (layout.kind == RecordKind::kLater && fields.quality == kCraftedQuality)
    t.style = kCraftedName;
  // The name from the item file wins over whatever the record says. After it come the kinds in
  // turn: a later record is named by the code in its layout, the others by their type word or type
  // code, and what has neither is an ear or stays unnamed.
  if (row.itemName) {
    t.base = *row.itemName;
  } else if (layout.kind == RecordKind::kLater) {
    t.base = ItemBaseOfCode(layout.code.data(), layout.saveVersion);
  } else if (fields.typeWord) {
    t.base = ItemTypeName(*fields.typeWord);
  } else if (fields.typeCode) {
    const auto index = TypeIndexOf(fields);
    t.base = index ? ItemNameAt(*index) : "Unknow item";
  } else {
    t.base = ear ? "Ear" : std::string{};
  }
  t.fromFile = row.file;
  t.sourceOffset = row.source == RowSource::kCharacter ? std::to_string(row.offset) : std::string{};
  return t;
}

ItemRow RecordRow(RowSource source, const std::string& path, std::span<const std::uint8_t> image,
                  std::size_t offset, FieldMap map, bool byBits, long long number) {
  // This reference is still used after the map has moved into the row, so the move must leave the
  // layout itself where it is.
  const RecordLayout& layout = *map;
  ItemRow row;
  row.number = number;
  row.source = source;
  row.offset = source == RowSource::kCharacter ? offset : 0;
  row.layout = std::move(map);
  row.byBits = byBits;
  // Both the start and the length are cut to the image, so a record that runs past the end gives a
  // short copy and no overrun. With 100 bytes, offset 90 and a 27-byte layout, 10 bytes are
  // copied; the end would be 117, so the byte after it is taken as 0.
  const std::size_t from = std::min(offset, image.size());
  const std::size_t length = std::min(layout.length, image.size() - from);
  row.record.assign(image.begin() + static_cast<std::ptrdiff_t>(from),
                    image.begin() + static_cast<std::ptrdiff_t>(from + length));
  const std::size_t end = offset + layout.length;
  row.after = end < image.size() ? image[end] : std::uint8_t{0x00};
  row.file = path;
  return row;
}

std::vector<ItemRow> GroupRows(RowSource source, const std::string& path,
                               std::span<const std::uint8_t> image, std::size_t base,
                               const RecordGroup& group, long long firstNumber) {
  std::vector<ItemRow> rows;
  std::size_t at = base;
  // Runs once more than there are children, since turn 0 is the item itself. With first number 9
  // and two children the rows are 9, 10 and 11, the last two with parent 9. Each record must begin
  // within the image, because subspan is undefined past its end.
  for (std::size_t k = 0; k <= group.children; ++k) {
    const RecordLayout& layout = LayoutOf(image.subspan(at), true);
    ItemRow row = RecordRow(source, path, image, at, FixedMap(layout), true,
                            firstNumber + static_cast<long long>(k));
    // RecordRow set the byte after the item's own record, which with children is the first byte of
    // the first child. The item needs the byte after the whole group instead, because GroupCopy
    // appends it behind the last child.
    if (k == 0) {
      row.children = group.children;
      row.after =
          base + group.length < image.size() ? image[base + group.length] : std::uint8_t{0x00};
    } else {
      row.parent = firstNumber;
    }
    rows.push_back(std::move(row));
    at += layout.length;
  }
  return rows;
}

bool IsKept(const ItemRow& row) {
  if (row.parent) return false;
  // A field that could not be read equals none of the values compared below, so such an item
  // counts as not kept.
  const RecordFields fields = FieldsOf(row);
  // From 1.07 on the place field says it: stored in a grid, or in the potion belt. Its slot is
  // not to be trusted for an item that is not worn.
  if (row.layout->place.width != 0)
    return fields.place == later::kStored || fields.place == later::kInBelt;
  // The worn slot (the low four bits of a 27-byte record's location byte): 0 is not worn.
  if (row.layout->slot.width != 0) return fields.slot == 0;
  // A layout with neither field cannot say that its item is worn.
  return true;
}

bool IsSocketChild(const ItemRow& row) { return row.parent.has_value(); }

std::string RowWords(const ItemRow& row) {
  const RowTexts texts = TextsOf(row);
  return "item " + texts.id + " (" + texts.base + ")";
}

std::string RowName(const ItemRow& row) {
  std::string name = RowWords(row);
  name.front() = 'I';  // the sentence's first word
  return name;
}

Result<void> CheckNotInASocket(const ItemTable& table, const ItemRow& row) {
  if (!row.parent) return {};
  // The parent's row may be gone from the table; the message then names it by its number alone.
  const int parent = RowOfNumber(table, *row.parent);
  const std::string holder = parent < 0 ? "item " + std::to_string(*row.parent)
                                        : RowWords(table.rows[static_cast<std::size_t>(parent)]);
  return Fail(ErrorCode::kRefused, RowName(row) + " lies in a socket of " + holder +
                                       "; it goes with that item, and is not moved, edited, "
                                       "extracted or deleted on its own.");
}

bool IsRow(const ItemTable& table, int row) {
  return row >= 0 && static_cast<std::size_t>(row) < table.rows.size();
}

int RowOfNumber(const ItemTable& table, long long number) {
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    if (table.rows[i].number == number) return static_cast<int>(i);
  }
  return -1;
}

Result<long long> ParseItemId(const std::string& word) {
  // from_chars alone would take "-5" as a number and read "12x" as 12, so each character is
  // checked first. The empty word needs its own test, since all_of is true for it. A word of
  // digits too large for long long, such as twenty nines, passes here and is refused by the
  // conversion's error.
  const bool digits = !word.empty() && std::all_of(word.begin(), word.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  long long number = 0;
  if (!digits ||
      std::from_chars(word.data(), word.data() + word.size(), number).ec != std::errc{}) {
    return Fail(
        ErrorCode::kRefused,
        "\"" + word + "\" is not an item ID: an ID is a number, as the list's ID column shows it.");
  }
  return number;
}

Result<int> RowOfId(const ItemTable& table, const std::string& id) {
  const auto number = ParseItemId(id);
  if (!number) return std::unexpected(number.error());
  if (const int row = RowOfNumber(table, *number); row >= 0) return row;
  return Fail(ErrorCode::kNoSelection,
              "\"" + table.state.path + "\" has no item with ID " + std::to_string(*number) + ".");
}

Result<std::vector<int>> RowsOfIds(const ItemTable& table, const std::vector<std::string>& ids) {
  std::vector<int> rows;
  std::vector<long long> numbers;
  for (const std::string& id : ids) {
    const auto number = ParseItemId(id);
    if (!number) return std::unexpected(number.error());
    // Compares the numbers and not the words, so "1" and "01" are caught as the same item.
    if (std::find(numbers.begin(), numbers.end(), *number) != numbers.end()) {
      return Fail(ErrorCode::kRefused,
                  "ID " + std::to_string(*number) + " is given more than once.");
    }
    numbers.push_back(*number);
    auto row = RowOfId(table, id);
    if (!row) return std::unexpected(row.error());
    rows.push_back(*row);
  }
  return rows;
}

Result<Bytes> GroupCopy(const ItemTable& table, int row) {
  if (!IsRow(table, row)) return Fail(ErrorCode::kNoSelection, kNoItemSelected);
  const auto first = static_cast<std::size_t>(row);
  const ItemRow& item = table.rows[first];
  Bytes out;
  // The item's children are the rows right after it, so the copy is one run of rows. For a row in
  // a socket children is 0, and only its own record is taken.
  for (std::size_t i = first; i <= first + item.children && i < table.rows.size(); ++i) {
    const ItemRow& part = table.rows[i];
    if (!IsWholeRecordOf(part.record, 0, *part.layout)) {
      const std::string where = (part.source == RowSource::kCharacter
                                     ? "at offset " + std::to_string(part.offset) + " of \""
                                     : "in \"") +
                                part.file + "\"";
      // One check covers both failures; the size of the row's copy tells which of the two the
      // message names.
      return Fail(
          ErrorCode::kBadRecord,
          "The item record of " + RowName(part) + " " + where +
              (part.record.size() < part.layout->length
                   ? " reaches past the end of the file."
                   : " does not begin with \"JM\": it is no item record this editor can copy."));
    }
    out.insert(out.end(), part.record.begin(), part.record.end());
  }
  // The byte comes from the first row, where GroupRows put the one that follows the whole group,
  // not from the last row copied.
  out.push_back(item.after);
  return out;
}

std::size_t TopLevelRows(const ItemTable& table) {
  return static_cast<std::size_t>(std::count_if(table.rows.begin(), table.rows.end(),
                                                [](const ItemRow& r) { return !r.parent; }));
}

const std::string& ReadOnlyMessage(const CharacterState& state) { return state.readOnlyMessage; }

}  // namespace satchelry
