#include "cli/listing.h"

#include "editing/position.h"

namespace satchelry::cli {
namespace {

template <typename T>
nlohmann::json OrNull(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json ItemJson(const ItemRow& row, std::size_t offset, std::span<const std::uint8_t> image,
                        bool byBits, const std::optional<std::string>& parent) {
  const RecordLayout& layout = LayoutOf(image.subspan(std::min(offset, image.size())), byBits);
  const RecordFields fields = ReadRecordFields(image, offset, layout);
  nlohmann::json item;
  item["id"] = std::stoll(row.id);
  // A text comes from a field that lies past the end of the file when that field is missing.
  const auto text = [](const std::string& value, bool present) {
    return present ? nlohmann::json(value) : nlohmann::json(nullptr);
  };
  item["base"] = text(row.base, fields.typeWord || fields.typeCode || layout.typeWord.width + layout.typeCode.width == 0);
  // A field the kind does not have gives its empty text; one past the end of the file, null.
  const auto has = [&](BitField field) {
    return field.width == 0 || ReadBits(image.subspan(std::min(offset, image.size())), field).has_value();
  };
  item["style"] = text(row.style, has(layout.quality));
  item["location"] = text(row.location, has(layout.locationByte) && has(layout.slot) && has(layout.notInGrid));
  item["dmax"] = text(row.dmax, has(layout.maxDurability));
  item["dact"] = text(row.dact, has(layout.currentDurability));
  item["offset"] = offset;
  item["container"] = fields.containerCode && has(layout.containerWord)
                          ? nlohmann::json(ContainerName(ContainerOf(fields)))
                          : nlohmann::json(nullptr);
  item["row"] = OrNull(fields.row);
  item["column"] = OrNull(fields.column);
  item["identified"] = OrNull(fields.identified);
  item["socketed"] = OrNull(fields.socketed);
  item["length"] = layout.length;
  item["kind"] = layout.name;
  item["quantity"] = OrNull(QuantityOf(image.subspan(std::min(offset, image.size())), fields));
  item["parent"] = parent ? nlohmann::json(std::stoll(*parent)) : nlohmann::json(nullptr);
  return item;
}

void PrintTable(std::ostream& out, const std::vector<ItemRow>& rows, bool withName,
                const std::vector<std::string>& names) {
  out << "ID\tItem base\tStyle\tLocation\tDMAX\tDACT" << (withName ? "\tName" : "") << '\n';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ItemRow& row = rows[i];
    out << row.id << '\t' << row.base << '\t' << row.style << '\t' << row.location << '\t'
        << row.dmax << '\t' << row.dact;
    if (withName) out << '\t' << (i < names.size() ? names[i] : std::string{});
    out << '\n';
  }
}

}  // namespace satchelry::cli
