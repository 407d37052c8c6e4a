#include "cli/listing.h"

#include "editing/position.h"
#include "model/gamesave.h"

namespace satchelry::cli {
namespace {

template <typename T>
nlohmann::json OrNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json ItemJson(const ItemRow& row, std::size_t offset) {
  const RecordLayout& layout = *row.layout;
  const std::span<const std::uint8_t> record(row.record);
  const RecordFields fields = FieldsOf(row);
  nlohmann::json item;
  item["id"] = row.number;
  const RowTexts texts = TextsOf(row);
  // A text comes from a field that lies past the end of the file when that field is missing.
  const auto text = [](const std::string& value, bool present) {
    return present ? nlohmann::json(value) : nlohmann::json(nullptr);
  };
  item["base"] = text(texts.base, fields.typeWord || fields.typeCode ||
                                      layout.typeWord.width + layout.typeCode.width == 0);
  // A field the kind does not have gives its empty text; one past the end of the file, null.
  const auto has = [&](BitField field) {
    return field.width == 0 || ReadBits(record, field).has_value();
  };
  item["style"] = text(texts.style, has(layout.quality));
  item["location"] =
      text(texts.location, has(layout.locationByte) && has(layout.slot) && has(layout.notInGrid));
  // A type that holds no durability (a thrown weapon, a potion) has none to give.
  const bool wears = layout.maxDurability.width == 0 || HoldsDurability(row);
  item["dmax"] = text(texts.dmax, wears && has(layout.maxDurability));
  item["dact"] = text(texts.dact, wears && has(layout.currentDurability));
  item["offset"] = offset;
  // A worn item, or one in a socket, lies in no container.
  item["container"] = fields.containerCode && has(layout.containerWord) && IsKept(row)
                          ? nlohmann::json(ContainerName(ContainerOf(fields)))
                          : nlohmann::json(nullptr);
  item["row"] = OrNull(fields.row);
  item["column"] = OrNull(fields.column);
  item["identified"] = OrNull(fields.identified);
  item["socketed"] = OrNull(fields.socketed);
  item["length"] = layout.length;
  item["kind"] = layout.name;
  // The save version the record's bits are read in, and its length in bits: from 1.07 on the
  // bits a walk found, before that whole bytes.
  item["version"] = layout.kind == RecordKind::kLater ? layout.saveVersion : kReadVersion;
  item["bits"] = layout.kind == RecordKind::kLater ? layout.bits : 8 * layout.length;
  item["quantity"] = OrNull(QuantityOf(record, fields));
  item["parent"] = OrNull(row.parent);
  return item;
}

std::string JsonText(const nlohmann::json& value) {
  // Paths and names are the system's bytes: one that is no UTF-8 is given with U+FFFD in place
  // of each invalid byte, never refused.
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PrintTable(std::ostream& out, const std::vector<ItemRow>& rows,
                const std::vector<std::string>& more,
                const std::vector<std::vector<std::string>>& values) {
  out << "ID\tItem base\tStyle\tLocation\tDMAX\tDACT";
  for (const std::string& column : more) out << '\t' << column;
  out << '\n';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ItemRow& row = rows[i];
    const RowTexts t = TextsOf(row);
    out << t.id << '\t' << t.base << '\t' << t.style << '\t' << t.location << '\t' << t.dmax << '\t'
        << t.dact;
    for (std::size_t k = 0; k < more.size(); ++k) {
      out << '\t' << (i < values.size() && k < values[i].size() ? values[i][k] : std::string{});
    }
    out << '\n';
  }
}

}  // namespace satchelry::cli
